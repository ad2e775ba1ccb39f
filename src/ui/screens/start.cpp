/*
 * Paints the opening screens: a splash with an entering logo, an onboarding page with a hero of
 * widening rings, and a logo circled by four emoji satellites. Both heroes keep a still picture
 * holding their glow, copy it into a frame, add what moves and blit that frame. An attached Decor
 * paints them, since they reach past their own rectangles; otherwise paintEvent calls the same
 * _paint. Showing a hero attaches the Decor and starts its clock listeners; hiding it removes the
 * listeners and frees the pictures. Under reduced motion phase() stays 0, which gives a fixed
 * pose.
 */
#include "ui/screens/start.h"

#include "ui/reduced_motion.h"
#include "ui/widgets/accessibility.h"

#include "base/frame_clock.h"
#include "state/app_state.h"
#include "ui/screens/orbit_hero.h"
#include "ui/theme.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/brand_text.h"
#include "ui/widgets/button.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/logo_mark.h"
#include "ui/widgets/raster.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/thin_scroll_bar.h"

#include "base/async.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr qreal kTau = 2 * std::numbers::pi;

// The logo tile's own glow (as LogoMark draws it), for sizing its picture.
QMarginsF logoGlowReach(int size)
{
    return Shadow{withOpacity(brand, 0.45), 0.5 * size, -0.1 * size, QPointF()}.extent();
}

} // namespace

// Renders the logo tile with its glow into a transparent square of size plus twice the pad. The
// pad is the glow's largest reach rounded up, the same on all sides, so callers can centre the
// picture and have the tile centred too.
QPixmap logoPicture(int size, qreal devicePixelRatio)
{
    const QMarginsF reach = logoGlowReach(size);
    const int pad = int(std::ceil(std::max({reach.left(), reach.top(), reach.right(), reach.bottom()})));
    const int edge = size + 2 * pad;
    // A tile that is never shown paints itself, glow and all, in its own
    // rectangle; made large enough, nothing is cut.
    LogoMark mark(size);
    mark.resize(edge, edge);
    // Rounded up, so that a fractional pixel ratio does not cut off the last row and column.
    QPixmap picture(QSize(int(std::ceil(edge * devicePixelRatio)), int(std::ceil(edge * devicePixelRatio))));
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the
    // transparent corners around the glow.
    mark.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// ------------------------------------------------------------ SplashScreen

// The splash's logo: the tile's picture at the entrance's opacity and scale.
class SplashScreen::Logo : public QWidget {
public:
    Logo(SplashScreen *screen, QWidget *parent)
        : QWidget(parent)
        , _screen(screen)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void paintEvent(QPaintEvent *) override
    {
        // The entrance value is read at paint time, so the tween needs to do no more than request
        // an update. At 0 nothing is drawn and the picture is not built yet.
        const qreal v = _screen->entrance();
        if (v <= 0)
            return;
        // The picture is kept between frames and made again when the pixel ratio differs, for
        // example after the window moves to a screen of another density.
        if (_picture.isNull() || !qFuzzyCompare(_picture.devicePixelRatio(), devicePixelRatioF()))
            _picture = logoPicture(kSize, devicePixelRatioF());
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(v);
        const QPointF c = QRectF(rect()).center();
        const qreal s = _screen->logoScale();
        // The origin moves to the centre before scaling, and the picture is drawn around that
        // origin, so the logo grows from its middle and not from a corner.
        p.translate(c);
        p.scale(s, s);
        // QPixmap::size() counts device pixels; dividing by the ratio gives the logical size the
        // painter works in.
        const QSizeF size = QSizeF(_picture.size()) / _picture.devicePixelRatio();
        p.drawPixmap(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), _picture, QRectF(_picture.rect()));
    }
    static constexpr int kSize = 104;

private:
    SplashScreen *_screen;
    QPixmap _picture;
};

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent)
    , _aurora(new AuroraBackground(0, std::nullopt, nullptr, this))
    , _logo(new Logo(this, _aurora))
{
    setObjectName(QStringLiteral("splash"));
    connect(&_enter, &Tween::valueChanged, this, [this] { _logo->update(); });
}

void SplashScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The entrance runs on the first show; later shows, such as after minimising, leave the logo
    // as it is.
    if (_played)
        return;
    _played = true;
    _enter.run(0.0, 1.0); // with reduced motion: the logo at once
    _logo->update();
}

void SplashScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _aurora->setGeometry(rect());
    // The logo widget needs room for the glow as well as the 104 pixel tile, as a widget's
    // painting is clipped to its rectangle. The backdrop fills the whole screen, so coordinates
    // centred in the screen are also right inside it, the logo's parent.
    const QMarginsF reach = logoGlowReach(Logo::kSize);
    const int edge = Logo::kSize + 2 * int(std::ceil(std::max(reach.left(), reach.top())));
    _logo->setGeometry(QRect(QPoint((width() - edge) / 2, (height() - edge) / 2), QSize(edge, edge)));
}

// -------------------------------------------------------------- RingsHero

RingsHero::RingsHero(FrameClock *clock, int size, QWidget *parent)
    : QWidget(parent)
    , _clock(clock)
    , _s(size)
    , _bolt(new QvEmoji(QStringLiteral("bolt"), 0.62 * size, this))
    , _decor(new Decor(this, [this](QPainter &p) { _paint(p); }))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setDecorative(this);
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, [this] {
        _sync();
        if (_decor)
            _decor->refresh();
    });
    setHeroSize(size);
}

RingsHero::~RingsHero()
{
    // Deleted in the destructor's body, while the members that its paint callback reads through
    // _paint still exist.
    delete _decor;
}

// Resizes the hero around a disc of the given diameter. The bolt takes its new size before the
// resize, because resizeEvent centres it by its size hint, and _area() is read after it, because
// it is built from rect().
void RingsHero::setHeroSize(int size)
{
    _s = size;
    _bolt->setEmojiSize(0.62 * size);
    updateGeometry();
    resize(sizeHint());
    const QRectF area = _area();
    _decor->setReach(QMarginsF(-area.left(), -area.top(), area.right() - width(), area.bottom() - height()));
    _decor->refresh();
}

QSize RingsHero::sizeHint() const
{
    // A ring grows to at most 1.7 times the disc, so the square is that large: a disc of 170 gives
    // 289.
    const int e = int(std::lround(1.7 * _s));
    return {e, e};
}

// Position in the rings' cycle, from 0 up to but not including 1, repeating every 4 units of the
// clock: a value of 5 gives 0.25. Without a clock, or with reduced motion, it is 0 and the rings
// stand still.
qreal RingsHero::phase() const
{
    if (Qv::calm(this) || !_clock)
        return 0;
    return std::fmod(_clock->value() / 4.0, 1.0);
}

// A ring starts at the disc's edge and widens to 1.7 times the disc, then starts again. With a
// size of 200, an offset of 0.5 and a phase of 0.75, t wraps from 1.25 to 0.25 and the diameter is
// 235.
qreal RingsHero::ringDiameter(qreal offset) const
{
    const qreal t = std::fmod(offset + phase(), 1.0);
    return _s * (1 + 0.7 * t);
}

// Fades as the ring widens, from 0.35 at the disc to almost 0 at its widest, so the jump back to
// the start is not seen as a ring vanishing. It must use the same t as ringDiameter.
qreal RingsHero::ringOpacity(qreal offset) const
{
    const qreal t = std::fmod(offset + phase(), 1.0);
    return (1 - t) * 0.35;
}

// Listens to the clock while the hero is visible and motion is allowed, and stops listening
// otherwise. Run on every show and whenever the reduced motion setting changes.
void RingsHero::_sync()
{
    if (!_clock)
        return;
    if (isVisible() && !Qv::calm(this))
        _clock->addListener(this, [this] {
            // Only the square of the rings changes: the one they fill now
            // and the one they filled in the last frame.
            const QRectF rings = _ringsBox();
            // The box can shrink: when a ring near 1.7 times the disc starts again, the widest one
            // left is near 1.35. Without the previous box the old outline would not be repainted.
            const QRectF dirty = _shownRings.isEmpty() ? rings : rings.united(_shownRings);
            _shownRings = rings;
            if (_decor && _decor->isAttached())
                _decor->refresh(dirty);
            else
                update(dirty.toAlignedRect());
        });
    else
        _clock->removeListener(this);
}

void RingsHero::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Attached before the clock starts, so that the first tick already finds the Decor to refresh.
    if (_decor)
        _decor->attach();
    _sync();
}

void RingsHero::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (_clock)
        _clock->removeListener(this);
    // A hidden hero holds no picture; the next paint prepares it again. The remembered box goes
    // too, since nothing of it is on screen any more.
    _picture.release();
    _shownRings = QRectF();
}

