#pragma once

// Shared by the paint benchmarks: the process's processor time and the floor
// they are measured against, one plain fill of the same size.

#include "ui/theme.h"

#include <QImage>
#include <QPainter>
#include <QSize>
#include <algorithm>
#include <ctime>

namespace qvbench {

// Processor time of the whole process, all threads (Qt's raster engine and
// rlottie spread large operations over helper threads of their own).
inline double cpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Processor nanoseconds of one plain fill of `size` into an image like a
// window's backing store (the best of a few rounds).
inline double fillNs(QSize size)
{
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    double best = 1e18;
    for (int round = 0; round < 5; ++round) {
        const double start = cpuNs();
        constexpr int n = 40;
        for (int i = 0; i < n; ++i)
            p.fillRect(QRect(QPoint(0, 0), size), i % 2 ? qv::bg : qv::sheetBg);
        best = std::min(best, (cpuNs() - start) / n);
    }
    return best;
}

} // namespace qvbench
