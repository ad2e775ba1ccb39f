/*
 * Draws the small building blocks of the interface, from buttons and labels to the logo, the
 * spinner and the toast, and splits names and country labels for display. Setters store a value
 * and ask for a repaint, and also for a new layout where the size hint depends on it. Animations
 * write plain numbers into members, which the paint methods read, so a change midway can start
 * from what is on screen. The paddings in the size hints are repeated in the painting, so the two
 * have to change together.
 */
#include "ui/widgets/common.h"

#include "base/frame_clock.h"

#include <QEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr int animMs = 250;

// Draws text in a style (colour from the painter's pen unless `useStyleColour`).
void drawStyledText(QPainter &p, const QRectF &box, const QString &text, const TextStyle &style, int flags)
{
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(box, flags, text);
}

// The first user-perceived character of `text` and its length in code units.
qsizetype firstGraphemeLength(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // A character can span several code units: a flag emoji is two surrogate pairs, so its length
    // is 4. Cutting by units would leave broken halves.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
}

} // namespace

// ------------------------------------------------------------------- Glass

Glass::Glass(QWidget *child, QMargins padding, QWidget *parent)
    : Pressable(parent)
    , _layout(new QVBoxLayout(this))
{
    setPressedScale(0.985);
    setRadius(22);
    _layout->setContentsMargins(padding);
    _layout->setSpacing(0);
    _selectAnim.setDuration(animMs);
    _selectAnim.setEasingCurve(settleCurve());
    // _selection is the painted mix between the plain and the selected look, while _selected is
    // only the wanted state.
    connect(&_selectAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _selection = v.toReal();
        refresh();
    });
    if (child)
        setContent(child);
}

void Glass::setContent(QWidget *child)
{
    // takeAt() hands over the item, and deleting an item does not delete its widget, so both are
    // released. deleteLater() allows the old content to be replaced from one of its own signals.
    // The widget passed in must not be the present content, which is marked for deletion here;
    // null just empties the box.
    while (QLayoutItem *item = _layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (child)
        _layout->addWidget(child);
}

QVBoxLayout *Glass::contentLayout() const
{
    return _layout;
}

void Glass::setPadding(QMargins padding)
{
    _layout->setContentsMargins(padding);
}

void Glass::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    _selectAnim.stop();
    // Starts from the mix on screen: deselecting at 0.4 runs from 0.4 to 0, not from 1.
    _selectAnim.setStartValue(_selection);
    _selectAnim.setEndValue(selected ? 1.0 : 0.0);
    _selectAnim.start();
}

void Glass::paintContent(QPainter &p, const QRectF &box)
{
    // Half a pixel in on each side, so the one-pixel outline falls on whole pixels and within the
    // box.
    const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(lerpColor(glassLine, withOpacity(brand, 0.55), _selection), 1));
    p.setBrush(lerpColor(glassFill, glassFillSelected, _selection));
    p.drawRoundedRect(r, 22, 22);
}

// ---------------------------------------------------------------- QvButton

QString toString(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::primary:
        return QStringLiteral("ButtonKind.primary");
    case ButtonKind::ghost:
        return QStringLiteral("ButtonKind.ghost");
    case ButtonKind::telegram:
        return QStringLiteral("ButtonKind.telegram");
    }
    // Reached only by a value outside the enumeration; the result is then a null string.
    return {};
}

QvButton::QvButton(const QString &label, ButtonKind kind, QWidget *parent)
    : QvButton(label, kind, nullptr, parent)
{
}

QvButton::QvButton(const QString &label, ButtonKind kind, Callback onTap, QWidget *parent)
    : Pressable(parent)
    , _label(label)
    , _kind(kind)
    , _tap(std::move(onTap))
{
    setPressedScale(0.97);
    setRadius(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set directly to its target, so the first _sync() finds no difference and a new button does
    // not fade.
    _opacity = _tap ? 1.0 : 0.5;
    for (QVariantAnimation *a : {&_opacityAnim, &_busyAnim}) {
        a->setDuration(animMs);
        a->setEasingCurve(QEasingCurve::Linear);
    }
    connect(&_opacityAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _opacity = v.toReal();
        refresh();
    });
    connect(&_busyAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _busyMix = v.toReal();
        refresh();
    });
    // The signal comes after fading in as well as out, hence the test of _busy. The clock listener
    // is dropped only now, so the spinner keeps turning while it fades away.
    connect(&_busyAnim, &QVariantAnimation::finished, this, [this] {
        if (!_busy && _spin)
            _spin->removeListener(this);
    });
    _sync();
    updateReach();
}

