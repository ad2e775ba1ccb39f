#pragma once

// Shared by the paint benchmarks: the process's processor time and the floor
// they are measured against, one plain fill of the same size.

#include "platform/memory.h"
#include "ui/theme.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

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
    double best = 1e18;
    {
        QImage target(size, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&target);
        for (int round = 0; round < 5; ++round) {
            const double start = cpuNs();
            constexpr int n = 40;
            for (int i = 0; i < n; ++i)
                p.fillRect(QRect(QPoint(0, 0), size), i % 2 ? qv::bg : qv::sheetBg);
            best = std::min(best, (cpuNs() - start) / n);
        }
    }
    // The yardstick's window-sized picture is the benchmark's, not the app's:
    // the allocator gives its memory back before the app is measured.
    qv::releaseFreedMemory();
    return best;
}

// Context switches of the whole process so far, voluntary and not (every
// thread's, the finished ones' included).
inline double contextSwitches()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_nvcsw) + double(u.ru_nivcsw);
}

// Resident set of the process in kilobytes (VmRSS of /proc/self/status).
inline qint64 rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Heap in use in kilobytes (the allocator's own count, blocks it maps
// included): beside the resident set it tells the heap from the rest.
inline qint64 heapKb()
{
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return qint64((m.uordblks + m.hblkhd) / 1024);
#else
    return 0;
#endif
}

// Processor nanoseconds of this process's threads other than the main one
// (Qt's raster helpers, the Lottie renderer's threads, the platform's), from
// /proc/self/task/*/schedstat. Threads that ended are not counted: read it
// before and after a window in which the pool lives.
inline double helperNs()
{
    const QString main = QString::number(getpid());
    double sum = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tasks) {
        if (tid == main)
            continue;
        QFile f(QStringLiteral("/proc/self/task/") + tid + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            sum += f.readAll().split(' ').value(0).toDouble();
    }
    return sum;
}

// Processor share, helper-thread share and context switches of a span.
struct Usage {
    double wallNs = 0, cpuNs = 0, helperNs = 0, switches = 0;
};

class UsageMeter {
public:
    UsageMeter() { restart(); }
    void restart()
    {
        clock_gettime(CLOCK_MONOTONIC, &_wall);
        _cpu = cpuNs();
        _helper = helperNs();
        _switches = contextSwitches();
    }
    Usage read() const
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        Usage u;
        u.wallNs = double(now.tv_sec - _wall.tv_sec) * 1e9 + double(now.tv_nsec - _wall.tv_nsec);
        u.cpuNs = cpuNs() - _cpu;
        u.helperNs = std::max(0.0, helperNs() - _helper);
        u.switches = contextSwitches() - _switches;
        return u;
    }

private:
    timespec _wall{};
    double _cpu = 0, _helper = 0, _switches = 0;
};

// "12.3 % of one core (helpers 4.5 %), 678 switches/s"
inline QByteArray describe(const Usage &u)
{
    const double s = u.wallNs / 1e9;
    return QByteArray::number(100 * u.cpuNs / u.wallNs, 'f', 2) + " % of one core (helper threads " +
           QByteArray::number(100 * u.helperNs / u.wallNs, 'f', 2) + " %), " +
           QByteArray::number(s > 0 ? u.switches / s : 0, 'f', 0) + " context switches/s";
}

} // namespace qvbench
