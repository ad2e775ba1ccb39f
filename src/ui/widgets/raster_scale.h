#pragma once

// Drawing a picture scaled, faded and composed over another one, by hand:
// the moving layers of a screen switch. Used by raster.cpp (scaleOver);
// not a public header.

#include <QImage>
#include <QPointF>
#include <optional>
#include <utility>
#include <vector>

namespace qv::scaling {

// Where one target pixel takes its sample along one axis: the source pixel
// before it and the weight (of 256) of the one after.
struct Tap {
    int at;
    unsigned w;
};

struct Job {
    const QImage *source = nullptr; // ARGB32_Premultiplied
    QImage *target = nullptr;       // ARGB32_Premultiplied or RGB32
    int left = 0, top = 0;          // the first target pixel covered
    std::vector<Tap> across, down;  // one tap a covered column, a covered row
    unsigned fade = 256;            // opacity, of 256
};

// The job that draws `source` over `target` scaled by `scale` about
// `centre`, moved by `offset` and faded to `opacity` (as scaleOver in
// raster.h); none when nothing would be drawn.
std::optional<Job> plan(QImage &target, const QImage &source, QPointF centre, qreal scale, QPointF offset,
                        qreal opacity);

// Composes the job's source over its target: each target pixel the mix of
// four source pixels by its taps, faded, then source over. Takes the widest
// of the two below that the processor runs; both give the same pixels.
void run(const Job &job);

// With 128-bit vectors (any processor).
void runNarrow(const Job &job);

// Whether this build and this processor run the one below.
bool wideAvailable();

// With 256-bit vectors (raster_scale_wide.cpp, built for them): only where
// wideAvailable().
void runWide(const Job &job);

} // namespace qv::scaling
