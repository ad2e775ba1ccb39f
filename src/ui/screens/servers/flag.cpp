#include "ui/screens/servers/flag.h"

#include "ui/theme.h"

#include <QFile>
#include <QFontMetricsF>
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

QHash<QString, bool> &knownFlags()
{
    static QHash<QString, bool> known;
    return known;
}

QString flagPath(const QString &code)
{
    return flagDirectory() + u'/' + code + QStringLiteral(".svg");
}

// The flag drawn at `size` device pixels with softly rounded corners.
QPixmap flagPixmap(const QString &code, QSize size)
{
    const QString key = QStringLiteral("qvflag:%1:%2x%3").arg(code).arg(size.width()).arg(size.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        const qreal r = std::max(1.0, size.height() * 0.12);
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), r, r);
        p.setClipPath(clip);
        QSvgRenderer(flagPath(code)).render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        p.setClipping(false);
        p.setPen(QPen(argb(0x33FFFFFF), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), r, r);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QFont symbolFont(qreal fontSize)
{
    QFont f = bodyStyle.font();
    f.setPixelSize(std::max(1, int(std::lround(fontSize))));
    return f;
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
    knownFlags().clear();
}

QString flagCode(const QString &symbol)
{
    const QList<uint> cps = symbol.toUcs4();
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
    known.insert(code, present);
    return present;
}

QSizeF countrySymbolSize(const QString &symbol, qreal fontSize)
{
    if (hasFlagPicture(flagCode(symbol))) {
        const qreal h = std::round(fontSize * 0.82);
        return {std::round(h * 4 / 3), h};
    }
    const QFontMetricsF fm(symbolFont(fontSize));
    return {fm.horizontalAdvance(symbol), fm.height()};
}

void paintCountrySymbol(QPainter &p, const QRectF &box, const QString &symbol, qreal fontSize)
{
    const QString code = flagCode(symbol);
    if (hasFlagPicture(code)) {
        const QSizeF s = countrySymbolSize(symbol, fontSize);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QSize px(int(std::lround(s.width() * dpr)), int(std::lround(s.height() * dpr)));
        const QRectF target(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
        p.drawPixmap(target, flagPixmap(code, px), QRectF(0, 0, px.width(), px.height()));
        return;
    }
    p.save();
    p.setFont(symbolFont(fontSize));
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, symbol);
    p.restore();
}

} // namespace qv
