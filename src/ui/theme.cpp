/*
 * Turns the app's colours and text styles into Qt gradients, fonts, shadows and application-wide
 * settings. Most functions are independent helpers; buildTheme() sets the locale, style, palette,
 * font and translations on an existing QApplication. Font files are loaded separately by
 * loadFonts(). Shadows take the longest path: paintShadow() draws a rounded mask, blurs and
 * colours it, and keeps the picture in Qt's global pixmap cache, so repainting the same shadow is
 * usually a single scaled draw.
 */
#include "ui/theme.h"

#include "base/environment.h"

#include "ui/reduced_motion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QToolTip>
#include <QTranslator>
#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

// Scales the alpha the colour already has instead of replacing it: 0.5 at opacity 0.6 becomes 0.3.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

// Mixes the four channels separately, alpha included: from 0.2 to 0.6 at t = 0.25 gives 0.3.
// Callers keep t within 0..1, as it is not clamped.
QColor lerpColor(const QColor &a, const QColor &b, qreal t)
{
    const auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// ---------------------------------------------------------------- gradients

QLinearGradient brandGradient(const QRectF &r)
{
    // The end points are in the painter's coordinates, so the gradient has to be made for the very
    // box it fills.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, brand);
    g.setColorAt(1, brandViolet);
    return g;
}

QLinearGradient telegramGradient(const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, telegramBlue);
    g.setColorAt(1, telegramBlueDeep);
    return g;
}