void RingsHero::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize b = _bolt->sizeHint();
    _bolt->setGeometry(QRect(QPoint((width() - b.width()) / 2, (height() - b.height()) / 2), b));
}

void RingsHero::paintEvent(QPaintEvent *)
{
    // The attached Decor draws the same content through _paint; painting here as well would lay
    // the translucent glow and disc down twice.
    if (_decor && _decor->isAttached())
        return;
    QPainter p(this);
    _paint(p);
}

// The rectangle _paint fills, in the hero's own coordinates and possibly with a negative corner.
// The rings' square already leaves 0.35 of the size around the disc, 77 pixels at 220 but 42 at
// 120, so just the glow beyond that margin is added.
QRectF RingsHero::_area() const
{
    // The disc's glow reaches past the square of the rings.
    const QMarginsF glow = _glow().extent();
    const qreal out = std::max<qreal>(0, glow.left() - 0.35 * _s);
    return QRectF(rect()).marginsAdded(QMarginsF(out, out, out, out));
}

// The square around the widest visible ring, stroke included, or an empty one if no ring shows. A
// diameter of 200 gives a side of 204.5. The offsets must be those _paint uses, or a moving ring
// would leave the refreshed region.
QRectF RingsHero::_ringsBox() const
{
    qreal d = 0;
    for (qreal o : {0.0, 0.5})
        if (ringOpacity(o) > 0)
            d = std::max(d, ringDiameter(o));
    if (d <= 0)
        return {};
    // The stroke's half width and a pixel of antialiasing on each side.
    d += 2 * (0.75 + 1.5);
    const QPointF c = QRectF(rect()).center();
    return QRectF(c.x() - d / 2, c.y() - d / 2, d, d);
}

Shadow RingsHero::_glow()
{
    return Shadow{withOpacity(brand, 0.55), 70, -14, QPointF()};
}

void RingsHero::_paint(QPainter &p)
{
    // The disc with its glow is the still; each frame adds the two rings
    // beneath it, then goes to the screen in one blit.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QRectF area = _area();
    const QPointF c = QRectF(rect()).center();
    // The still is kept for as long as area and pixel ratio fit; drawn tells whether it was made
    // anew, in which case the frame has to be composed again even at an unchanged phase.
    const bool drawn = _picture.prepare(area, dpr, [this, c](QPainter &sp) {
        const qreal s = _s;
        const QRectF disc(c.x() - s / 2, c.y() - s / 2, s, s);
        paintShadow(sp, disc, s / 2, _glow());
        sp.setPen(QPen(hairline, 1));
        sp.setBrush(glassFill);
        // Moved in by half the pen's width, so the whole one pixel outline stays inside the disc.
        sp.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    });
    const qreal phase = this->phase();
    // A repaint at the same phase reuses the finished frame. Otherwise the frame starts again from
    // the clean still, so the rings of earlier phases do not pile up.
    if (drawn || phase != _framePhase) {
        QImage &frame = _picture.copyStill();
        // The ring is drawn straight into the image, so its centre, radius and width are device
        // pixels counted from the area's corner, not widget coordinates.
        const QPointF centre = (c - area.topLeft()) * dpr;
        for (qreal o : {0.0, 0.5}) {
            const qreal a = ringOpacity(o);
            if (a > 0)
                strokeCircleBehind(frame, centre, ringDiameter(o) / 2 * dpr, 1.5 * dpr, withOpacity(brand, a));
        }
        _framePhase = phase;
    }
    p.drawImage(area.topLeft(), _picture.frame());
}

// -------------------------------------------------------- OnboardingScreen

OnboardingScreen::Metrics OnboardingScreen::metricsFor(QSize window)
{
    Metrics m;
    m.wide = Qv::widthClass(window.width()) != WidthClass::narrow;
    m.shortHeight = window.height() < 760;
    m.maxWidth = m.wide ? 720 : 520;
    m.buttonHeight = m.wide ? 72 : 56;
    m.labelSize = m.wide ? 22 : 18;
    if (m.shortHeight) {
        m.heroSize = m.wide ? 130 : 120;
        m.gap = 8;
        m.titleSize = m.wide ? 32 : 22;
    } else {
        m.heroSize = m.wide ? 220 : 170;
        m.gap = 20;
        m.titleSize = m.wide ? 44 : 26;
    }
    return m;
}