void QvButton::_sync()
{
    // A busy button loses its tap handler, but _tap keeps it for the end of the busy time. The
    // opacity follows _tap, so being busy does not dim the button.
    setOnTap(_busy ? Callback() : _tap);
    const qreal opacityTarget = _tap ? 1.0 : 0.5;
    // The second test leaves a run alone that already heads for this target, because _sync() may
    // be called again while it is in progress.
    if (std::abs(opacityTarget - _opacity) > 1e-6 && _opacityAnim.endValue() != opacityTarget) {
        _opacityAnim.stop();
        _opacityAnim.setStartValue(_opacity);
        _opacityAnim.setEndValue(opacityTarget);
        _opacityAnim.start();
    }
    const qreal busyTarget = _busy ? 1.0 : 0.0;
    if (std::abs(busyTarget - _busyMix) > 1e-6 && _busyAnim.endValue() != busyTarget) {
        _busyAnim.stop();
        _busyAnim.setStartValue(_busyMix);
        _busyAnim.setEndValue(busyTarget);
        _busyAnim.start();
    }
    if (_busy) {
        // The clock is made at the first busy time and then kept. The listener count guards
        // against a second listener when the button turns busy again before the spinner has faded
        // out.
        if (!_spin)
            _spin = new FrameClock(60, this);
        if (_spin->listenerCount() == 0)
            _spin->addListener(this, [this] { refresh(); });
    }
    refresh();
}

void QvButton::setText(const QString &label)
{
    _label = label;
    updateGeometry();
    refresh();
}

void QvButton::setKind(ButtonKind kind)
{
    _kind = kind;
    // The glow depends on the kind and a ghost button has none, so the space claimed around the
    // box has to be worked out anew.
    updateReach();
    refresh();
}

void QvButton::setIcon(std::optional<Icon> icon)
{
    _icon = icon;
    updateGeometry();
    refresh();
}

void QvButton::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    _sync();
}

void QvButton::setTap(Callback onTap)
{
    _tap = std::move(onTap);
    _sync();
}

void QvButton::setButtonHeight(int height)
{
    _height = height;
    updateGeometry();
    refresh();
}

void QvButton::setFontSize(qreal size)
{
    _fontSize = size;
    updateGeometry();
    refresh();
}

// The one source for both underReach() and paintUnder(), so the reach claimed outside the box
// matches the glow that is drawn there.
std::optional<Shadow> QvButton::_glow() const
{
    switch (_kind) {
    case ButtonKind::primary:
        return Qv::glow(brand, 0.85);
    case ButtonKind::telegram:
        return Qv::glow(telegramBlue, 0.8);
    case ButtonKind::ghost:
        return std::nullopt;
    }
    return std::nullopt;
}

QMarginsF QvButton::underReach() const
{
    const auto g = _glow();
    return g ? g->extent() : QMarginsF();
}

qreal QvButton::_contentWidth() const
{
    const QFontMetricsF fm(strongStyle.withSize(_fontSize).font());
    qreal w = fm.horizontalAdvance(_label);
    if (_icon)
        w += 20 + 10;
    return w;
}

qreal QvButton::labelFit() const
{
    // Keeps 16 free on each side: a button 132 wide has room for 100, so content of 125 is drawn
    // at 0.8. The lower bound of 1 keeps the scale positive when the button is narrower than its
    // padding.
    const qreal room = std::max<qreal>(1, width() - 2 * 16);
    const qreal w = _contentWidth();
    return w > room ? room / w : 1.0;
}

