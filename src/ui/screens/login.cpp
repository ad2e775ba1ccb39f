/*
 * Runs sign-in through Telegram, a phone code, a personal link or a code shown on a television.
 * _mode names the step; _showMode builds a column for it with _body and hands it to _ModeStage,
 * which fades it in, while _sync copies the busy flag, error and notes into the column on screen.
 * The three line edits belong to the screen and move between columns, so typed text survives.
 * Requests are coroutines, mostly run inside _busyStep; those that touch the screen after a wait
 * hold a QPointer to it. Telegram and television logins also poll on a timer.
 */
#include "ui/screens/login.h"

#include "ui/screens/orbit_hero.h"

#include "api/api.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "nearby/beacon.h"
#include "platform/build_config.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/theme.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/button.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/code_cells.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/text_label.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <qrcodegen/qrcodegen.hpp>

namespace qv {

QString toString(_Mode mode)
{
    switch (mode) {
    case _Mode::choose:
        return QStringLiteral("_Mode.choose");
    case _Mode::telegramWait:
        return QStringLiteral("_Mode.telegramWait");
    case _Mode::phone:
        return QStringLiteral("_Mode.phone");
    case _Mode::code:
        return QStringLiteral("_Mode.code");
    case _Mode::tv:
        return QStringLiteral("_Mode.tv");
    case _Mode::link:
        return QStringLiteral("_Mode.link");
    }
    return {};
}

namespace {

// The Telegram address comes from the backend: only web and Telegram
// addresses go to the launcher, never files or other handlers.
bool launchable(const QUrl &url)
{
    // An address without a scheme gives an empty string here and is turned down.
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("tg"));
}

QWidget *emoji(const QString &name, int size)
{
    auto *e = new QvEmoji(name, size);
    e->setFixedSize(size, size);
    return e;
}

constexpr int kEdge = 24;     // content keeps this far from the window's edges
// _MoreSection opens and closes in the same time.
constexpr int kFadeMs = 450;  // cross-fade of the mode columns
constexpr int kErrorMs = 250; // the error line's height
constexpr int kQrCardRadius = 22;
constexpr int kQrCardPadding = 14;
// Runs from the scheme to the next whitespace, so a link can be picked out of a longer message.
const QRegularExpression _linkPattern(QStringLiteral("https?://\\S+"));

// The welcome column's hero. Until the orbit hero is placed here, the logo
// tile stands in.
QWidget *_makeHero()
{
    return new _OrbitHero;
}

// Holds the hero of the welcome column: any widget, centred.
class _HeroSlot : public QWidget {
public:
    explicit _HeroSlot(QWidget *hero = nullptr)
    {
        setObjectName(QStringLiteral("heroSlot"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        if (hero)
            setHero(hero);
    }
    // Puts a new hero in the place of the one before; null leaves the slot empty. The old one goes
    // through deleteLater, so it exists until control is back in the event loop.
    void setHero(QWidget *hero)
    {
        if (_hero)
            _hero->deleteLater();
        _hero = hero;
        if (hero)
            static_cast<QVBoxLayout *>(layout())->addWidget(hero, 0, Qt::AlignHCenter);
    }
    QWidget *hero() const { return _hero; }

private:
    // A QPointer, so a hero destroyed elsewhere is not deleted a second time by setHero.
    QPointer<QWidget> _hero;
};

TextLabel *centredText(const QString &text, const TextStyle &style)
{
    auto *t = new TextLabel(text, style);
    t->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    t->setWrap(true);
    return t;
}

// One icon as a view.
class _IconView : public QWidget {
public:
    _IconView(Icon icon, int size, QColor color)
        : _icon(icon)
        , _size(size)
        , _color(color)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIcon(p, _icon, QRectF(0, 0, _size, _size), _color);
    }

private:
    Icon _icon;
    int _size;
    QColor _color;
};

// The input paints no frame or background of its own, so the fill and outline drawn by _Field show
// through behind the text.
void styleInput(QLineEdit *input, const TextStyle &style)
{
    input->setFrame(false);
    input->setFont(style.font());
    input->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = input->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, style.color);
    pal.setColor(QPalette::PlaceholderText, inkDim);
    input->setPalette(pal);
    input->setAutoFillBackground(false);
}

// A text field on a given input: dark fill, thin outline that turns brand
// while focused. What is typed goes to the input unchanged.
class _Field : public QWidget {
public:
    // Borrows the input: it becomes a child of this field, and LoginScreen::_showMode moves it out
    // again before the column is deleted. An input that was still a child then would be destroyed
    // with the field.
    _Field(QLineEdit *controller, const QString &hint, Qt::InputMethodHints keyboard, const QStringList &autofill,
           std::function<void()> onSubmit, const TextStyle &style = bodyStyle.withSize(17),
           QMargins padding = QMargins(18, 16, 18, 16), QWidget *trailing = nullptr)
        : _controller(controller)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(padding);
        l->setSpacing(10);
        controller->setParent(this);
        controller->setPlaceholderText(hint);
        controller->setInputMethodHints(keyboard);
        controller->setProperty("autofillHints", autofill);
        styleInput(controller, style);
        controller->setMinimumHeight(int(std::ceil(style.lineHeight())));
        l->addWidget(controller, 1);
        if (trailing)
            l->addWidget(trailing, 0, Qt::AlignVCenter);
        // The input comes here hidden, and setParent hides a widget too, so it has to be shown
        // explicitly.
        controller->show();
        // Installed after the reparenting above, so the ParentChange it waits for is the input
        // leaving and not its arrival.
        controller->installEventFilter(this);
        _submit = QObject::connect(controller, &QLineEdit::returnPressed, this, [onSubmit] {
            if (onSubmit)
                onSubmit();
        });
    }
    ~_Field() override
    {
        if (_controller)
            _controller->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Focus events go to the input and not to this widget, so the repaint of the outline is
        // asked for here.
        if (watched == _controller && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        // Qt sends ParentChange once the parent has changed, so parent() is already the new one.
        // The old field lives on until deleteLater takes effect; if it kept the connection, Enter
        // in the input would run its onSubmit as well as that of the next field.
        if (watched == _controller && event->type() == QEvent::ParentChange && _controller->parent() != this) {
            // The input moved on to another column: this field lets it go.
            QObject::disconnect(_submit);
            _controller->removeEventFilter(this);
            _controller = nullptr;
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = _controller && _controller->hasFocus();
        const qreal line = focused ? 1.5 : 1.0;
        QPainterPath path;
        // Moving in by half the line's width keeps the stroke inside the widget: 0.75 for the
        // focused line of 1.5, 0.5 for the thin one.
        path.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 14, 14);
        p.fillPath(path, inputFill);
        p.setPen(QPen(focused ? brand : inputLine, line));
        p.drawPath(path);
    }

private:
    QPointer<QLineEdit> _controller;
    QMetaObject::Connection _submit;
};

// The QR code of a text: round modules and round finder patterns in the
// sheet colour, no quiet zone of its own, error correction L, the smallest
// version that holds the text.
class _QrCode : public QWidget {
public:
    // Versions 1 to 40 are allowed, -1 leaves the choice of mask to the library, and false stops
    // it from raising the error correction above L when there is room. A text too long for version
    // 40 makes the encoder throw.
    _QrCode(const QString &text, int size)
        : _qr(qrcodegen::QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(text.toUtf8().constData()),
                                                qrcodegen::QrCode::Ecc::LOW, 1, 40, -1, false))
        , _size(size)
    {
        setObjectName(QStringLiteral("qrCode"));
        setAccessibleName(QStringLiteral("qr code"));
        setProperty("qrText", text);
        setProperty("qrVersion", _qr.getVersion());
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(sheetBg);
        const int n = _qr.getSize();
        // The side of one module, kept as a fraction so that the code fills the whole square: 25
        // modules in 190 give 7.6.
        const qreal m = qreal(_size) / n;
        // True in the three 7 by 7 corners, which are drawn separately below. With 25 modules the
        // right-hand one covers columns 18 to 24.
        auto inFinder = [n](int x, int y) {
            return (x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7);
        };
        // Each dot is 0.92 of a module wide, which leaves a thin space between neighbours: about 7
        // at a module of 7.6.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (!inFinder(x, y) && _qr.getModule(x, y))
                    p.drawEllipse(QRectF(x * m, y * m, m, m).adjusted(m * 0.04, m * 0.04, -m * 0.04, -m * 0.04));
        // Finder patterns: a ring one module thick around a dot three modules wide.
        for (const QPoint corner : {QPoint(0, 0), QPoint(n - 7, 0), QPoint(0, n - 7)}) {
            const QRectF outer(corner.x() * m, corner.y() * m, 7 * m, 7 * m);
            QPainterPath ring;
            // Two ellipses in one path make the ring, because the default odd-even fill leaves the
            // inner one empty. At a module of 7.6 the outer edge is 53.2 wide, the hole 38 and the
            // dot 22.8.
            ring.addEllipse(outer);
            ring.addEllipse(outer.adjusted(m, m, -m, -m));
            p.drawPath(ring);
            p.drawEllipse(outer.adjusted(2 * m, 2 * m, -2 * m, -2 * m));
        }
    }

private:
    qrcodegen::QrCode _qr;
    int _size;
};

