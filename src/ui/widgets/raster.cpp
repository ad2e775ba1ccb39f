#include "ui/widgets/raster.h"

#include <algorithm>
#include <cmath>

namespace qv {

void strokeCircleBehind(QImage &image, QPointF centre, qreal radius, qreal width, const QColor &colour)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied || radius <= 0 || width <= 0 || colour.alpha() == 0)
        return;
    const qreal half = width / 2;
    // A pixel is touched when its centre lies within half a pixel of the band.
    const qreal outer = radius + half + 0.5;
    const qreal inner = std::max<qreal>(0, radius - half - 0.5);
    const int top = std::max(0, int(std::floor(centre.y() - outer)));
    const int bottom = std::min(image.height() - 1, int(std::ceil(centre.y() + outer)));
    const QRgb rgba = colour.rgba();
    const double sa = qAlpha(rgba) / 255.0;
    const double sr = qRed(rgba) * sa, sg = qGreen(rgba) * sa, sb = qBlue(rgba) * sa, sA = 255.0 * sa;

    const auto touch = [&](QRgb *row, int x, double dy) {
        const double dx = x + 0.5 - centre.x();
        const double d = std::sqrt(dx * dx + dy * dy);
        double cover = std::min(d - (radius - half), (radius + half) - d) + 0.5;
        cover = std::clamp(cover, 0.0, std::min<double>(1.0, width));
        if (cover <= 0)
            return;
        // Destination over: the new colour shows where the image is clear.
        const QRgb dst = row[x];
        const double k = cover * (255 - qAlpha(dst)) / 255.0;
        if (k <= 0)
            return;
        row[x] = qRgba(qRed(dst) + int(sr * k + 0.5), qGreen(dst) + int(sg * k + 0.5), qBlue(dst) + int(sb * k + 0.5),
                       qAlpha(dst) + int(sA * k + 0.5));
    };

    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double dy = y + 0.5 - centre.y();
        if (std::abs(dy) > outer)
            continue;
        const double reachOut = std::sqrt(outer * outer - dy * dy);
        const double reachIn = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0.0;
        const int leftFrom = std::max(0, int(std::floor(centre.x() - reachOut)));
        const int leftTo = std::min(image.width() - 1, int(std::ceil(centre.x() - reachIn)));
        const int rightFrom = std::max(leftTo + 1, int(std::floor(centre.x() + reachIn)));
        const int rightTo = std::min(image.width() - 1, int(std::ceil(centre.x() + reachOut)));
        for (int x = leftFrom; x <= leftTo; ++x)
            touch(row, x, dy);
        for (int x = rightFrom; x <= rightTo; ++x)
            touch(row, x, dy);
    }
}

} // namespace qv