QSize QvButton::sizeHint() const
{
    // Asks for 28 on each side where labelFit() needs only 16, so the label starts to shrink only
    // when the button is 24 narrower than this.
    return {int(std::ceil(_contentWidth())) + 2 * 28, _height};
}

QSize QvButton::minimumSizeHint() const
{
    // Ignores the label on purpose of layout: a squeezed button shrinks its text through
    // labelFit() instead of holding its width.
    return {_height, _height};
}

void QvButton::paintUnder(QPainter &p, const QRectF &box)
{
    if (const auto g = _glow())
        paintShadow(p, box, 14, *g);
}

void QvButton::paintContent(QPainter &p, const QRectF &box)
{
    const QRectF body = box;
    switch (_kind) {
    case ButtonKind::primary:
        p.setPen(Qt::NoPen);
        p.setBrush(brandGradient(body));
        p.drawRoundedRect(body, 14, 14);
        break;
    case ButtonKind::telegram:
        p.setPen(Qt::NoPen);
        p.setBrush(telegramGradient(body));
        p.drawRoundedRect(body, 14, 14);
        break;
    case ButtonKind::ghost:
        p.setPen(QPen(hairline, 1));
        p.setBrush(Qt::NoBrush);
        // The radius loses the same half pixel as the box, which keeps the outline parallel to the
        // 14 radius of the filled kinds.
        p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
        break;
    }

    // The painter may arrive with an opacity of its own, so the cross-fade multiplies it. At a
    // _busyMix of 0.25 the label has 0.75 of it and the spinner 0.25.
    const qreal base = p.opacity();
    if (_busyMix < 1.0) {
        // The label row, centred, shrunk to fit one line.
        p.save();
        p.setOpacity(base * (1.0 - _busyMix));
        const qreal fit = labelFit();
        const qreal w = _contentWidth();
        // From here the origin is the middle of the button, so the row runs from -w / 2 to w / 2
        // and shrinks evenly towards the centre.
        p.translate(body.center());
        p.scale(fit, fit);
        qreal x = -w / 2;
        if (_icon) {
            paintIcon(p, *_icon, QRectF(x, -10, 20, 20), white);
            x += 30;
        }
        const TextStyle style = strongStyle.withSize(_fontSize).withColor(white);
        const QFontMetricsF fm(style.font());
        // The width is what the icon leaves of the row, plus 1 against rounding: with a row of
        // 100, x is -20 after the icon, and 100 - 30 + 1 gives 71 for a label of 70.
        drawStyledText(p, QRectF(x, -fm.height() / 2, w - (x + w / 2) + 1, fm.height()), _label, style,
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
        p.restore();
    }
    if (_busyMix > 0.0) {
        p.save();
        p.setOpacity(base * _busyMix);
        // A square of 22 around the centre, outside the scaled block above, so the spinner keeps
        // its size when the label is shrunk.
        const QRectF spinBox(body.center().x() - 11, body.center().y() - 11, 22, 22);
        Spinner::paint(p, spinBox, white, 2.4, _spin ? _spin->value() : 0.0);
        p.restore();
    }
}

// -------------------------------------------------------------- StatusPill

StatusPill::StatusPill(const QString &label, QColor color, QWidget *parent)
    : QWidget(parent)
    , _label(label)
    , _color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void StatusPill::setLabel(const QString &label)
{
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void StatusPill::setColor(QColor color)
{
    _color = color;
    update();
}

// Used for measuring and for painting, so the reserved width fits the weight that is drawn.
static TextStyle pillStyle(QColor c)
{
    return captionStyle.withColor(c).withWeight(600);
}

QSize StatusPill::sizeHint() const
{
    const TextStyle s = pillStyle(_color);
    const QFontMetricsF fm(s.font());
    // Left margin 12, dot 7, gap 8, label, right margin 12. The label therefore begins at 27, the
    // number that paintEvent() takes off the width.
    const qreal w = 12 + 7 + 8 + fm.horizontalAdvance(_label) + 12;
    const qreal h = 6 + std::max<qreal>(7, s.lineHeight()) + 6;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    p.setPen(QPen(withOpacity(_color, 0.35), 1));
    p.setBrush(withOpacity(_color, 0.12));
    p.drawRoundedRect(r, radius, radius);

    const QRectF dot(12, height() / 2.0 - 3.5, 7, 7);
    // Painted before the dot, which then covers the middle of its own glow.
    paintShadow(p, dot, 3.5, Shadow{_color, 8, 0, QPointF()});
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(dot);

    const TextStyle s = pillStyle(_color);
    drawStyledText(p, QRectF(12 + 7 + 8, 0, width() - 27, height()), _label, s, Qt::AlignLeft | Qt::AlignVCenter);
}

// --------------------------------------------------------------- BrandText

BrandText::BrandText(const QString &text, const TextStyle &style, Qt::Alignment align, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _style(style)
    , _align(align)
{
    setAccessibleName(text);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and wrapped text would get the
    // height of one line.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void BrandText::setText(const QString &text)
{
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    // The text is painted from a kept picture, so update() alone could show the old one. Each
    // setter that changes the look has to invalidate it too.
    _picture.invalidate();
    update();
}

void BrandText::setStyle(const TextStyle &style)
{
    _style = style;
    updateGeometry();
    _picture.invalidate();
    update();
}

void BrandText::setAlignment(Qt::Alignment align)
{
    _align = align;
    _picture.invalidate();
    update();
}

QSize BrandText::sizeHint() const
{
    const QFontMetricsF fm(_style.font());
    // Rounded up with one pixel to spare, so that text given exactly this width does not wrap
    // through a rounding difference.
    return {int(std::ceil(fm.horizontalAdvance(_text))) + 1,
            int(std::ceil(std::max(_style.lineHeight(), fm.height())))};
}

QSize BrandText::minimumSizeHint() const
{
    // At most 40 wide, so a layout may narrow the text and let it wrap, while a shorter text asks
    // for no more than it needs.
    return {std::min(sizeHint().width(), 40), sizeHint().height()};
}

int BrandText::heightForWidth(int width) const
{
    const QFontMetricsF fm(_style.font());
    const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | int(_align), _text);
    // Turns the measured height into a line count and then applies the style's own line height: 57
    // at a spacing of 19 is 3 lines, and a line height of 24 makes that 72. The height of 1e6
    // stands for no limit, and empty text still counts as one line.
    const int lines = std::max(1, int(std::lround(r.height() / fm.lineSpacing())));
    return int(std::ceil(lines * std::max(_style.lineHeight(), fm.height())));
}

void BrandText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Text under a gradient is costly to draw: it is drawn once per change.
    _picture.draw(p, QRectF(rect()), [this](QPainter &ip) {
        ip.setFont(_style.font());
        const int flags = Qt::TextWordWrap | int(_align) | Qt::AlignVCenter;
        // The gradient spans the glyphs' own bounds, not the widget.
        const QRectF bounds = ip.boundingRect(QRectF(rect()), flags, _text);
        // Text is coloured by the pen, so the gradient has to enter as the pen's brush.
        ip.setPen(QPen(QBrush(brandTextGradient(bounds)), 1));
        ip.drawText(QRectF(rect()), flags, _text);
    });
}

void BrandText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _picture.release();
}

// ------------------------------------------------------------------ Avatar

QString avatarInitials(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    QString out;
    // Takes the first character of at most two words: " anna maria lee " gives "AM". Upper case
    // can be longer than its source, as a German sharp s becomes "SS". A name without words ends
    // as "?".
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        out += words[i].left(firstGraphemeLength(words[i])).toUpper();
    return out.isEmpty() ? QStringLiteral("?") : out;
}

std::pair<QColor, QColor> avatarColors(qint64 colorSeed)
{
    static const std::pair<QColor, QColor> pairs[7] = {
        {argb(0xFFFF885E), argb(0xFFFF516A)}, {argb(0xFFFFCD6A), argb(0xFFFFA85C)},
        {argb(0xFFE0A2F3), argb(0xFFD669ED)}, {argb(0xFFA0DE7E), argb(0xFF54CB68)},
        {argb(0xFF53EDD6), argb(0xFF28C9B7)}, {argb(0xFF72D5FD), argb(0xFF2A9EF1)},
        {argb(0xFFFFA8A8), argb(0xFFFF719A)},
    };
    // The absolute value as an unsigned number, so the smallest seed has one too.
    const quint64 magnitude = colorSeed < 0 ? quint64(0) - quint64(colorSeed) : quint64(colorSeed);
    // A seed and its negative share a pair: both 8 and -8 have magnitude 8, and 8 % 7 picks the
    // second one.
    return pairs[magnitude % 7];
}

Avatar::Avatar(const QString &name, qint64 colorSeed, int size, QWidget *parent)
    : QWidget(parent)
    , _name(name)
    , _seed(colorSeed)
    , _size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(name);
}