// The white card under the QR code, with the brand glow. It paints its glow
// inside its own margins, so the glow fades with the column.
class _QrCard : public QWidget {
public:
    // The glow's reach is rounded up to whole pixels and added outside the padding, so that the
    // widget's edge does not cut it. A QR code of 190 gets a white card of 190 + 2 * 14 = 218, and
    // the glow lies around that.
    explicit _QrCard(QWidget *qr)
        : _glow(Qv::glow(brand, 0.5))
    {
        setObjectName(QStringLiteral("qrCard"));
        const QMarginsF e = _glow.extent();
        _shadow = QMargins(int(std::ceil(e.left())), int(std::ceil(e.top())), int(std::ceil(e.right())),
                           int(std::ceil(e.bottom())));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(_shadow + QMargins(kQrCardPadding, kQrCardPadding, kQrCardPadding, kQrCardPadding));
        l->addWidget(qr);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QRectF card() const { return QRectF(rect()).marginsRemoved(QMarginsF(_shadow)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintShadow(p, card(), kQrCardRadius, _glow);
        QPainterPath path;
        path.addRoundedRect(card(), kQrCardRadius, kQrCardRadius);
        p.fillPath(path, white);
    }

private:
    Shadow _glow;
    QMargins _shadow;
};

} // namespace

// ------------------------------------------------------------- error line

// The error under a mode's controls. Its height follows the text, animated.
class _ErrorLine : public QWidget {
public:
    _ErrorLine()
    {
        setObjectName(QStringLiteral("errorLine"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(0);
        _anim.setDuration(kErrorMs);
        _anim.setEasingCurve(settleCurve());
        QObject::connect(&_anim, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant &v) { setFixedHeight(int(std::round(v.toReal()))); });
        QObject::connect(&_anim, &QVariantAnimation::finished, this, [this] {
            if (_text.isEmpty())
                _painted.clear();
        });
    }
    QString text() const { return _text; }
    // An unchanged text returns early, so repeated calls from LoginScreen::_sync do not restart
    // the animation. An empty text closes the line, while _painted keeps the old words to draw
    // until it has closed.
    void setText(const QString &text, bool animate)
    {
        if (text == _text)
            return;
        _text = text;
        if (!text.isEmpty())
            _painted = text;
        _retarget(animate);
        update();
    }
    // 14 above the text plus its wrapped height, with one line as the least: a text 40 high gives
    // 54.
    int targetHeight() const
    {
        if (_text.isEmpty())
            return 0;
        const QFontMetrics fm(captionStyle.font());
        // The 10000 leaves the height open, so the width alone decides the wrapping. paintEvent
        // draws with the same offset of 14 and the same wrapping; the two have to stay alike or
        // the text is cut.
        const QRect r =
            fm.boundingRect(QRect(0, 0, std::max(1, width()), 10000), Qt::AlignHCenter | Qt::TextWordWrap, _text);
        return 14 + std::max(r.height(), int(std::ceil(captionStyle.lineHeight())));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Another width can wrap the text into more or fewer lines. The height set here brings a
        // further resize event, but its width is the same, so it ends there. A running animation
        // keeps control of the height.
        if (event->oldSize().width() != width() && _anim.state() != QAbstractAnimation::Running)
            _retarget(false);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (_painted.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(captionStyle.font());
        p.setPen(badRed);
        p.drawText(QRect(0, 14, width(), 10000), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _painted);
    }

private:
    // The animation starts from the present height, so a text that changes halfway carries on from
    // where the line is.
    void _retarget(bool animate)
    {
        const int to = targetHeight();
        _anim.stop();
        // No animation will run in these cases, so finished will not come and _painted is cleared
        // here.
        if (!animate || Qv::calm(this) || !isVisible()) {
            setFixedHeight(to);
            if (_text.isEmpty())
                _painted.clear();
            return;
        }
        _anim.setStartValue(qreal(height()));
        _anim.setEndValue(qreal(to));
        _anim.start();
    }

    QString _text;
    QString _painted; // kept while the line closes
    QVariantAnimation _anim;
};

// ------------------------------------------------------- other ways toggle

class _MoreToggle : public Pressable {
public:
    explicit _MoreToggle(Callback onTap)
    {
        setObjectName(QStringLiteral("moreToggle"));
        setOnTap(std::move(onTap));
        setPressedScale(0.97);
        setRadius(14);
        setLabel(QStringLiteral("Другой способ входа"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _anim.setDuration(250);
        _anim.setEasingCurve(settleCurve());
        QObject::connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _turn = v.toReal();
            refresh();
        });
    }
    // The expanded state for assistive tools is set on each call; the icon turns only when the
    // target has changed, so repeated calls from _sync leave a running turn alone.
    void setOpen(bool open, bool animate)
    {
        setProperty("expanded", open);
        setAccessibleDescription(open ? QStringLiteral("развёрнуто") : QStringLiteral("свёрнуто"));
        const qreal to = open ? 0.5 : 0.0;
        if (to == _target)
            return;
        _target = to;
        _anim.stop();
        if (!animate || Qv::calm(this)) {
            _turn = to;
            refresh();
            return;
        }
        _anim.setStartValue(_turn);
        _anim.setEndValue(to);
        _anim.start();
    }
    // The icon's turn this moment (0.5 = half a turn).
    qreal turn() const { return _turn; }
    // Padding, text, gap, icon and padding: a text 100 wide gives 14 + 100 + 6 + 20 + 14 = 154.
    // paintContent uses the same 6 and 20, so they have to change together.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(_style().font());
        return {14 + fm.horizontalAdvance(kText) + 6 + 20 + 14, 40};
    }

protected:
    void paintContent(QPainter &p, const QRectF &box) override
    {
        const TextStyle style = _style();
        const QFontMetrics fm(style.font());
        const qreal textW = fm.horizontalAdvance(kText);
        const qreal total = textW + 6 + 20;
        const qreal x = box.center().x() - total / 2;
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(QRectF(x, box.top(), textW + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, kText);
        const QRectF icon(x + textW + 6, box.center().y() - 10, 20, 20);
        p.save();
        // Moving the origin to the icon's middle and back makes it turn around its own centre and
        // not around the widget's corner.
        p.translate(icon.center());
        p.rotate(360 * _turn);
        p.translate(-icon.center());
        paintIcon(p, Icon::ExpandMore, icon, inkDim);
        p.restore();
    }

private:
    static TextStyle _style() { return captionStyle.withSize(15); }
    static inline const QString kText = QStringLiteral("Другой способ");
    qreal _turn = 0;
    // Where the turn is heading. setOpen compares with this and not with _turn, which holds
    // in-between values while the icon moves.
    qreal _target = 0;
    QVariantAnimation _anim;
};

// --------------------------------------------------- section of other ways

// Grows downwards from its top to show its content, and shrinks back to
// nothing.
class _MoreSection : public QWidget {
public:
    explicit _MoreSection(QWidget *content)
        : _content(content)
    {
        setObjectName(QStringLiteral("moreSection"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        content->setParent(this);
        content->hide();
        setFixedHeight(0);
        _anim.setDuration(kFadeMs);
        _anim.setEasingCurve(settleCurve());
        QObject::connect(&_anim, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant &v) { setFixedHeight(int(std::round(v.toReal()))); });
        QObject::connect(&_anim, &QVariantAnimation::finished, this, [this] {
            if (!_open)
                _content->hide();
        });
    }
    bool isOpen() const { return _open; }
    void setOpen(bool open, bool animate)
    {
        // Nothing to do if the state is the same and the height is right or on its way. The height
        // is tested too, so a call with the same state still corrects a section whose content has
        // changed size.
        if (open == _open && (_anim.state() == QAbstractAnimation::Running || height() == _target()))
            return;
        _open = open;
        if (open)
            _content->show();
        _anim.stop();
        if (!animate || Qv::calm(this)) {
            setFixedHeight(_target());
            if (!open)
                _content->hide();
            return;
        }
        // Starting from the present height lets a tap during the opening turn back from where the
        // section is.
        _anim.setStartValue(qreal(height()));
        _anim.setEndValue(qreal(_target()));
        _anim.start();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The content has its full height even when the section is partly open, so it is uncovered
        // from the top down and not squeezed.
        _content->setGeometry(0, 0, width(), _contentHeight());
        // A new width can change the content's height. While the animation runs it sets the height
        // itself, so nothing is corrected then.
        if (_anim.state() != QAbstractAnimation::Running && height() != _target())
            setFixedHeight(_target());
    }

private:
    int _contentHeight() const
    {
        return _content->hasHeightForWidth() ? _content->heightForWidth(width()) : _content->sizeHint().height();
    }
    int _target() const { return _open ? _contentHeight() : 0; }

    QWidget *_content;
    bool _open = false;
    QVariantAnimation _anim;
};

// ------------------------------------------------------------- mode stage

// Holds the column of the current mode. A new column cross-fades over the
// old one and rises into place from 4 % of its height below; the glows of its
// controls (drawn by their decor, outside the column) fade and rise with it.
class _ModeStage : public FadingHost {
public:
    _ModeStage()
        : _compositor(this)
    {
        setObjectName(QStringLiteral("modeStage"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        _anim.setDuration(kFadeMs);
        _anim.setEasingCurve(settleCurve());
        _anim.setStartValue(0.0);
        _anim.setEndValue(1.0);
        QObject::connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _t = v.toReal();
            update();
            emit progressed();
        });
        QObject::connect(&_anim, &QVariantAnimation::finished, this, [this] {
            _t = 1;
            _old = QPixmap();
            _compositor.setActive(false);
            update();
            emit progressed();
        });
    }
    // The opacity and the offset repeat the numbers in paintEvent, so that what is drawn outside
    // the column keeps in step with it. With _t at 0.25 in a stage 500 high, the offset is 0.75 *
    // 0.04 * 500 = 15.
    qreal contentOpacity() const override { return _compositor.active() ? _t : 1.0; }
    qreal contentOffset() const override { return _compositor.active() ? (1 - _t) * 0.04 * height() : 0.0; }
    QWidget *column() const { return _column; }
    // Progress of the cross-fade (1 when still).
    qreal progress() const { return _t; }
    bool fading() const { return _anim.state() == QAbstractAnimation::Running; }

    // A picture of the column on screen, glows included, for fading it out.
    QPixmap snapshot() const
    {
        // An empty picture makes setColumn swap the columns without a fade.
        if (!_column || !isVisible() || Qv::calm(this))
            return {};
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels and then marked with the ratio, so that painting goes on in
        // logical units: a column 400 wide at a ratio of 2 gives a picture of 800 pixels.
        QPixmap picture(_column->size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
            // The block around this ends the painter before render starts on the same picture; a
            // pixmap takes one active painter at a time.
            QPainter p(&picture);
            Decor::paintInside(p, _column);
        }
        // DrawChildren alone leaves out the column's own background, so the picture stays clear
        // around the controls and keeps the glows painted above.
        _column->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    }

    // Replaces the column; with a picture of the old one, the new one fades in over it.
    void setColumn(QWidget *column, const QPixmap &old)
    {
        // stop() does not emit finished, so the cleanup of a fade cut short does not happen there.
        // Both ways out of this method set _t, _old and the compositor anew.
        _anim.stop();
        if (_column) {
            // The old column may be running the tap that got us here.
            _column->hide();
            layout()->removeWidget(_column);
            _column->deleteLater();
        }
        _column = column;
        layout()->addWidget(column);
        // The filter listens for the column's LayoutRequest, which comes when a text or the error
        // line changes its height.
        column->installEventFilter(this);
        column->show();
        _fitHeight();
        if (old.isNull()) {
            _t = 1;
            _old = QPixmap();
            _compositor.setActive(false);
            update();
            emit progressed();
            return;
        }
        _old = old;
        _t = 0;
        _compositor.setActive(true);
        emit progressed();
        _anim.start();
    }

    // Wrapped texts make the column's height depend on its width; the scroll
    // area learns the true height from the minimum set here.
    void _fitHeight()
    {
        if (!_column || !_column->layout())
            return;
        const int w = width() > 0 ? width() : _column->sizeHint().width();
        const int h = _column->layout()->hasHeightForWidth() ? _column->layout()->totalHeightForWidth(w)
                                                             : _column->layout()->totalSizeHint().height();
        setMinimumHeight(h);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _column && event->type() == QEvent::LayoutRequest)
            _fitHeight();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Only the width matters: _fitHeight changes the height itself, and measuring again for
        // that would find the same value.
        if (event->oldSize().width() != width())
            _fitHeight();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!_compositor.active())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!_old.isNull()) {
            p.setOpacity(1 - _t);
            p.drawPixmap(QPointF(0, 0), _old);
        }
        p.setOpacity(_t);
        p.translate(0, (1 - _t) * 0.04 * height());
        _compositor.paint(p);
    }

private:
    QPointer<QWidget> _column;
    QPixmap _old;
    qreal _t = 1;
    QVariantAnimation _anim;
    ChildCompositor _compositor;
};

// ------------------------------------------------------------ LoginScreen

LoginScreen::LoginScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , _phoneInput(new QLineEdit(this))
    , _codeInput(new QLineEdit(this))
    , _linkInput(new QLineEdit(this))
    , _state(state)
{
    setObjectName(QStringLiteral("loginScreen"));
    _phoneInput->setObjectName(QStringLiteral("phoneInput"));
    _codeInput->setObjectName(QStringLiteral("codeInput"));
    _linkInput->setObjectName(QStringLiteral("linkInput"));
    // The inputs wait here as hidden children of the screen until a mode takes one into its
    // column.
    for (QLineEdit *input : {_phoneInput, _codeInput, _linkInput})
        input->hide();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QString());
    QPalette pal = scroll->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(pal);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(kEdge, kEdge, kEdge, kEdge);
    pl->setSpacing(0);
    // Equal stretches above and below keep the stage in the middle. When the column is taller than
    // the window they shrink to nothing and the page scrolls.
    pl->addStretch(1);
    _stage = new _ModeStage;
    pl->addWidget(_stage, 0, Qt::AlignHCenter);
    pl->addStretch(1);
    scroll->setWidget(page);
    _aurora = new AuroraBackground(0, std::nullopt, scroll);
    _aurora->setTelevision(_state.isTelevision);
    outer->addWidget(_aurora);