OnboardingScreen::OnboardingScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , _state(&state)
    , _clock(new FrameClock(20, this))
    , _aurora(new AuroraBackground(0, brand, nullptr, this))
    , _body(new QWidget)
{
    setObjectName(QStringLiteral("onboarding"));
    // The hero and the title below are built with these sizes, so they are needed before the first
    // resize event brings the real ones.
    _m = metricsFor(size());
    _aurora->setTelevision(state.isTelevision());
    _aurora->setChild(_body);

    _scroll = new QScrollArea(_body);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    useThinScrollBars(_scroll);

    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(32, 0, 32, 0);
    _contentLayout->setSpacing(0);
    // The items must keep this order: stretch, hero, gap, title, stretch. _relayout finds the gap
    // as item 2. The two stretches centre the group when it is shorter than the view; a taller one
    // scrolls.
    _contentLayout->addStretch(1);
    _hero = new RingsHero(_clock, _m.heroSize);
    _contentLayout->addWidget(new Reveal(_hero, 0), 0, Qt::AlignHCenter);
    _contentLayout->addSpacing(_m.gap);
    TextStyle ts = titleStyle.withSize(_m.titleSize);
    ts.height = 1.2;
    _title = new BrandText(kTitle, ts, Qt::AlignHCenter);
    _title->setAccessibleName(kTitle);
    setHeading(_title);
    _contentLayout->addWidget(new Reveal(_title, 120));
    _contentLayout->addStretch(1);
    _scroll->setWidget(_content);
    // The scroll area fills what it holds; here the backdrop shows through.
    _content->setAutoFillBackground(false);

    // The handler leaves the rest to AppState and does not hide this screen itself.
    _button = new QvButton(kStart, ButtonKind::primary, [this] {
        if (_state)
            spawn(_state->finishOnboarding());
    });
    _button->setAutofocus(true);
    // The button belongs to the body and not to the scrolled content, so it stays at the bottom
    // edge while the text scrolls.
    _buttonReveal = new Reveal(_button, 240, _body);
    _relayout();
}

// The centred column that holds the content and the button, at most _m.maxWidth wide: with a
// maximum of 720, a window of 1000 gives x = 140. In a narrower window it takes the full width.
QRect OnboardingScreen::column() const
{
    const int w = std::min(width(), _m.maxWidth);
    return QRect((width() - w) / 2, 0, w, height());
}

void OnboardingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _relayout();
}