void Avatar::setName(const QString &name)
{
    _name = name;
    setAccessibleName(name);
    update();
}

void Avatar::setColorSeed(qint64 seed)
{
    _seed = seed;
    update();
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest circle that fits the real widget size, centred, so a stretched avatar stays
    // round. The letters follow it: a diameter of 40 gives a font size of 15.2.
    const qreal d = std::min(width(), height());
    const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
    const auto [top, bottom] = avatarColors(_seed);
    QLinearGradient g(circle.topLeft(), circle.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(circle);
    drawStyledText(p, circle, initials(), strongStyle.withSize(0.38 * d).withColor(white),
                   Qt::AlignCenter | Qt::TextSingleLine);
}

// ---------------------------------------------------------------- LogoMark

LogoMark::LogoMark(int size, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _decor(new Decor(this, [this](QPainter &p) { _paint(p); }))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // These have to be the values of the shadow in _paint(), because the reach set here is the
    // room the decor gets for it.
    const Shadow glow{withOpacity(brand, 0.45), 0.5 * size, -0.1 * size, QPointF()};
    _decor->setReach(glow.extent());
}

LogoMark::~LogoMark()
{
    // The decor's callback calls _paint() on this object, so the decor has to go while the members
    // are still there.
    delete _decor;
}

QPixmap LogoMark::logoImage()
{
    QPixmap pm;
    const QString key = QStringLiteral("qv-logo-mark");
    // All marks share one cached pixmap. The cache may drop it, and then it is loaded again. A
    // failed load is not stored, so the next call tries once more, and _paint() shows the bare
    // tile meanwhile.
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm.load(assetsDir() + QStringLiteral("/logo-mark.png"));
    if (!pm.isNull())
        QPixmapCache::insert(key, pm);
    return pm;
}

void LogoMark::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_decor)
        _decor->attach();
}

