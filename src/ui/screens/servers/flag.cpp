/*
 * Finds and draws the picture that stands for a country symbol. flagCode() turns a flag emoji into
 * a two-letter code, and hasFlagPicture() checks whether a file exists for it; without one,
 * symbolPicturePath() falls back to a globe or bolt picture. Size and painting use the same check,
 * so they agree on the shape. File checks are remembered by code and drawn pictures in
 * QPixmapCache by path and pixel size.
 */
#include "ui/screens/servers/flag.h"

#include "ui/theme.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

namespace qv {

namespace {

constexpr char32_t kRegionalA = 0x1F1E6;

QString &flagDirectoryOverride()
{
    static QString directory;
    return directory;
}

QString &symbolDirectoryOverride()
{
    static QString directory;
    return directory;
}

QHash<QString, bool> &knownFlags()
{
    static QHash<QString, bool> known;
    return known;
}

QString flagPath(const QString &code)
{
    return flagDirectory() + u'/' + code + QStringLiteral(".svg");
}

// The symbol without its presentation selectors ("⚡️" is "⚡").
QList<uint> bareCodePoints(const QString &symbol)
{
    QList<uint> cps = symbol.toUcs4();
    // U+FE0E and U+FE0F only choose text or emoji presentation. Left in, they would spoil the code
    // point counts that the callers test.
    cps.removeIf([](uint cp) { return cp == 0xFE0E || cp == 0xFE0F; });
    return cps;
}

// The picture at `path` drawn at `size` device pixels; a flag gets softly
// rounded corners and a faint edge.
QPixmap symbolPixmap(const QString &path, QSize size, bool flag)
{
    // The size is in device pixels, so screens with different scales get separate entries.
    const QString key = QStringLiteral("qvsymbol:%1:%2x%3").arg(path).arg(size.width()).arg(size.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF all(QPointF(0, 0), QSizeF(size));
        if (!flag) {
            QSvgRenderer(path).render(&p, all);
        } else {
            QPainterPath clip;
            // The radius is 12% of the height but at least one pixel: 18 gives 2.16.
            const qreal r = std::max(1.0, size.height() * 0.12);
            clip.addRoundedRect(all, r, r);
            p.setClipPath(clip);
            QSvgRenderer(path).render(&p, all);
            // Clipping ends first so that the edge line is not cut by the rounded clip it runs
            // along.
            p.setClipping(false);
            p.setPen(QPen(argb(0x33FFFFFF), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), r, r);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

QString flagDirectory()
{
    const QString &set = flagDirectoryOverride();
    return set.isEmpty() ? assetsDir() + QStringLiteral("/flags") : set;
}

void setFlagDirectory(const QString &directory)
{
    flagDirectoryOverride() = directory;
    // Remembered answers are keyed by code alone, so they would be wrong for a new directory.
    // Drawn pictures need no clearing, as their key holds the path.
    knownFlags().clear();
}

// Returns an empty string unless the symbol is exactly two regional indicators. U+1F1E9 U+1F1EA
// lie 3 and 4 past the first indicator, giving "de".
QString flagCode(const QString &symbol)
{
    const QList<uint> cps = bareCodePoints(symbol);
    if (cps.size() != 2)
        return {};
    QString code;
    for (const uint cp : cps) {
        if (cp < kRegionalA || cp > kRegionalA + 25)
            return {};
        code.append(QChar(char16_t(u'a' + (cp - kRegionalA))));
    }
    return code;
}

bool hasFlagPicture(const QString &code)
{
    QHash<QString, bool> &known = knownFlags();
    if (code.isEmpty())
        return false;
    const auto it = known.constFind(code);
    if (it != known.constEnd())
        return *it;
    const bool present = QFile::exists(flagPath(code));
    // A missing file is remembered too, so a flag added later is noticed only after
    // setFlagDirectory().
    known.insert(code, present);
    return present;
}

QString symbolDirectory()
{
    const QString &set = symbolDirectoryOverride();
    return set.isEmpty() ? assetsDir() + QStringLiteral("/symbols") : set;
}

void setSymbolDirectory(const QString &directory)
{
    symbolDirectoryOverride() = directory;
}

QString symbolPicturePath(const QString &symbol)
{
    const QString code = flagCode(symbol);
    if (hasFlagPicture(code))
        return flagPath(code);
    const QList<uint> cps = bareCodePoints(symbol);
    // Zero stands for "not a single code point". A flag emoji without a file has two, so it ends
    // up with the grid globe.
    const uint cp = cps.size() == 1 ? cps.front() : 0;
    QString name = QStringLiteral("globe-grid");
    if (cp == 0x1F30D || cp == 0x1F30E || cp == 0x1F30F)
        name = QStringLiteral("globe");
    else if (cp == 0x26A1)
        name = QStringLiteral("bolt");
    return symbolDirectory() + u'/' + name + QStringLiteral(".svg");
}

QSizeF countrySymbolSize(const QString &symbol, qreal fontSize)
{
    if (hasFlagPicture(flagCode(symbol))) {
        // At font size 22 a flag is 18 high (18.04 rounded) and 24 wide, while any other symbol is
        // a 21 square (20.9 rounded).
        const qreal h = std::round(fontSize * 0.82);
        return {std::round(h * 4 / 3), h};
    }
    const qreal side = std::max(1.0, std::round(fontSize * 0.95));
    return {side, side};
}

void paintCountrySymbol(QPainter &p, const QRectF &box, const QString &symbol, qreal fontSize)
{
    const bool flag = hasFlagPicture(flagCode(symbol));
    const QSizeF s = countrySymbolSize(symbol, fontSize);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // At a pixel ratio of 2, a 24 × 18 flag is drawn as 48 × 36 pixels and then placed in a 24 ×
    // 18 target, which keeps it sharp. The minimum of 1 avoids an empty image at tiny sizes.
    const QSize px(std::max(1, int(std::lround(s.width() * dpr))), std::max(1, int(std::lround(s.height() * dpr))));
    const QRectF target(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
    p.drawPixmap(target, symbolPixmap(symbolPicturePath(symbol), px, flag), QRectF(0, 0, px.width(), px.height()));
}

} // namespace qv
