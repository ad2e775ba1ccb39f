#include "app/tray_pictures.h"

#include "ui/theme.h"

#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The frames of an .ico file, largest last.
QList<QImage> framesOf(const QString &file)
{
    QList<QImage> frames;
    QImageReader reader(file);
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage frame = reader.read();
        if (!frame.isNull() && frame.width() == frame.height())
            frames << frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    std::sort(frames.begin(), frames.end(), [](const QImage &a, const QImage &b) { return a.width() < b.width(); });
    return frames;
}

// `source` at `size` pixels: the frame of that size when there is one,
// otherwise the smallest larger one (or the largest) scaled smoothly.
QImage atSize(const QList<QImage> &frames, int size)
{
    for (const QImage &frame : frames) {
        if (frame.width() == size)
            return frame;
        if (frame.width() > size)
            return frame.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return frames.last().scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The dot in the lower right corner, with a clear gap around it so that it
// stands apart from the mark on any taskbar.
QImage withDot(QImage mark, const QColor &color)
{
    const int size = mark.width();
    const qreal d = std::max(6.0, std::round(size * 0.44));
    const qreal gap = std::max(1.0, std::round(size / 16.0));
    const QRectF dot(size - d, size - d, d, d);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    p.drawEllipse(dot.adjusted(-gap, -gap, gap, gap));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(color);
    p.drawEllipse(dot);
    return mark;
}

} // namespace

QColor TrayPictures::dotColor(VpnStatus status)
{
    switch (status) {
    case VpnStatus::connecting:
        return warnAmber;
    case VpnStatus::on:
        return okGreen;
    case VpnStatus::error:
        return badRed;
    case VpnStatus::off:
        break;
    }
    return {};
}

TrayPictures TrayPictures::draw(const QList<int> &sizes, const QString &assetsDirectory)
{
    const QString dir = assetsDirectory.isEmpty() ? assetsDir() : assetsDirectory;
    QList<QImage> mark = framesOf(dir + QStringLiteral("/logo-mark.png"));
    QList<QImage> off = framesOf(dir + QStringLiteral("/tray/tray.ico"));
    if (off.isEmpty())
        off = mark;
    TrayPictures pictures;
    if (mark.isEmpty())
        return pictures;
    for (const VpnStatus status : {VpnStatus::off, VpnStatus::connecting, VpnStatus::on, VpnStatus::error}) {
        QIcon &icon = pictures._pictures[index(status)];
        for (const int size : sizes) {
            const QImage picture =
                status == VpnStatus::off ? atSize(off, size) : withDot(atSize(mark, size), dotColor(status));
            icon.addPixmap(QPixmap::fromImage(picture));
        }
    }
    return pictures;
}

} // namespace qv
