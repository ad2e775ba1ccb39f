#pragma once

// The loops of a scaled draw (raster_scale.h), written once over vectors of
// Bytes bytes with the compiler's vector extensions. Each translation unit
// that includes this gets its own copy, built for its own instruction set
// (raster.cpp takes its source-over steps too). Every step has a plain
// counterpart with the same arithmetic, so the result does not depend on
// the vector width.

#include "ui/widgets/raster_scale.h"

#include <algorithm>
#include <cstring>

namespace qv::scaling {
namespace {

constexpr quint32 kLow = 0x00ff00ff; // red and blue; alpha and green after >> 8

// a × keep + b × take per channel, rounded to eight bits (keep + take ≤ 256).
inline quint32 mixPlain(quint32 a, quint32 b, quint32 keep, quint32 take)
{
    const quint32 rb = (((a & kLow) * keep + (b & kLow) * take + 0x00800080) >> 8) & kLow;
    const quint32 ag = (((a >> 8) & kLow) * keep + ((b >> 8) & kLow) * take + 0x00800080) & ~kLow;
    return rb | ag;
}

// x × k / 255 per channel, rounded as Qt's raster engine rounds it.
inline quint32 byteMulPlain(quint32 x, quint32 k)
{
    quint32 t = (x & kLow) * k;
    t = ((t + ((t >> 8) & kLow) + 0x00800080) >> 8) & kLow;
    quint32 u = ((x >> 8) & kLow) * k;
    u = (u + ((u >> 8) & kLow) + 0x00800080) & ~kLow;
    return t | u;
}

inline quint32 overPlain(quint32 src, quint32 dst)
{
    return src + byteMulPlain(dst, 255 - (src >> 24));
}

template <int Bytes> struct Kernel {
    typedef quint32 P __attribute__((vector_size(Bytes))); // pixels
    typedef quint16 H __attribute__((vector_size(Bytes))); // their 16-bit halves
    static constexpr int N = Bytes / 4;

    static P load(const quint32 *from)
    {
        P v;
        std::memcpy(&v, from, sizeof v);
        return v;
    }
    static void store(quint32 *to, P v) { std::memcpy(to, &v, sizeof v); }

    // mixPlain for N pixels; the weights are given per pixel, repeated in
    // both 16-bit halves.
    static P mix(P a, P b, P keep, P take)
    {
        const H rb = H(a & kLow) * H(keep) + H(b & kLow) * H(take) + 0x80;
        const H ag = H((a >> 8) & kLow) * H(keep) + H((b >> 8) & kLow) * H(take) + 0x80;
        return ((P(rb) >> 8) & kLow) | (P(ag) & ~kLow);
    }

    // overPlain for N pixels.
    static P over(P src, P dst)
    {
        P k = 255 - (src >> 24);
        k |= k << 16;
        H rb = H(dst & kLow) * H(k);
        rb = (rb + (rb >> 8) + 0x80) >> 8;
        H ag = H((dst >> 8) & kLow) * H(k);
        ag = (ag + (ag >> 8) + 0x80) >> 8;
        return src + ((P(rb) & kLow) | ((P(ag) & kLow) << 8));
    }

    static void rows(const Job &job)
    {
        const QImage &source = *job.source;
        QImage &target = *job.target;
        const int count = int(job.across.size());
        const int first = job.across.front().at;
        const int columns = std::min(source.width() - 1, job.across.back().at + 1) - first + 1;
        // Per target column: its first source column (from `first`) and the
        // two weights, repeated in both halves for the vector steps.
        std::vector<int> at(static_cast<size_t>(count));
        std::vector<quint32> keep(static_cast<size_t>(count)), take(static_cast<size_t>(count));
        for (int x = 0; x < count; ++x) {
            const quint32 w = job.across[size_t(x)].w;
            at[size_t(x)] = job.across[size_t(x)].at - first;
            take[size_t(x)] = w | (w << 16);
            keep[size_t(x)] = (256 - w) | ((256 - w) << 16);
        }
        // One source row mixed between its two rows and faded; room after
        // it so every vector step reads a whole vector.
        std::vector<quint32> mixed(size_t(columns) + N + 1, 0);
        for (int y = 0; y < int(job.down.size()); ++y) {
            const Tap &t = job.down[size_t(y)];
            const quint32 rowTake = (t.w * job.fade + 128) >> 8;
            const quint32 rowKeep = ((256 - t.w) * job.fade + 128) >> 8;
            const auto *above = reinterpret_cast<const quint32 *>(source.constScanLine(t.at)) + first;
            const auto *below =
                reinterpret_cast<const quint32 *>(source.constScanLine(std::min(t.at + 1, source.height() - 1))) +
                first;
            const P vKeep = P{} + (rowKeep | (rowKeep << 16)), vTake = P{} + (rowTake | (rowTake << 16));
            int c = 0;
            for (; c + N <= columns; c += N)
                store(mixed.data() + c, mix(load(above + c), load(below + c), vKeep, vTake));
            for (; c < columns; ++c)
                mixed[size_t(c)] = mixPlain(above[c], below[c], rowKeep, rowTake);
            mixed[size_t(columns)] = mixed[size_t(columns) - 1]; // weighs nothing

            auto *out = reinterpret_cast<quint32 *>(target.scanLine(job.top + y)) + job.left;
            int x = 0;
            for (; x + N <= count; x += N) {
                const int a0 = at[size_t(x)];
                P l, r;
                if (at[size_t(x) + N - 1] - a0 == N - 1) {
                    // The usual case near a scale of 1: neighbours side by side.
                    l = load(mixed.data() + a0);
                    r = load(mixed.data() + a0 + 1);
                } else {
                    quint32 ls[N], rs[N];
                    for (int i = 0; i < N; ++i) {
                        ls[i] = mixed[size_t(at[size_t(x + i)])];
                        rs[i] = mixed[size_t(at[size_t(x + i)]) + 1];
                    }
                    l = load(ls);
                    r = load(rs);
                }
                const P s = mix(l, r, load(keep.data() + x), load(take.data() + x));
                store(out + x, over(s, load(out + x)));
            }
            for (; x < count; ++x) {
                const quint32 w = job.across[size_t(x)].w;
                const int a = at[size_t(x)];
                out[x] = overPlain(mixPlain(mixed[size_t(a)], mixed[size_t(a) + 1], 256 - w, w), out[x]);
            }
        }
    }
};

} // namespace
} // namespace qv::scaling
