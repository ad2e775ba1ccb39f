/*
 * Moves a label and an emoji up and down as one column, with the offset computed from the shared
 * emoji clock's time instead of an animation of its own. _sync() decides whether to listen to the
 * clock, _tick() turns its time into an offset and _place() applies it. Showing, hiding and a
 * change of the reduced motion setting start or stop the listening.
 */
#include "ui/screens/home/hint_arrow.h"

#include "base/frame_clock.h"
#include "ui/reduced_motion.h"
#include "ui/theme.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/text_label.h"

#include <QEasingCurve>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kTravel = 10;
constexpr double kHalfPeriod = 1.1;
constexpr int kEmojiSize = 52;

// Built once and then shared, as it is evaluated on every tick.
const QEasingCurve &easeInOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace

qreal HintArrow::offsetAt(double seconds)
{
    // u runs from 0 to 2 over 2.2 seconds and w folds it back to 0. At 1.65 s, u is 1.5 and w 0.5,
    // which the symmetric curve leaves at 0.5: an offset of 5.
    const double u = std::fmod(seconds / kHalfPeriod, 2.0);
    const double w = u < 1 ? u : 2 - u;
    return kTravel * easeInOut().valueForProgress(w);
}

HintArrow::HintArrow(const QString &label, QWidget *parent)
    : QWidget(parent)
    , _label(label)
    , _column(new QWidget(this))
    , _text(new TextLabel(label, strongStyle.withColor(sky)))
    , _emoji(new QvEmoji(QStringLiteral("down"), kEmojiSize))
{
    setObjectName(QStringLiteral("hintArrow"));
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *l = new QVBoxLayout(_column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    _text->setAlignment(Qt::AlignCenter);
    l->addWidget(_text, 0, Qt::AlignHCenter);
    l->addWidget(_emoji, 0, Qt::AlignHCenter);
    // One element: the label; what is inside says nothing of its own.
    setDecorative(_column);
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, [this] { _sync(); });
}

HintArrow::~HintArrow()
{
    // The clock outlives the widget and its callback captures `this`.
    QvEmoji::emojiClock().removeListener(this);
}

QSize HintArrow::sizeHint() const
{
    const QSize c = _column->sizeHint();
    // The column's travel is kept inside the view.
    return {c.width(), c.height() + int(kTravel)};
}

void HintArrow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _sync();
}

void HintArrow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    QvEmoji::emojiClock().removeListener(this);
    _following = false;
}

bool HintArrow::event(QEvent *event)
{
    if (event->type() == textScaleChanged()) {
        // The label measures again on its own event, after this one.
        QMetaObject::invokeMethod(
            this,
            [this] {
                updateGeometry();
                _place();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void HintArrow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

void HintArrow::_sync()
{
    FrameClock &clock = QvEmoji::emojiClock();
    // Resting means offset 0, not wherever the bob had got to.
    if (Qv::calm(this) || !isVisible()) {
        clock.removeListener(this);
        _following = false;
        _offset = 0;
        _place();
        return;
    }
    if (!_following) {
        _following = true;
        clock.addListener(this, [this] { _tick(); });
    }
    // Places the column at once, without waiting for the clock's next tick.
    _tick();
}

void HintArrow::_tick()
{
    _offset = offsetAt(QvEmoji::emojiClock().value());
    _place();
}

void HintArrow::_place()
{
    const QSize c = _column->sizeHint();
    // No layout manages the column, so it is centred and sized by hand here.
    _column->setGeometry((width() - c.width()) / 2, int(std::lround(_offset)), c.width(), c.height());
}

} // namespace qv