// Fits the sizes and positions to the window. Fonts, gap and hero are touched when a metric has
// changed; the geometry is set every time.
void OnboardingScreen::_relayout()
{
    const Metrics m = metricsFor(size());
    const bool changed = m.heroSize != _m.heroSize || m.gap != _m.gap || m.titleSize != _m.titleSize ||
                         m.buttonHeight != _m.buttonHeight || m.labelSize != _m.labelSize;
    // Stored after the comparison above, which needs the old values, and before column() below,
    // which reads the new maxWidth.
    _m = m;
    // The constructor calls this with metrics equal to _m, so nothing counts as changed there;
    // comparing the button's own height still lets the sizes through when it has another one.
    if (changed || _button->buttonHeight() != m.buttonHeight) {
        _hero->setHeroSize(m.heroSize);
        // The gap is the spacer item after the hero's Reveal.
        if (auto *spacer = _contentLayout->itemAt(2)->spacerItem())
            spacer->changeSize(0, m.gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
        TextStyle ts = titleStyle.withSize(m.titleSize);
        ts.height = 1.2;
        _title->setStyle(ts);
        _button->setButtonHeight(m.buttonHeight);
        _button->setFontSize(m.labelSize);
        // QSpacerItem::changeSize does not tell the layout, so without this the old gap could stay
        // in use.
        _contentLayout->invalidate();
    }
    _aurora->setGeometry(rect());
    const QRect col = column();
    // The button keeps 24 pixels below it and the scroll area ends 12 above it. With a height of
    // 800 and a button of 56, the button starts at 720 and the content ends at 708. In a tiny
    // window the sizes stop at 0.
    const int buttonTop = height() - 24 - m.buttonHeight;
    _buttonReveal->setGeometry(col.x() + 24, buttonTop, std::max(0, col.width() - 48), m.buttonHeight);
    _scroll->setGeometry(col.x(), 0, col.width(), std::max(0, buttonTop - 12));
}

// -------------------------------------------------------------- OrbitHero

namespace {
// One entry for each satellite, by index; the loops over 0 to 3 rely on there being four.
const char *const kSatelliteEmoji[] = {"lock", "globe", "bolt", "shield"};
constexpr qreal kSatEdge = 52;
constexpr qreal kSatEmoji = 30;
constexpr qreal kSatLargest = 1.05; // the satellites' scale at the front of the orbit
const Shadow kOrbitGlow{withOpacity(brandViolet, 0.5), 90, -10, QPointF()};
} // namespace

OrbitHero::OrbitHero(QWidget *parent)
    : QWidget(parent)
    , _clock(new FrameClock(15, this))
    , _decor(new Decor(this, [this](QPainter &p) { _paint(p); }))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setDecorative(this);
    // A hidden hero needs nothing here, as showEvent starts the motion by the current setting. A
    // visible one drops both listeners first, because _startMotion adds the emoji one just when
    // motion is allowed and would otherwise leave it running.
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, [this] {
        if (!isVisible())
            return;
        _clock->removeListener(this);
        QvEmoji::emojiClock().removeListener(this);
        _startMotion();
    });
    resize(kWidth, kHeight);
    // The glow and the satellites reach past the view's edges.
    const QMarginsF glow = kOrbitGlow.extent();
    const qreal glowX = std::max<qreal>(0, 75 + glow.left() - kWidth / 2.0);
    const qreal glowY = std::max<qreal>(0, 75 + glow.top() - kHeight / 2.0);
    // Orbit radius, half a disc at its largest scale and 2 pixels to spare: 112 + 27.3 + 2 = 141.3
    // across and 93.3 down, less half the view. The 1.05 is kSatLargest and has to change with it.
    const qreal satX = std::max<qreal>(0, 112 + kSatEdge * 1.05 / 2 + 2 - kWidth / 2.0);
    const qreal satY = std::max<qreal>(0, 64 + kSatEdge * 1.05 / 2 + 2 - kHeight / 2.0);
    const qreal x = std::max(glowX, satX), y = std::max(glowY, satY);
    _decor->setReach(QMarginsF(x, y, x, y));
    // What moves (logo and satellites) stays within this; the glow stands.
    _movingReach = QMarginsF(satX, satY, satX, satY);
    for (int i = 0; i < 4; ++i) {
        auto load = EmojiCompositions::instance().load(QString::fromLatin1(kSatelliteEmoji[i]));
        // Until its emoji has loaded a satellite is painted as an empty disc; the signal then
        // brings a full repaint.
        if (!load->isFinished())
            connect(load.get(), &EmojiLoad::finished, this, [this] { _refresh(); });
        _emoji[size_t(i)] = std::move(load);
    }
}

OrbitHero::~OrbitHero()
{
    delete _decor;
}

// Position in the round, from 0 up to 1, with one round every 28 units of the clock: a value of 35
// gives 0.25. A disabled clock gives 0, the resting pose.
qreal OrbitHero::phase() const
{
    if (!_clock->enabled())
        return 0;
    return std::fmod(_clock->value() / 28.0, 1.0);
}

// Seven pulses to a round, one every 4 clock units. The factor must stay a whole number, or the
// logo would jump in size when the phase wraps to 0.
qreal OrbitHero::logoScale() const
{
    return 1 + 0.04 * std::sin(kTau * 7 * phase());
}

// Rounds the pulse to a step, so a few kept pictures serve every frame: a scale of 1 is step 4,
// and 1.017 becomes step 6, drawn at 1.02.
int OrbitHero::logoStep() const
{
    // 0.96 .. 1.04 in hundredths.
    return std::clamp(int(std::lround((logoScale() - 0.96) * 100)), 0, kLogoSteps - 1);
}