    connect(&_state, &AppState::changed, this, [this] {
        _aurora->setTelevision(_state.isTelevision);
        _sync();
    });
    connect(&AppActivity::instance(), &AppActivity::activeChanged, this, [this](bool active) {
        // Back in front (say, after confirming in Telegram): ask at once.
        if (active && _pollKey)
            spawn(_pollOnce());
    });
    _showMode(false);
}

LoginScreen::~LoginScreen()
{
    spawn(stopAdvertisingCode());
    _stopPolling();
}

Api &LoginScreen::_api() const
{
    return *_state.api;
}

// The limits are the same as in _widthClass, so the column is also rebuilt when its nominal width
// changes.
int LoginScreen::columnWidthFor(int width)
{
    if (width >= 1600)
        return 760;
    if (width >= 900)
        return 560;
    return 420;
}

// Decides the large texts and QR code from the width alone. _state.isTelevision is separate: it
// picks the way the screen opens and the look of the aurora.
bool LoginScreen::wide() const
{
    return width() >= 1600;
}

int LoginScreen::_widthClass() const
{
    return width() >= 1600 ? 2 : width() >= 900 ? 1 : 0;
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_firstShown)
        return;
    _firstShown = true;
    // After the first frame: a television opens straight into the code.
    QTimer::singleShot(0, this, [this] {
        // The mode is tested when the timer fires and not when it is set, as the person may have
        // chosen a way by then.
        if (_state.isTelevision && _mode == _Mode::choose)
            spawn(_startDeviceLogin(true));
    });
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The nominal width, or what is left between the edges: a screen 1000 wide gives 560, one 400
    // wide gives 400 - 48 = 352. The max keeps a tiny window from asking for a negative width.
    _stage->setFixedWidth(std::max(0, std::min(columnWidthFor(width()), width() - 2 * kEdge)));
    // _body fixes the text and QR sizes when it builds, so a new width class needs a new column.
    // It comes without a fade.
    if (_widthClass() != _shownClass)
        _showMode(false);
}

