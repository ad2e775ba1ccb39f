#pragma once

// The common views every screen places: cards, buttons, status pills, brand
// text, avatars, the logo tile, toasts, and the country-text helper.

#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/layers.h"
#include "ui/widgets/pressable.h"

#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace qv {

class FrameClock;

// ------------------------------------------------------------------- Glass

// A translucent rounded card around a child widget (or a layout of the
// caller's). Tappable when given a tap; selection animates its fill and outline.
class Glass : public Pressable {
    Q_OBJECT
public:
    explicit Glass(QWidget *child = nullptr, QMargins padding = QMargins(18, 18, 18, 18), QWidget *parent = nullptr);

    // The child sits inside the padding. Pass nullptr and use contentLayout()
    // to lay out several widgets instead.
    void setContent(QWidget *child);
    QVBoxLayout *contentLayout() const;
    void setPadding(QMargins padding);

    void setSelected(bool selected);
    bool selected() const { return _selected; }

    bool isButton() const override { return tappable(); }

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    bool _selected = false;
    qreal _selection = 0; // 0..1, animated
    QVariantAnimation _selectAnim;
    QVBoxLayout *_layout;
};

// ---------------------------------------------------------------- QvButton

enum class ButtonKind { primary, ghost, telegram };
// "ButtonKind.primary", "ButtonKind.ghost", "ButtonKind.telegram".
QString toString(ButtonKind kind);

// The app's button: filled (primary, telegram) or outlined (ghost), with an
// optional icon, a busy spinner, and half opacity without a tap.
class QvButton : public Pressable {
    Q_OBJECT
public:
    QvButton(const QString &label, ButtonKind kind, QWidget *parent = nullptr);
    QvButton(const QString &label, ButtonKind kind, Callback onTap, QWidget *parent = nullptr);

    void setText(const QString &label);
    QString text() const { return _label; }
    void setKind(ButtonKind kind);
    ButtonKind kind() const { return _kind; }
    void setIcon(std::optional<Icon> icon);
    std::optional<Icon> icon() const { return _icon; }
    // While busy the button shows a spinner and ignores taps and focus.
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    // Box height (default 52) and label size (default 16).
    void setButtonHeight(int height);
    int buttonHeight() const { return _height; }
    void setFontSize(qreal size);
    qreal fontSize() const { return _fontSize; }

    // The tap as given; the control takes it only while not busy.
    void setTap(Callback onTap);
    bool hasTap() const { return bool(_tap); }