// Returns the logo at one pulse step, drawing it on first use, and sets its place in _logoCorners.
// The centre belongs to the key because its fraction of a pixel is baked into the picture; a new
// centre drops the steps but keeps the base logo, a new pixel ratio drops both.
const QImage &OrbitHero::_logoAt(int step, QPointF centre, qreal dpr)
{
    if (_logo.isNull() || !qFuzzyCompare(_logo.devicePixelRatio(), dpr) || centre != _logoCentre) {
        for (QImage &img : _logoSteps)
            img = QImage();
        _logoCentre = centre;
        if (_logo.isNull() || !qFuzzyCompare(_logo.devicePixelRatio(), dpr))
            _logo = logoPicture(96, dpr);
    }
    QImage &img = _logoSteps[size_t(step)];
    if (!img.isNull())
        return img;
    // Drawn as the scaled logo would be drawn into the frame, on a picture
    // whose corner sits on a whole pixel of the frame (kept as its offset).
    const qreal s = 0.96 + 0.01 * step;
    const QSizeF logical = QSizeF(_logo.size()) / _logo.devicePixelRatio();
    const QSizeF device = logical * s * dpr;
    // Rounded outwards with one more pixel on each side for smoothed edges. A centre of 100.5 and
    // a width of 50 give a corner at 74 and a side of 53, reaching to 127.
    const QPoint corner(int(std::floor(centre.x() - device.width() / 2)) - 1,
                        int(std::floor(centre.y() - device.height() / 2)) - 1);
    const QSize side(int(std::ceil(centre.x() + device.width() / 2)) + 1 - corner.x(),
                     int(std::ceil(centre.y() + device.height() / 2)) + 1 - corner.y());
    img = QImage(side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter lp(&img);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.setRenderHint(QPainter::SmoothPixmapTransform);
    lp.translate(centre - QPointF(corner));
    lp.scale(s * dpr, s * dpr);
    lp.drawPixmap(QRectF(QPointF(-logical.width() / 2, -logical.height() / 2), logical), _logo, QRectF(_logo.rect()));
    lp.end();
    _logoCorners[size_t(step)] = corner;
    return img;
}

// Places a satellite on the ellipse, a quarter round from its neighbours. The lowest point counts
// as the front: scale 1.05 and opacity 1, against 0.8 and 0.55 at the top. At phase 0, satellite 0
// is at the right with 0.925 and 0.775, and satellite 1 is at the front.
OrbitHero::Satellite OrbitHero::satellite(int index) const
{
    const qreal a = kTau * (phase() + index / 4.0);
    const qreal d = (std::sin(a) + 1) / 2;
    Satellite s;
    s.centre = QPointF(width() / 2.0 + 112 * std::cos(a), height() / 2.0 + 64 * std::sin(a));
    s.scale = 0.8 + (kSatLargest - 0.8) * d;
    s.opacity = 0.55 + 0.45 * d;
    return s;
}

// How far the emoji's loop has run, from 0 up to 1. With a duration of 3 and 7.5 elapsed it is
// 0.5. A resting hero, an emoji not loaded or one without a duration gets the fixed 0.6, which
// also avoids dividing by zero.
qreal OrbitHero::emojiProgress(int index) const
{
    const auto &load = _emoji[size_t(index)];
    const auto c = load ? load->result() : nullptr;
    if (!_moving || !c || c->duration() <= 0)
        return 0.6;
    // In step with every other emoji on screen: the shared clock's time.
    const double t = QvEmoji::emojiClock().value() - _emojiStart;
    return std::fmod(std::max(0.0, t) / c->duration(), 1.0);
}

// Repaints the region the logo and satellites can reach, leaving out the part of the glow beyond
// it. Both clocks call this on a tick.
void OrbitHero::_refreshMoving()
{
    const QRectF moving = QRectF(rect()).marginsAdded(_movingReach);
    if (_decor && _decor->isAttached())
        _decor->refresh(moving);
    else
        update(moving.toAlignedRect());
}

void OrbitHero::_refresh()
{
    if (_decor && _decor->isAttached())
        _decor->refresh();
    else
        update();
}

void OrbitHero::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_decor)
        _decor->attach();
    _startMotion();
}

void OrbitHero::_startMotion()
{
    // Decided anew on every start, and the clock is switched before the repaint, because phase()
    // tests whether it is enabled.
    _moving = !Qv::calm(this);
    _clock->setEnabled(_moving);
    _clock->addListener(this, [this] { _refreshMoving(); });
    if (_moving) {
        FrameClock &emoji = QvEmoji::emojiClock();
        // Remembered so that the loops begin at their first frame on each start, although the
        // shared clock runs on.
        _emojiStart = emoji.value();
        emoji.addListener(this, [this] { _refreshMoving(); });
    }
    _refresh();
}

void OrbitHero::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _clock->removeListener(this);
    QvEmoji::emojiClock().removeListener(this);
    _picture.release();
    // A null logo makes the next _logoAt build everything again, so a hidden hero keeps none of
    // these pictures.
    _logo = QPixmap();
    for (QImage &img : _logoSteps)
        img = QImage();
    for (EmojiHold &hold : _emojiHolds)
        hold.reset();
}

