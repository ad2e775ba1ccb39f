#include "ui/widgets/raster_scale.h"
#include "ui/widgets/raster_scale_kernel.h"

#include <cmath>

namespace qv::scaling {

namespace {

// The target pixels [first, last) along an axis whose centres fall inside
// the source [0, size) scaled by `scale` about `centre` and moved by `offset`.
std::pair<int, int> covered(int size, int targetSize, double centre, double scale, double offset)
{
    const double start = centre + offset - centre * scale, end = start + size * scale;
    return {std::max(0, int(std::ceil(start - 0.5))), std::min(targetSize, int(std::ceil(end - 0.5)))};
}

// The taps of target pixels [from, to) along such an axis.
std::vector<Tap> taps(int from, int to, int size, double centre, double scale, double offset)
{
    std::vector<Tap> out;
    out.reserve(size_t(std::max(0, to - from)));
    for (int d = from; d < to; ++d) {
        // The target pixel's centre in the source, as a position between
        // source pixel centres.
        const double u = centre + (d + 0.5 - centre - offset) / scale - 0.5;
        double at = std::floor(u);
        unsigned w = unsigned(std::lround((u - at) * 256));
        if (w == 256) {
            at += 1;
            w = 0;
        }
        // Past the edges the edge pixel stands alone.
        if (at < 0) {
            at = 0;
            w = 0;
        } else if (at >= size - 1) {
            at = size - 1;
            w = 0;
        }
        out.push_back({int(at), w});
    }
    return out;
}

} // namespace

std::optional<Job> plan(QImage &target, const QImage &source, QPointF centre, qreal scale, QPointF offset,
                        qreal opacity)
{
    if (source.format() != QImage::Format_ARGB32_Premultiplied ||
        (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32) ||
        source.isNull() || !(scale > 0))
        return std::nullopt;
    const auto fade = unsigned(std::lround(std::clamp<qreal>(opacity, 0, 1) * 256));
    const auto [left, right] = covered(source.width(), target.width(), centre.x(), scale, offset.x());
    const auto [top, bottom] = covered(source.height(), target.height(), centre.y(), scale, offset.y());
    if (fade == 0 || left >= right || top >= bottom)
        return std::nullopt;
    Job job;
    job.source = &source;
    job.target = &target;
    job.left = left;
    job.top = top;
    job.across = taps(left, right, source.width(), centre.x(), scale, offset.x());
    job.down = taps(top, bottom, source.height(), centre.y(), scale, offset.y());
    job.fade = fade;
    return job;
}

bool wideAvailable()
{
#if QV_RASTER_WIDE
    // Asked here, in code built for any processor of the family.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

void run(const Job &job)
{
    if (wideAvailable())
        runWide(job);
    else
        runNarrow(job);
}

void runNarrow(const Job &job)
{
    if (!job.across.empty() && !job.down.empty())
        Kernel<16>::rows(job);
}

#if !QV_RASTER_WIDE
void runWide(const Job &job)
{
    runNarrow(job);
}
#endif

} // namespace qv::scaling