void LogoMark::paintEvent(QPaintEvent *)
{
    // An attached decor paints the mark through the same _paint(); painting here as well would lay
    // the translucent shadow down twice.
    if (_decor && _decor->isAttached())
        return;
    QPainter p(this);
    _paint(p);
}

void LogoMark::_paint(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal s = _size;
    const QRectF tile((width() - s) / 2, (height() - s) / 2, s, s);
    const qreal r = 0.28 * s;
    paintShadow(p, tile, r, Shadow{withOpacity(brand, 0.45), 0.5 * s, -0.1 * s, QPointF()});
    p.setPen(QPen(hairline, 1));
    p.setBrush(logoTileGradient(tile));
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);

    // For a size of 100 the tile has a corner radius of 28, and the picture is a 72 square set in
    // by 14 with a radius of 16.
    const QRectF inner = tile.adjusted(0.14 * s, 0.14 * s, -0.14 * s, -0.14 * s);
    const QPixmap logo = logoImage();
    if (logo.isNull())
        return;
    QPainterPath clip;
    clip.addRoundedRect(inner, 0.16 * s, 0.16 * s);
    // The saved state takes the clip away again, so it does not reach whatever is painted next
    // with this painter.
    p.save();
    p.setClipPath(clip);
    p.drawPixmap(inner, logo, QRectF(logo.rect()));
    p.restore();
}

// --------------------------------------------------------------- TextLabel

