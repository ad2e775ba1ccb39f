#pragma once

// Shared by the gallery's pages: letting animations run, and writing a PNG.

#include "base/frame_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <cstdio>

namespace qvgallery {

// Runs the event loop for `ms`; with `keepAwake`, as if someone were looking
// (the animations do not rest).
inline void pumpFor(int ms, bool keepAwake = false)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (keepAwake)
            qv::AppActivity::instance().poke();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Writes `dir/name.png` and prints its path.
inline void saveImage(const QImage &img, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    img.save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace qvgallery