void OrbitHero::paintEvent(QPaintEvent *)
{
    if (_decor && _decor->isAttached())
        return;
    QPainter p(this);
    _paint(p);
}

void OrbitHero::_paint(QPainter &p)
{
    // The glow is drawn once per size; each frame copies it, adds the logo
    // and the satellites (their discs by hand, see raster.h) and goes to the
    // screen in one blit.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    const QRectF area = QRectF(rect()).marginsAdded(_decor ? _decor->reach() : QMarginsF());
    const QPointF c = QRectF(rect()).center();
    _picture.prepare(area, dpr,
                     [c](QPainter &sp) { paintShadow(sp, QRectF(c.x() - 75, c.y() - 75, 150, 150), 75, kOrbitGlow); });
    // Composed anew on every paint from the clean still, so last frame's logo and satellites leave
    // no trace.
    QImage &frame = _picture.copyStill();

    // The logo at this step of its pulse: a copy, pixel for pixel.
    const QPointF centre = (c - area.topLeft()) * dpr;
    const int step = logoStep();
    const QImage &logo = _logoAt(step, centre, dpr);
    {
        // The scale undoes the frame's pixel ratio and the corner is a whole pixel, so the logo is
        // copied without resampling. The block ends this painter before the circles below are
        // written into the same image.
        QPainter fp(&frame);
        fp.scale(1 / dpr, 1 / dpr); // device pixels of the frame
        fp.drawImage(_logoCorners[size_t(step)], logo);
    }

    // Going round, the satellites' emoji are drawn once per frame of their
    // loop at the largest size they pass through and scaled down (small
    // pictures: no helper threads).
    const int emojiEdge = int(std::ceil(kSatEmoji * kSatLargest * dpr));
    // Drawn after the logo, so a satellite passes over it even at the back of the orbit.
    for (int i = 0; i < 4; ++i) {
        const Satellite sat = satellite(i);
        // The disc and its outline, by hand.
        const QPointF at = (sat.centre - area.topLeft()) * dpr;
        // The outline is one scaled pixel wide and centred on this radius, so its outer edge meets
        // the 52 pixel disc's edge.
        const qreal rim = (kSatEdge / 2 - 0.5) * sat.scale * dpr;
        QColor fill = glassFill;
        // The circles are drawn without a painter, so the satellite's opacity has to go into the
        // colour's alpha; the emoji below uses setOpacity instead.
        fill.setAlphaF(fill.alphaF() * sat.opacity);
        QColor line = hairline;
        line.setAlphaF(line.alphaF() * sat.opacity);
        fillCircleOver(frame, at, rim, fill);
        strokeCircleOver(frame, at, rim, sat.scale * dpr, line);
        const auto &load = _emoji[size_t(i)];
        const auto comp = load ? load->result() : nullptr;
        if (comp && _moving) {
            _emojiHolds[size_t(i)].reset(comp.get(), emojiEdge);
            const double progress = emojiProgress(i);
            const int shown = comp->frameAt(progress, QvEmoji::emojiClock().fps());
            const QImage img = comp->frameImage(shown, emojiEdge);
            const qreal side = kSatEmoji * sat.scale * dpr;
            QPainter ep(&frame);
            ep.scale(1 / dpr, 1 / dpr);
            ep.setRenderHint(QPainter::SmoothPixmapTransform);
            ep.setOpacity(sat.opacity);
            ep.drawImage(QRectF(at.x() - side / 2, at.y() - side / 2, side, side), img);
        } else if (comp) {
            // Standing still, each satellite keeps one size: drawn at it.
            const int edge = int(std::ceil(kSatEmoji * sat.scale * dpr));
            _emojiHolds[size_t(i)].reset(comp.get(), edge);
            const QImage img = comp->image(emojiProgress(i), edge);
            QPainter ep(&frame);
            ep.setRenderHint(QPainter::SmoothPixmapTransform);
            ep.setOpacity(sat.opacity);
            ep.translate(sat.centre - area.topLeft());
            ep.scale(sat.scale, sat.scale);
            ep.drawImage(QRectF(-kSatEmoji / 2, -kSatEmoji / 2, kSatEmoji, kSatEmoji), img);
        }
    }
    p.drawImage(area.topLeft(), frame);
}

} // namespace qv