// For changes made by a tap. Requests that run in _busyStep set _mode directly and leave the _sync
// to it.
void LoginScreen::_setMode(_Mode mode)
{
    _mode = mode;
    _sync();
}

void LoginScreen::_sync()
{
    // A changed mode needs another column. _showMode calls _sync again once that is built, so this
    // call ends here. Before the first column _shownMode is empty, which counts as changed.
    if (!_shownMode || *_shownMode != _mode) {
        _showMode(true);
        return;
    }
    // _body sets these pointers only for the controls the present mode has, so each is tested
    // before use.
    if (_mainButton)
        _mainButton->setBusy(_busy);
    if (_errorLine)
        _errorLine->setText(_error, true);
    if (_notice) {
        const QString text = _state.signedOutNotice.value_or(QString());
        _notice->setText(text);
        _notice->setVisible(!text.isEmpty());
    }
    if (_moreToggle)
        _moreToggle->setOpen(_moreOpen, true);
    if (_more)
        _more->setOpen(_moreOpen, true);
    // The address arrives with the answer to a login request, so the tap is set again on each
    // sync; without an address there is no callback. The lambda reads _telegramUrl when tapped and
    // does not keep a copy.
    if (_againButton)
        _againButton->setTap(_telegramUrl ? QvButton::Callback([this] {
            if (!_telegramUrl)
                return;
            const QUrl url(*_telegramUrl, QUrl::StrictMode);
            if (launchable(url))
                urlLauncher().open(url);
        })
                                          : QvButton::Callback());
    if (_noteLabel)
        _noteLabel->setText(_codeNote);
}