    QString label() const override { return accessibleName().isEmpty() ? _label : accessibleName(); }
    // The label's scale this moment (below 1 when shrunk to fit).
    qreal labelFit() const;
    // Opacity of the whole button this moment (0.5 without a tap, animated).
    qreal opacity() const { return _opacity; }
    // Spinner-versus-label mix this moment (1 = spinner), animated.
    qreal busyMix() const { return _busyMix; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;
    void paintUnder(QPainter &painter, const QRectF &box) override;
    qreal contentOpacity() const override { return _opacity; }
    QMarginsF underReach() const override;

private:
    void _sync();
    std::optional<Shadow> _glow() const;
    qreal _contentWidth() const;

    QString _label;
    ButtonKind _kind;
    std::optional<Icon> _icon;
    bool _busy = false;
    int _height = 52;
    qreal _fontSize = 16;
    Callback _tap;
    qreal _opacity = 1.0;
    qreal _busyMix = 0.0;
    QVariantAnimation _opacityAnim;
    QVariantAnimation _busyAnim;
    FrameClock *_spin = nullptr;
};

// -------------------------------------------------------------- StatusPill

// A rounded status label: a glowing dot and a caption in `color`.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString &label, QColor color, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setColor(QColor color);
    QString label() const { return _label; }
    QColor color() const { return _color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    QColor _color;
};

// --------------------------------------------------------------- BrandText

// Text coloured with the brand gradient stretched over the text's own bounds.
// Wraps at word boundaries when narrower than the text.
class BrandText : public QWidget {
    Q_OBJECT
public:
    BrandText(const QString &text, const TextStyle &style, Qt::Alignment align = Qt::AlignLeft,
              QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    void setStyle(const TextStyle &style);
    void setAlignment(Qt::Alignment align);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString _text;
    TextStyle _style;
    Qt::Alignment _align;
    KeptPicture _picture; // the gradient text, drawn again on change
};

// ------------------------------------------------------------------ Avatar

// The two initials of a name (first grapheme of the first two words, upper
// case), or "?" when nothing is left.
QString avatarInitials(const QString &name);
// The gradient pair (top, bottom) for a colour seed.
std::pair<QColor, QColor> avatarColors(qint64 colorSeed);

class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(const QString &name, qint64 colorSeed, int size = 88, QWidget *parent = nullptr);
    void setName(const QString &name);
    void setColorSeed(qint64 seed);
    QString initials() const { return avatarInitials(_name); }
    QSize sizeHint() const override { return {_size, _size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    qint64 _seed;
    int _size;
};

// ---------------------------------------------------------------- LogoMark

// The logo tile: a dark rounded square with a soft brand glow and the logo
// image inside.
class LogoMark : public QWidget {
    Q_OBJECT
public:
    explicit LogoMark(int size, QWidget *parent = nullptr);
    ~LogoMark() override;
    int logoSize() const { return _size; }
    QSize sizeHint() const override { return {_size, _size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The logo image (assets/logo-mark.png), or a drawn stand-in when absent.
    static QPixmap logoImage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _paint(QPainter &painter);
    int _size;
    QPointer<Decor> _decor;
};

// -------------------------------------------------------------- small views

// A line of text in a type style, painted by itself (so it can scale inside
// a pressed control). Wraps when `wrap` is set.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    TextLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    void setStyle(const TextStyle &style);
    const TextStyle &style() const { return _style; }
    void setAlignment(Qt::Alignment align);
    void setWrap(bool wrap);
    // Cut with "…" when too long (single line only).
    void setElide(bool elide);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    TextStyle _style;
    Qt::Alignment _align = Qt::AlignLeft | Qt::AlignVCenter;
    bool _wrap = false;
    bool _elide = false;
};

// A Pressable holding a text (links such as the support line).
class TextButton : public Pressable {
    Q_OBJECT
public:
    TextButton(const QString &text, const TextStyle &style, Callback onTap, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }
    void setStyle(const TextStyle &style);
    QString label() const override { return accessibleName().isEmpty() ? _text : accessibleName(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    QString _text;
    TextStyle _style;
};

// A Pressable holding one icon (for example the unbind button of a device).
class IconButton : public Pressable {
    Q_OBJECT
public:
    IconButton(Icon icon, qreal iconSize, QColor color, Callback onTap, QWidget *parent = nullptr);
    void setIcon(Icon icon);
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    Icon _icon;
    qreal _iconSize;
    QColor _color;
};

// A circular progress spinner, turning on a frame clock.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 22, QColor color = white, qreal stroke = 2.4, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }
    // Paints a spinner at time `t` seconds into `box`.
    static void paint(QPainter &painter, const QRectF &box, const QColor &color, qreal stroke, qreal t);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _size;
    QColor _color;
    qreal _stroke;
    FrameClock *_clock;
};

// ------------------------------------------------------------------- toast

// Shows `message` centred in a floating rounded toast over the window of
// `context`, replacing the toast that is showing. It hides itself after four
// seconds. Returns the toast widget.
QWidget *toast(QWidget *context, const QString &message);
// The toast showing now, if any.
QWidget *currentToast();

// ------------------------------------------------------------ splitCountry

// The flag symbol and the name of a country text ("🇩🇪 Германия" gives
// "🇩🇪" and "Германия"); "🌐" and "Сервер" fill in what is missing.
std::pair<QString, QString> splitCountry(const QVariant &value);

} // namespace qv