QLinearGradient brandTextGradient(const QRectF &r)
{
    QLinearGradient g(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    g.setColorAt(0, argb(0xFF7AA2FF));
    g.setColorAt(0.5, argb(0xFFB27BFF));
    g.setColorAt(1, argb(0xFFFF7AC6));
    return g;
}

QLinearGradient logoTileGradient(const QRectF &r)
{
    QLinearGradient g(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    g.setColorAt(0, argb(0xFF0C1230));
    g.setColorAt(1, argb(0xFF070A1C));
    return g;
}

// -------------------------------------------------------------------- fonts

QFont TextStyle::font() const
{
    QFont f{QString::fromLatin1(family)};
    // Qt takes whole pixel sizes above zero: 13.5 becomes 14, and a size that rounds to 0 becomes
    // 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QString assetsDir()
{
    // Relative to the program and not to the working directory, so it needs an existing
    // application object.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
}

// Returns how many files Qt accepted. An empty argument means the assets' own folder; a missing
// folder lists no files and gives 0, and a file that cannot be loaded is passed over.
int loadFonts(const QString &directory)
{
    const QDir dir(directory.isEmpty() ? assetsDir() + QStringLiteral("/fonts") : directory);
    int loaded = 0;
    const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(dir.filePath(file)) >= 0)
            ++loaded;
    }
    QFont::insertSubstitution(QStringLiteral("JetBrainsMono"), QString::fromLatin1(monoFamily));
    return loaded;
}

// ------------------------------------------------------------------- motion

QEasingCurve settleCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Both control points have the height 1, so the curve starts fast, slows down and does not
    // overshoot: at about 34 % of the time it has covered 87.5 % of the way.
    curve.addCubicBezierSegment(QPointF(0.22, 1.0), QPointF(0.36, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// ------------------------------------------------------------------- shadow

namespace {

// The blur's standard deviation for a blur radius, as box shadows define it.
qreal sigmaFor(qreal blurRadius)
{
    // A radius of 50 gives 50 × 0.57735 + 0.5 = 29.37. Zero stays zero, without the added half, so
    // that paintShadow() can skip the blur.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// One horizontal pass of a box blur of radius r over rows of an 8-bit mask.
void boxBlurRows(std::vector<float> &src, std::vector<float> &dst, int w, int h, int r)
{
    // Keeps a running sum over 2r + 1 pixels, so the cost does not grow with r. Pixels outside the
    // row count as 0: with r = 1 the row 0, 3, 0 becomes 1, 1, 1. The two buffers must differ,
    // since a source pixel is still needed after its place in the output is written.
    const float scale = 1.0f / float(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const float *in = src.data() + size_t(y) * size_t(w);
        float *out = dst.data() + size_t(y) * size_t(w);
        float acc = 0;
        for (int x = -r; x <= r; ++x)
            acc += (x >= 0 && x < w) ? in[x] : 0.0f;
        for (int x = 0; x < w; ++x) {
            out[x] = acc * scale;
            const int add = x + r + 1;
            const int sub = x - r;
            acc += (add < w ? in[add] : 0.0f) - (sub >= 0 ? in[sub] : 0.0f);
        }
    }
}

// The result is h wide and w high, in a buffer of the same length. It lets the row blur work on
// columns.
void transpose(const std::vector<float> &src, std::vector<float> &dst, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst[size_t(x) * size_t(h) + size_t(y)] = src[size_t(y) * size_t(w) + size_t(x)];
}

// Gaussian blur approximated by three box blurs in each direction.
QImage blurMask(const QImage &mask, qreal sigma)
{
    const int w = mask.width();
    const int h = mask.height();
    std::vector<float> a(size_t(w) * size_t(h)), b(a.size());
    for (int y = 0; y < h; ++y) {
        // Copied row by row, because a QImage may pad its rows while the float buffer has none.
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y) * size_t(w) + size_t(x)] = float(line[x]);
    }
    // Box sizes whose three passes match the standard deviation.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    // A box needs an odd width to have a centre pixel, so the ideal width is rounded down to an
    // odd one and paired with the next odd one above.
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m =
        std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    int radii[3];
    // The first m passes use the smaller box, the others the larger. A deviation of 14.68 gives an
    // ideal width of 29.4, boxes of 29 and 31 and m = 2, so the radii are 14, 14 and 15.
    for (int i = 0; i < 3; ++i)
        radii[i] = ((i < m ? lower : upper) - 1) / 2;

    for (int r : radii) {
        boxBlurRows(a, b, w, h, r);
        a.swap(b);
    }
    // Turning the image makes its columns rows, hence w and h change places in the next passes.
    // The last transpose leaves the upright result in b, not in a.
    transpose(a, b, w, h);
    a.swap(b);
    for (int r : radii) {
        boxBlurRows(a, b, h, w, r);
        a.swap(b);
    }
    transpose(a, b, h, w);

    QImage out(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        uchar *line = out.scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = uchar(std::clamp(int(std::lround(b[size_t(y) * size_t(w) + size_t(x)])), 0, 255));
    }
    return out;
}

} // namespace

QMarginsF Shadow::extent() const
{
    const qreal reach = std::max<qreal>(0, spread + 3 * sigmaFor(blurRadius));
    return QMarginsF(std::max<qreal>(0, reach - offset.x()), std::max<qreal>(0, reach - offset.y()),
                     std::max<qreal>(0, reach + offset.x()), std::max<qreal>(0, reach + offset.y()));
}

void paintShadow(QPainter &painter, const QRectF &box, qreal radius, const Shadow &shadow)
{
    if (shadow.color.alpha() == 0 || box.isEmpty())
        return;
    const qreal sigma = sigmaFor(shadow.blurRadius);
    const QRectF shape = box.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    // A negative spread can use up a small box: with −12, nothing is left of one 24 pixels wide.
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    // The corners follow the spread but stay within half of the shorter side. A 50 pixel box with
    // radius 18 and spread −12 becomes 26 pixels with radius 6.
    const qreal shapeRadius =
        std::max<qreal>(0, std::min(radius + shadow.spread, std::min(shape.width(), shape.height()) / 2));
    const int pad = int(std::ceil(3 * sigma)) + 1;

    // The blurred image is smooth, so it is made at one pixel per logical pixel
    // (or coarser for large blurs) and scaled on drawing.
    const qreal res = sigma > 12 ? 0.5 : 1.0;
    const QSize shapeSize(int(std::ceil(shape.width())), int(std::ceil(shape.height())));
    // Names what the picture depends on. The offset is left out because it only moves the drawing,
    // so equal shadows at different offsets share one pixmap. A new property that changes the
    // picture must be added here, or a wrong one would be reused.
    const QString key = QStringLiteral("qv-shadow:%1x%2:%3:%4:%5:%6")
                            .arg(shapeSize.width())
                            .arg(shapeSize.height())
                            .arg(shapeRadius, 0, 'f', 1)
                            .arg(sigma, 0, 'f', 1)
                            .arg(shadow.color.rgba(), 8, 16)
                            .arg(res);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const QSize imageSize(int(std::ceil((shapeSize.width() + 2 * pad) * res)),
                              int(std::ceil((shapeSize.height() + 2 * pad) * res)));
        QImage mask(imageSize, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(res, res);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(pad, pad, shapeSize.width(), shapeSize.height()), shapeRadius, shapeRadius);
        }
        // The deviation is scaled like the mask: 29.37 at half resolution is 14.68 image pixels.
        const QImage blurred = sigma > 0 ? blurMask(mask, sigma * res) : mask;
        QImage coloured(imageSize, QImage::Format_ARGB32_Premultiplied);
        coloured.fill(Qt::transparent);
        {
            QPainter p(&coloured);
            p.drawImage(0, 0, blurred);
            // SourceIn keeps the blurred alpha and takes the colour from the fill, whose own alpha
            // is multiplied in.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(coloured.rect(), shadow.color);
        }
        pixmap = QPixmap::fromImage(coloured);
        QPixmapCache::insert(key, pixmap);
    }
    // The padding around the shape is taken off again so that the shape lands in its place, moved
    // by the offset. The size is in logical pixels, so a picture made at half resolution is drawn
    // at twice its size.
    const QRectF target(shape.left() + shadow.offset.x() - pad, shape.top() + shadow.offset.y() - pad,
                        shapeSize.width() + 2 * pad, shapeSize.height() + 2 * pad);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

namespace Qv {

Shadow glow(QColor color, qreal alpha)
{
    // The spread of −12 makes the glow's shape narrower than its box and the offset moves it 18
    // pixels down, so it shows mostly below.
    return Shadow{withOpacity(color, alpha), 50, -12, QPointF(0, 18)};
}

namespace {
} // namespace

bool calm(const QWidget *)
{
    // A choice set in the environment wins either way: an explicit false keeps motion on even if
    // the system asks for less.
    if (const std::optional<bool> chosen = qv::environment().reducedMotion)
        return *chosen;
    return systemAsksReducedMotion();
}

} // namespace Qv

// --------------------------------------------------------------- app set-up

namespace {

void installQtTranslations(QApplication &app)
{
    const QStringList places = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    // installTranslator() does not take ownership, so the application is made the parent and the
    // translator lives as long as it is needed.
    auto *translator = new QTranslator(&app);
    for (const QString &dir : places) {
        // The first folder with a matching file wins. If neither has one, the translator is
        // deleted and Qt's own texts stay untranslated.
        if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                             dir)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}

} // namespace

void buildTheme(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Fusion takes its colours from the palette, which native styles follow only in part. If it
    // cannot be created, the current style stays.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    QPalette pal;
    const auto all = [&pal](QPalette::ColorRole role, const QColor &c) { pal.setColor(role, c); };
    all(QPalette::Window, bg);
    all(QPalette::WindowText, ink);
    all(QPalette::Base, sheetBg);
    all(QPalette::AlternateBase, toastBg);
    all(QPalette::Text, ink);
    all(QPalette::PlaceholderText, inkDim);
    all(QPalette::Button, sheetBg);
    all(QPalette::ButtonText, ink);
    all(QPalette::BrightText, white);
    all(QPalette::Highlight, textSelection);
    all(QPalette::HighlightedText, ink);
    all(QPalette::Link, sky);
    all(QPalette::LinkVisited, sky);
    all(QPalette::ToolTipBase, toastBg);
    all(QPalette::ToolTipText, ink);
    all(QPalette::Light, argb(0xFF1B2147));
    all(QPalette::Midlight, argb(0xFF141937));
    all(QPalette::Mid, argb(0xFF0F1430));
    all(QPalette::Dark, argb(0xFF060814));
    all(QPalette::Shadow, argb(0xFF000000));
    // Must come after the calls above: setting a colour without a group also sets it for disabled
    // widgets and would undo this dimming.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, inkDim);
    QApplication::setPalette(pal);
    // Tooltips keep a palette and a font of their own, so both are set separately from the
    // application's.
    QToolTip::setPalette(pal);

    QFont font = bodyStyle.font();
    QApplication::setFont(font);
    QToolTip::setFont(captionStyle.withColor(ink).font());

    installQtTranslations(app);
}

} // namespace qv