TextLabel::TextLabel(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _style(style)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLabel::setText(const QString &text)
{
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextLabel::setStyle(const TextStyle &style)
{
    _style = style;
    updateGeometry();
    update();
}

void TextLabel::setAlignment(Qt::Alignment align)
{
    _align = align;
    update();
}

void TextLabel::setWrap(bool wrap)
{
    _wrap = wrap;
    QSizePolicy sp = sizePolicy();
    // Wrapped text has a height that depends on its width, so the layout must ask for it and must
    // be free to depart from the one-line hint; a single line stays fixed.
    sp.setHeightForWidth(wrap);
    sp.setVerticalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(sp);
    updateGeometry();
}

void TextLabel::setElide(bool elide)
{
    _elide = elide;
    update();
}

QSize TextLabel::sizeHint() const
{
    const QFontMetricsF fm(_style.font());
    return {int(std::ceil(fm.horizontalAdvance(_text))) + 1,
            int(std::ceil(std::max(_style.lineHeight(), fm.height())))};
}

QSize TextLabel::minimumSizeHint() const
{
    // Text that can wrap or be cut may shrink to 20. Otherwise the full line is the minimum, so a
    // layout does not cut it off.
    if (_wrap || _elide)
        return {20, sizeHint().height()};
    return sizeHint();
}

int TextLabel::heightForWidth(int width) const
{
    const QFontMetricsF fm(_style.font());
    const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, _text);
    // Every counted line gets the height that paintEvent() uses as its step, so a change to either
    // formula belongs in both.
    const int lines = std::max(1, int(std::lround(r.height() / fm.lineSpacing())));
    return int(std::ceil(lines * std::max(_style.lineHeight(), fm.height())));
}

void TextLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = _style.font();
    p.setFont(font);
    p.setPen(_style.color);
    if (_wrap) {
        const QFontMetricsF fm(font);
        // Lines at the style's line height.
        const qreal lh = std::max(_style.lineHeight(), fm.height());
        QString rest = _text;
        qreal y = 0;
        // Each paragraph ends in a flush even when it is empty, so blank lines in the text keep
        // their height.
        const QStringList paragraphs = _text.split(QLatin1Char('\n'));
        for (const QString &para : paragraphs) {
            QString line;
            const QStringList words = para.split(QLatin1Char(' '));
            auto flush = [&](const QString &l) {
                // Only the horizontal part of _align applies, since y already fixes where each
                // line goes.
                p.drawText(QRectF(0, y, width(), lh), int(_align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, l);
                y += lh;
            };
            for (const QString &w : words) {
                const QString candidate = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
                // Fills lines greedily. With a width of 100, spaces of 5 and words of 60, 30 and
                // 40, the first two take 95 and the third would make 140, so it starts the next
                // line. A word wider than the label is not split: it gets a line of its own and
                // runs past the edge.
                if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width()) {
                    flush(line);
                    line = w;
                } else {
                    line = candidate;
                }
            }
            flush(line);
        }
        return;
    }
    // Reached only without wrapping, so wrapping wins when both are set.
    const QString shown = _elide ? QFontMetricsF(font).elidedText(_text, Qt::ElideRight, width()) : _text;
    p.drawText(QRectF(rect()), int(_align) | Qt::TextSingleLine, shown);
}

// -------------------------------------------------------------- TextButton

