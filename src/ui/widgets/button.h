#pragma once

// The app's button (QvButton) and its kinds.

#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/tween.h"

#include <QString>
#include <optional>

namespace qv {

class FrameClock;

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
    // While busy the button shows a spinner and ignores taps; it cannot take
    // the focus, but keeps the focus it has (Enter made it busy).
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    // Box height (default 52) and label size (default 16); the label is drawn
    // at its size times the text scale around the button (textScaleOf).
    void setButtonHeight(int height);
    int buttonHeight() const { return _height; }
    void setFontSize(qreal size);
    qreal fontSize() const { return _fontSize; }

    // The tap as given; the control takes it only while not busy.
    void setTap(Callback onTap);
    bool hasTap() const { return bool(_tap); }

    QString label() const override { return accessibleName().isEmpty() ? _label : accessibleName(); }
    bool holdsFocusWhileInert() const override { return _busy && _tap; }
    // The label's scale this moment (below 1 when shrunk to fit).
    qreal labelFit() const;
    // Opacity of the whole button this moment (0.5 without a tap, animated).
    qreal opacity() const { return _opacity.value(); }
    // Spinner-versus-label mix this moment (1 = spinner), animated.
    qreal busyMix() const { return _busyMix.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;
    void paintUnder(QPainter &painter, const QRectF &box) override;
    qreal contentOpacity() const override { return _opacity.value(); }
    QMarginsF underReach() const override;
    bool event(QEvent *event) override;

private:
    qreal _shownFontSize() const;
    void _sync();
    std::optional<Shadow> _glow() const;
    qreal _contentWidth() const;

    QString _label;
    ButtonKind _kind;
    std::optional<Icon> _icon;
    bool _busy = false;
    int _height = buttonLook.height;
    qreal _fontSize = buttonLook.fontSize;
    Callback _tap;
    Tween _opacity; // 0.5 without a tap, 1 with one
    Tween _busyMix; // 1 = spinner
    FrameClock *_spin = nullptr;
};

} // namespace qv