void LoginScreen::_showMode(bool animate)
{
    // Both are recorded before the column is built. The _sync at the end compares _shownMode with
    // _mode and would come straight back here if they still differed.
    _shownClass = _widthClass();
    _shownMode = _mode;
    // Taken while the old column still has its input, so that the field is in the picture that
    // fades out.
    const QPixmap old = animate ? _stage->snapshot() : QPixmap();
    // The inputs outlive the columns: take them out of the old one first.
    for (QLineEdit *input : {_phoneInput, _codeInput, _linkInput}) {
        // An input left behind would be deleted with the old column, along with what was typed.
        // The ParentChange sent here is also what makes a _Field let go.
        if (input->parentWidget() != this) {
            input->hide();
            input->setParent(this);
        }
    }
    _stage->setColumn(_body(), old);
    // The new column starts with the state as it is.
    if (_errorLine)
        _errorLine->setText(_error, false);
    if (_more)
        _more->setOpen(_moreOpen, false);
    if (_moreToggle)
        _moreToggle->setOpen(_moreOpen, false);
    _sync();
}

QWidget *LoginScreen::_errorText()
{
    auto *line = new _ErrorLine;
    _errorLine = line;
    return line;
}

QWidget *LoginScreen::_body()
{
    // These still point to controls of the old column, which is about to be deleted. Clearing them
    // keeps _sync away from those the new mode does not have.
    _mainButton = nullptr;
    _againButton = nullptr;
    _errorLine = nullptr;
    _notice = nullptr;
    _noteLabel = nullptr;
    _more = nullptr;
    _moreToggle = nullptr;

    const bool tvSized = wide();
    auto *column = new QWidget;
    column->setObjectName(toString(_mode));
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    const TextStyle muted = bodyStyle.withColor(inkMuted);
    auto button = [](const QString &label, ButtonKind kind, std::optional<Icon> icon, QvButton::Callback tap) {
        auto *b = new QvButton(label, kind, std::move(tap));
        b->setIcon(icon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return b;
    };
    // Holds button by reference, which works because back is only called inside this function. The
    // tap itself captures nothing but this.
    auto back = [this, &button] {
        return button(QStringLiteral("Назад"), ButtonKind::ghost, std::nullopt, [this] { _back(); });
    };

    switch (_mode) {
    case _Mode::choose: {
        l->addWidget(new Reveal(new _HeroSlot(_makeHero()), 0), 0, Qt::AlignHCenter);
        l->addSpacing(12);
        l->addWidget(new Reveal(centredText(QStringLiteral("Добро пожаловать"), titleStyle.withSize(28)), 80));
        l->addWidget(new Reveal(centredText(QStringLiteral("Войдите, чтобы подключить VPN.\nПробные дни — "
                                                           "бесплатно и без карты."),
                                            muted),
                                140));
        auto *notice = centredText(QString(), captionStyle.withColor(warnAmber));
        notice->setObjectName(QStringLiteral("signedOutNotice"));
        notice->hide();
        _notice = notice;
        l->addWidget(notice);
        l->addSpacing(12);
        auto *telegram = button(QStringLiteral("Войти через Telegram"), ButtonKind::telegram, Icon::Send,
                                [this] { spawn(_startDeviceLogin(false)); });
        telegram->setAutofocus(true);
        _mainButton = telegram;
        l->addWidget(new Reveal(telegram, 200));
        l->addWidget(new Reveal(button(QStringLiteral("Войти по личной ссылке"), ButtonKind::ghost, Icon::Link,
                                       [this] { _setMode(_Mode::link); }),
                                230));
        // The tap only flips the flag; _sync then turns the icon and opens the section, so the two
        // agree. _moreOpen belongs to the screen, so the section is open again when this column is
        // rebuilt.
        auto *toggle = new _MoreToggle([this] {
            _moreOpen = !_moreOpen;
            _sync();
        });
        _moreToggle = toggle;
        l->addWidget(new Reveal(toggle, 260), 0, Qt::AlignHCenter);
        auto *ways = new QWidget;
        auto *wl = new QVBoxLayout(ways);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->setSpacing(12);
        wl->addWidget(button(QStringLiteral("По номеру телефона"), ButtonKind::ghost, Icon::Phone,
                             [this] { _setMode(_Mode::phone); }));
        wl->addWidget(button(QStringLiteral("Это телевизор — войти по коду"), ButtonKind::ghost, Icon::Television,
                             [this] { spawn(_startDeviceLogin(true)); }));
        auto *more = new _MoreSection(ways);
        _more = more;
        l->addWidget(more);
        break;
    }
    case _Mode::telegramWait: {
        l->addWidget(new Reveal(emoji(QStringLiteral("sync"), 96), 0), 0, Qt::AlignHCenter);
        l->addWidget(centredText(QStringLiteral("Подтвердите вход\nв Telegram"), headingStyle));
        l->addWidget(centredText(QStringLiteral("Нажмите «Войти» в боте Quorvel — приложение откроется само."), muted));
        l->addSpacing(12);
        // Made without a tap; _sync adds one when there is an address.
        auto *again = button(QStringLiteral("Открыть Telegram ещё раз"), ButtonKind::telegram, std::nullopt, {});
        _againButton = again;
        l->addWidget(again);
        l->addWidget(back());
        break;
    }
    case _Mode::phone: {
        l->addWidget(centredText(QStringLiteral("Вход по номеру"), headingStyle));
        l->addWidget(centredText(QStringLiteral("Пришлём код в Telegram или по SMS."), muted));
        l->addSpacing(8);
        l->addWidget(new _Field(_phoneInput, QStringLiteral("+7 999 123-45-67"),
                                Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText,
                                {QStringLiteral("telephoneNumber")}, [this] { spawn(_requestCode()); }));
        l->addSpacing(4);
        auto *get = button(QStringLiteral("Получить код"), ButtonKind::primary, std::nullopt,
                           [this] { spawn(_requestCode()); });
        _mainButton = get;
        l->addWidget(get);
        l->addWidget(back());
        break;
    }
    case _Mode::code: {
        l->addWidget(centredText(QStringLiteral("Введите код"), headingStyle));
        auto *note = centredText(_codeNote, muted);
        note->setObjectName(QStringLiteral("codeNote"));
        _noteLabel = note;
        l->addWidget(note);
        l->addSpacing(8);
        l->addWidget(new CodeCells(_codeInput, [this] { spawn(_verify()); }));
        l->addSpacing(4);
        auto *enter = button(QStringLiteral("Войти"), ButtonKind::primary, std::nullopt, [this] { spawn(_verify()); });
        _mainButton = enter;
        l->addWidget(enter);
        l->addWidget(button(QStringLiteral("Другой номер"), ButtonKind::ghost, std::nullopt,
                            [this] { _setMode(_Mode::phone); }));
        break;
    }
    case _Mode::tv: {
        l->addWidget(new Reveal(emoji(QStringLiteral("laptop"), 72), 0), 0, Qt::AlignHCenter);
        l->addWidget(centredText(QStringLiteral("Вход на телевизоре"), headingStyle));
        // port() is -1 when the origin names none, and the host then stands alone. With port 8080
        // the text reads host:8080/tv.
        const QUrl origin(backendOrigin());
        const QString host =
            origin.port() >= 0 ? origin.host() + QLatin1Char(':') + QString::number(origin.port()) : origin.host();
        auto *instruction = centredText(QStringLiteral("Наведите камеру телефона на QR-код\nили откройте ") + host +
                                            QStringLiteral("/tv и введите код.\nВ приложении на телефоне: "
                                                           "«Подключить устройство» —\nоно найдёт это устройство "
                                                           "рядом само"),
                                        tvSized ? muted.withSize(22) : muted);
        instruction->setObjectName(QStringLiteral("tvInstruction"));
        l->addWidget(instruction);
        if (_approveUrl) {
            l->addWidget(new _QrCard(new _QrCode(*_approveUrl, tvSized ? 300 : 190)), 0, Qt::AlignHCenter);
        }
        if (_deviceCode) {
            const QString &c = *_deviceCode;
            // Six characters are split in two for reading: 123456 is shown as 123 456. Other
            // lengths are shown unchanged, and _deviceCode itself is not altered.
            const QString shown = c.size() == 6 ? c.left(3) + QLatin1Char(' ') + c.right(3) : c;
            TextStyle style = displayStyle;
            style.family = monoFamily;
            style.letterSpacing = 6;
            style.size = tvSized ? 76 : 44;
            auto *code = centredText(shown, style);
            code->setObjectName(QStringLiteral("deviceCode"));
            l->addWidget(code);
        }
        l->addSpacing(4);
        l->addWidget(back());
        break;
    }
    case _Mode::link: {
        l->addWidget(new Reveal(new _IconView(Icon::Link, 64, sky), 0), 0, Qt::AlignHCenter);
        l->addWidget(centredText(QStringLiteral("Вход по личной ссылке"), headingStyle));
        l->addWidget(
            centredText(QStringLiteral("Скопируйте ссылку в боте — «Мой аккаунт» —\nи нажмите кнопку ниже"), muted));
        l->addSpacing(8);
        // With true the clipboard is read first; the arrow and Enter below use what is already in
        // the field.
        auto *paste = button(QStringLiteral("Вставить ссылку"), ButtonKind::primary, Icon::Paste,
                             [this] { spawn(_linkLogin(true)); });
        paste->setAutofocus(true);
        _mainButton = paste;
        l->addWidget(paste);
        auto *go = new IconButton(Icon::ArrowForward, 22, sky, [this] { spawn(_linkLogin()); });
        go->setObjectName(QStringLiteral("linkGo"));
        go->setToolTip(QStringLiteral("Войти"));
        go->setLabel(QStringLiteral("Войти"));
        l->addWidget(new _Field(
            _linkInput, QStringLiteral("или вставьте ссылку сюда"),
            Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText, {},
            [this] { spawn(_linkLogin()); }, bodyStyle, QMargins(18, 14, 18, 14), go));
        l->addWidget(back());
        break;
    }
    }
    l->addWidget(_errorText());
    return column;
}

// ------------------------------------------------------------- operations

void LoginScreen::_stopPolling()
{
    // May be called with no timer running. The pointer is cleared, so a second call, such as the
    // destructor's after _back, finds nothing to delete.
    if (_pollTimer) {
        _pollTimer->stop();
        delete _pollTimer;
        _pollTimer = nullptr;
    }
}

// A timer from an earlier start is removed first, so there is at most one.
void LoginScreen::_startPolling(bool tv)
{
    _stopPolling();
    _pollTimer = new QTimer(this);
    _pollTimer->setInterval(tv ? timings().tvLoginPoll : timings().loginPoll);
    connect(_pollTimer, &QTimer::timeout, this, &LoginScreen::_tick);
    _pollTimer->start();
}

void LoginScreen::_tick()
{
    // The timer goes on in the background; only a front app asks.
    if (AppActivity::instance().active())
        spawn(_pollOnce());
}

// Runs one request with the main button busy and the error cleared. An ApiError shows its own
// message and calls onRefusal; anything else thrown shows kNoConnection. body may set _mode or
// _error without calling _sync, since the one at the end puts both on screen.
QCoro::Task<> LoginScreen::_busyStep(std::function<QCoro::Task<>()> body, std::function<void()> onRefusal)
{
    QPointer<LoginScreen> self(this);
    _busy = true;
    _error.clear();
    _sync();
    std::optional<QString> failure;
    bool refused = false;
    try {
        // body is taken by value, so this coroutine's frame keeps the lambda alive. A step that is
        // waiting still reads its captures from there.
        auto step = body();
        co_await std::move(step);
    } catch (const ApiError &e) {
        failure = e.message;
        refused = true;
    } catch (...) {
        failure = kNoConnection;
    }
    // The screen may have been destroyed during the wait, so no member is touched before this
    // test.
    if (!self)
        co_return;
    if (failure) {
        _error = *failure;
        // Only a refusal by the server counts here. After a lost connection onRefusal does not
        // run, so a typed code stays for another try.
        if (refused && onRefusal)
            onRefusal();
    }
    _busy = false;
    _sync();
}

// Shared by the phone code and the personal link: posts the body, then saves the token from the
// answer. What is thrown here goes up to _busyStep, which shows it.
QCoro::Task<> LoginScreen::_signIn(QString path, Json body)
{
    QPointer<LoginScreen> self(this);
    AppState *state = &_state;
    auto request = _api().post(path, body);
    const Json answer = co_await std::move(request);
    if (!self)
        co_return;
    auto saving = state->saveToken(answer);
    co_await std::move(saving);
}

// Starts a login that is confirmed elsewhere. The request is the same for both ways; tv decides
// the mode, the poll interval, and whether the code is advertised or Telegram is opened.
QCoro::Task<> LoginScreen::_startDeviceLogin(bool tv)
{
    QPointer<LoginScreen> self(this);
    auto step = _busyStep([this, self, tv]() -> QCoro::Task<> {
        auto request = _api().post(QStringLiteral("/auth/telegram/start"), Json::object());
        const Json answer = co_await std::move(request);
        if (!self)
            co_return;
        const std::optional<QString> key = textField(answer, "key");
        // Without a key there is nothing to poll with. The exception is not an ApiError, so the
        // person sees kNoConnection.
        if (!key)
            throw std::runtime_error("device login without a key");
        _pollKey = key;
        _telegramUrl = textField(answer, "url");
        _deviceCode = textField(answer, "code");
        _approveUrl = textField(answer, "approve_url");
        // Sets only the member: the column changes with the _sync at the end of _busyStep, when
        // the address and the code it shows are already in place.
        _mode = tv ? _Mode::tv : _Mode::telegramWait;
        if (tv && _deviceCode)
            spawn(advertiseCode(*_deviceCode));
        _startPolling(tv);
        if (!tv && _telegramUrl) {
            bool opened = false;
            try {
                const QUrl url(*_telegramUrl, QUrl::StrictMode);
                opened = launchable(url) && urlLauncher().open(url);
            } catch (...) {
                opened = false;
            }
            // Telegram not opening does not end the login: polling goes on, and the column has a
            // button to open it again. _busyStep clears _error before the step and not after it,
            // so this text stays.
            if (!opened)
                _error = kTelegramFailed;
        }
    });
    co_await std::move(step);
}

// Asks once whether the login has been confirmed. Both the timer and the return to the front can
// call it, so _polling lets one request through at a time.
QCoro::Task<> LoginScreen::_pollOnce()
{
    if (!_pollKey || _polling)
        co_return;
    QPointer<LoginScreen> self(this);
    AppState *state = &_state;
    _polling = true;
    // A copy, since _pollKey can be reset while the request is on its way.
    const QString key = *_pollKey;
    enum class Failure { none, api, gone, other } failure = Failure::none;
    QString message;
    try {
        const QueryItems query{{QStringLiteral("key"), key}};
        auto request = _api().get(QStringLiteral("/auth/telegram/poll"), query);
        const Json answer = co_await std::move(request);
        if (!self)
            co_return;
        if (boolField(answer, "done").value_or(false)) {
            // Polling stops and the key goes before the token is saved, so no further tick asks
            // with a key that has done its work. The missing key also tells the switch below to
            // show an error from saving.
            _stopPolling();
            _pollKey.reset();
            auto saving = state->saveToken(answer);
            co_await std::move(saving);
            if (!self)
                co_return;
        }
    } catch (const ApiError &e) {
        // Status 410 means this login is gone, so polling ends and the message is shown. Other
        // statuses are treated as passing while the key is held.
        failure = e.status == 410 ? Failure::gone : Failure::api;
        message = e.message;
    } catch (...) {
        failure = Failure::other;
    }
    if (!self)
        co_return;
    switch (failure) {
    case Failure::none:
        break;
    case Failure::gone:
        _stopPolling();
        _pollKey.reset();
        _error = message;
        break;
    case Failure::api:
        // While the key is held, the next tick asks again and nothing is shown. Once it is gone,
        // as when saving the token fails after "done", the failure has to be shown, because no
        // tick will repeat the request.
        if (!_pollKey)
            _error = message;
        break;
    case Failure::other:
        if (!_pollKey)
            _error = kProfileFailed;
        break;
    }
    _polling = false;
    _sync();
}

// Sends the number as typed and moves on to the code column when the server agrees. After a
// failure the mode stays, so the number can be corrected.
QCoro::Task<> LoginScreen::_requestCode()
{
    QPointer<LoginScreen> self(this);
    auto step = _busyStep([this, self]() -> QCoro::Task<> {
        Json body = Json::object();
        body["phone"] = toStd(_phoneInput->text());
        auto request = _api().post(QStringLiteral("/auth/phone/request"), body);
        const Json answer = co_await std::move(request);
        if (!self)
            co_return;
        // Decides only the note on the next column. A missing or unknown channel ends up with the
        // SMS text.
        const std::optional<QString> channel = textField(answer, "channel");
        if (channel == QStringLiteral("telegram_code"))
            _codeNote = QStringLiteral("Код пришёл в Telegram от «Verification Codes»");
        else if (channel == QStringLiteral("telegram"))
            _codeNote = QStringLiteral("Код пришёл в Telegram от бота Quorvel");
        else
            _codeNote = QStringLiteral("Код отправили по SMS");
        _mode = _Mode::code;
    });
    co_await std::move(step);
}

QCoro::Task<> LoginScreen::_verify()
{
    // A code that is not six characters long is ignored without an error or a request.
    if (_codeInput->text().size() != 6)
        co_return;
    // Built before the step and copied into it, so typing during the request does not change what
    // is sent.
    Json body = Json::object();
    body["phone"] = toStd(_phoneInput->text());
    body["code"] = toStd(_codeInput->text());
    // A refused code is cleared for the next try.
    auto step = _busyStep([this, body] { return _signIn(QStringLiteral("/auth/phone/verify"), body); },
                          [this] { _codeInput->clear(); });
    co_await std::move(step);
}

QCoro::Task<> LoginScreen::_linkLogin(bool paste)
{
    // The paste button, the arrow and Enter all lead here, and only the paste button is shown as
    // busy, so a second start is stopped by this test.
    if (_busy)
        co_return;
    if (paste) {
        QString clip;
        // A clipboard that cannot be read counts as empty, and an empty one leaves the text
        // already in the field to be used.
        try {
            clip = clipboard().text().trimmed();
        } catch (...) {
            clip.clear();
        }
        if (!clip.isEmpty())
            _linkInput->setText(clip);
    }
    const QString text = _linkInput->text();
    // A link inside a longer message is cut out of it. If there is none, the whole trimmed text is
    // sent.
    const QRegularExpressionMatch match = _linkPattern.match(text);
    const QString link = match.hasMatch() ? match.captured(0) : text.trimmed();
    // No request is made here, so _busyStep is not involved and _sync has to be called directly.
    if (link.isEmpty()) {
        _error = kNoLink;
        _sync();
        co_return;
    }
    Json body = Json::object();
    body["link"] = toStd(link);
    auto step = _busyStep([this, body] { return _signIn(QStringLiteral("/auth/link"), body); });
    co_await std::move(step);
}

// Gives up the present way and returns to the choice. The timer and the key both go, because a
// return to the front would poll as long as a key is held, even without a timer.
void LoginScreen::_back()
{
    spawn(stopAdvertisingCode());
    _stopPolling();
    _pollKey.reset();
    _mode = _Mode::choose;
    _error.clear();
    _sync();
}

} // namespace qv

#include "moc_login.cpp"