TextButton::TextButton(const QString &text, const TextStyle &style, Callback onTap, QWidget *parent)
    : Pressable(parent)
    , _text(text)
    , _style(style)
{
    setPressedScale(0.97);
    setRadius(14);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setText(const QString &text)
{
    _text = text;
    updateGeometry();
    refresh();
}

void TextButton::setStyle(const TextStyle &style)
{
    _style = style;
    updateGeometry();
    refresh();
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF fm(_style.font());
    // Padding of 12 at the sides and 8 above and below. The text is painted centred in the box, so
    // this spreads evenly around it.
    return {int(std::ceil(fm.horizontalAdvance(_text))) + 2 * 12,
            int(std::ceil(std::max(_style.lineHeight(), fm.height()))) + 2 * 8};
}

void TextButton::paintContent(QPainter &p, const QRectF &box)
{
    drawStyledText(p, box, _text, _style, Qt::AlignCenter | Qt::TextSingleLine);
}

// -------------------------------------------------------------- IconButton

IconButton::IconButton(Icon icon, qreal iconSize, QColor color, Callback onTap, QWidget *parent)
    : Pressable(parent)
    , _icon(icon)
    , _iconSize(iconSize)
    , _color(color)
{
    setPressedScale(0.97);
    setRadius(14);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setIcon(Icon icon)
{
    _icon = icon;
    // No new layout is needed, as the size hint depends on the icon's size and not on which icon
    // it is.
    refresh();
}

void IconButton::setColor(QColor color)
{
    _color = color;
    refresh();
}

QSize IconButton::sizeHint() const
{
    // The padding widens the area that can be pressed: a 24 icon gives a button of 46.
    const int side = int(std::ceil(_iconSize)) + 2 * 11;
    return {side, side};
}

void IconButton::paintContent(QPainter &p, const QRectF &box)
{
    const QRectF r(box.center().x() - _iconSize / 2, box.center().y() - _iconSize / 2, _iconSize, _iconSize);
    paintIcon(p, _icon, r, _color);
}

// ----------------------------------------------------------------- Spinner

Spinner::Spinner(int size, QColor color, qreal stroke, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _color(color)
    , _stroke(stroke)
    , _clock(new FrameClock(60, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The spinner needs no start or stop: the listener asks for a repaint on each tick, and
    // paintEvent() reads the position from the clock.
    _clock->addListener(this, [this] { update(); });
}

void Spinner::paint(QPainter &p, const QRectF &box, const QColor &color, qreal stroke, qreal t)
{
    // One turn every 1.4 s while the arc breathes between a quarter and
    // three quarters of the circle.
    const qreal turn = std::fmod(t / 1.4, 1.0);
    // Slightly shorter than the turn, so the arc's length and its place drift apart and the motion
    // does not look the same on each round.
    const qreal phase = std::fmod(t / 1.33, 1.0);
    // The cosine gives 90 degrees at phase 0, 270 at phase 0.5 and 90 again at the end, with no
    // jump in length where the phase wraps.
    const qreal sweep = 90 + 180 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const qreal start = -turn * 360.0 - phase * 120.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // drawArc() counts in sixteenths of a degree and anticlockwise, so the negative values make it
    // run clockwise; a sweep of 90 becomes -1440.
    p.drawArc(arc, int(start * 16), int(-sweep * 16));
    p.restore();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal d = std::min(width(), height());
    paint(p, QRectF((width() - d) / 2, (height() - d) / 2, d, d), _color, _stroke, _clock->value());
}

// ------------------------------------------------------------------- toast

namespace {

// Holds the latest toast without owning it. The pointer turns null by itself when the toast is
// deleted, be it by its timer or along with its window.
QPointer<QWidget> &toastSlot()
{
    static QPointer<QWidget> current;
    return current;
}

class _Toast : public QWidget {
public:
    _Toast(QWidget *window, const QString &message)
        : QWidget(window)
        , _message(message)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(message);
        // The toast is no part of a layout, so it has to watch the window to keep its place when
        // the size changes.
        window->installEventFilter(this);
        _fade.setDuration(200);
        _fade.setEasingCurve(settleCurve());
        connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _opacity = v.toReal();
            update();
        });
        _life.setSingleShot(true);
        _life.setInterval(4000);
        connect(&_life, &QTimer::timeout, this, [this] {
            // May interrupt a fade that is still running, so it leaves from the present opacity.
            // The deletion is connected only here, because the end of the fade-in sends the same
            // signal and would remove the toast at once.
            _fade.stop();
            _fade.setStartValue(_opacity);
            _fade.setEndValue(0.0);
            connect(&_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
            _fade.start();
        });
        // Comes before show(), so the toast does not appear first at a default place and size.
        _place();
        show();
        raise();
        // Skips only the fade-in; the fade-out after the timeout runs either way.
        if (Qv::calm(this)) {
            _opacity = 1.0;
        } else {
            _fade.setStartValue(0.0);
            _fade.setEndValue(1.0);
            _fade.start();
        }
        _life.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            _place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_opacity);
        // The widget is larger than the pill by 28 on each side to hold the shadow. The shadow
        // falls downwards, so the pill sits 6 higher, with 22 above and 34 below.
        const QRectF pill = QRectF(rect()).adjusted(_shade, _shade - 6, -_shade, -_shade - 6);
        const qreal r = pill.height() / 2;
        paintShadow(p, pill, r, Shadow{argb(0x99000000), 30, -4, QPointF(0, 10)});
        p.setPen(QPen(glassLine, 1));
        p.setBrush(toastBg);
        p.drawRoundedRect(pill, r, r);
        // Moves only the text, as the pill is already painted: it rises by 8 while fading in and
        // sinks again while fading out.
        p.translate(0, (1 - _opacity) * 8);
        // These margins are the 44 and 26 that _place() adds to the measured text.
        const QRectF text = pill.adjusted(22, 13, -22, -13);
        p.setFont(bodyStyle.font());
        p.setPen(ink);
        p.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, _message);
    }

private:
    void _place()
    {
        auto *w = parentWidget();
        const QFont font = bodyStyle.font();
        const QFontMetricsF fm(font);
        // Leaves 16 on each side of the window besides the pill's padding of 44: a window of 400
        // allows 324 of text, so a pill of 368.
        const qreal maxText = std::min<qreal>(520, w->width() - 32 - 44);
        const QRectF tr = fm.boundingRect(QRectF(0, 0, maxText, 1e6), Qt::AlignCenter | Qt::TextWordWrap, _message);
        const int pillW = int(std::ceil(std::min(tr.width(), maxText))) + 44;
        const int pillH = int(std::ceil(tr.height())) + 26;
        const int W = pillW + 2 * _shade;
        const int H = pillH + 2 * _shade;
        // The pill begins 28 - 6 = 22 below the widget's top, so its lower edge comes to exactly
        // 24 above the bottom of the window.
        setGeometry((w->width() - W) / 2, w->height() - 24 - pillH - _shade + 6, W, H);
    }

    static constexpr int _shade = 28;
    QString _message;
    qreal _opacity = 0;
    QVariantAnimation _fade;
    QTimer _life;
};

} // namespace

QWidget *toast(QWidget *context, const QString &message)
{
    // The old toast is hidden at once, as its deletion waits for the event loop and two would
    // otherwise overlap. This happens even when there is no context for a new one.
    if (QWidget *old = toastSlot()) {
        old->hide();
        old->deleteLater();
    }
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto *t = new _Toast(window, message);
    toastSlot() = t;
    // The window owns the toast, which also deletes itself after its time, so a caller that keeps
    // the result needs a guarded pointer.
    return t;
}

QWidget *currentToast()
{
    QWidget *t = toastSlot();
    // A replaced toast that waits for deletion is hidden, and so does not count as current.
    return t && t->isVisible() ? t : nullptr;
}

// ------------------------------------------------------------ splitCountry

std::pair<QString, QString> splitCountry(const QVariant &value)
{
    const QString fallbackFlag = QStringLiteral("🌐");
    const QString fallbackName = QStringLiteral("Сервер");
    // Missing, null and blank values, as well as the literal word "null", all end in the two
    // fallbacks.
    const QString text = (value.isValid() && !value.isNull()) ? value.toString().trimmed() : QString();
    if (text.isEmpty() || text == QLatin1String("null"))
        return {fallbackFlag, fallbackName};
    const qsizetype len = firstGraphemeLength(text);
    const QString first = text.left(len);
    // Decides by the whole code point, since the first unit of a flag is only half a surrogate
    // pair. A leading letter means there is no flag, so "Germany" stays whole beside the fallback.
    // Any other first character is split off as the flag, and if nothing follows it the fallback
    // name is used.
    const char32_t lead = first.toUcs4().value(0);
    if (QChar::isLetter(lead))
        return {fallbackFlag, text};
    const QString rest = text.mid(len).trimmed();
    return {first, rest.isEmpty() ? fallbackName : rest};
}

} // namespace qv
