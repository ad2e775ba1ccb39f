// bench-startup: the app's start-up time and its processor use at rest.
//
// Runs the program's own entry sequence in this process (fresh preferences
// and keychain in memory, so the onboarding page follows the splash) and
// reports:
//   - the time from process start (the kernel's start time of this process)
//     to the first painted frame of the splash;
//   - processor time per wall second (% of one core) on the onboarding page
//     at 1280 × 800 while its animations run, with input every second;
//   - the same, and the number of paints, from 10 s after the last input;
//   - then, awake again, the share of the backdrop and of the emoji.
// Run a Release build, under a virtual display or offscreen:
//   xvfb-run -a build-release/bin/bench-startup
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench-startup
// The stand-in service may run on the build's backend origin; without it the
// start-up still completes (the state's loads fail quietly).

#include "app/application.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "state/app_state.h"
#include "state/error_log.h"
#include "support/doubles.h"
#include "ui/root.h"
#include "ui/screens/login/login_screen.h"
#include "ui/screens/start.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/emoji.h"
#include "vpn/windows_engine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QPixmapCache>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Fields 14, 15 (user and system time) and 22 (start time) of
// /proc/self/stat, in clock ticks.
struct ProcStat {
    qint64 utime = 0, stime = 0, start = 0;
};

ProcStat procStat()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    ProcStat s;
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QByteArray line = f.readAll();
    // The command name may hold spaces; fields are counted after its ')'.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // rest[0] is field 3.
    s.utime = rest.value(11).toLongLong();
    s.stime = rest.value(12).toLongLong();
    s.start = rest.value(19).toLongLong();
    return s;
}

// Processor time of the whole process (all threads), to the nanosecond.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Milliseconds since this process started (to the kernel's clock tick).
double msSinceProcessStart()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - double(procStat().start) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Runs the event loop for `ms` (sleeping while there is nothing to do),
// with a poke every second when `poke` is set, as a user moving the mouse.
void pump(int ms, bool poke)
{
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [] { qv::AppActivity::instance().poke(); });
    if (poke)
        input.start(1000);
    end.start(ms);
    loop.exec();
}

// Records the first paint that reaches the splash.
class FirstPaint : public QObject {
public:
    double atMs = -1;
    double afterMs = -1;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (atMs < 0 && event->type() == QEvent::Paint) {
            for (QObject *o = watched; o; o = o->parent())
                if (qobject_cast<qv::SplashScreen *>(o)) {
                    atMs = msSinceProcessStart();
                    QTimer::singleShot(0, this, [this] { afterMs = msSinceProcessStart(); });
                    break;
                }
        }
        return false;
    }
};

// Counts paint events by the painted view's class.
class PaintCensus : public QObject {
public:
    QMap<QByteArray, int> counts;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[QByteArray(watched->metaObject()->className()) + " " + watched->objectName().toUtf8()];
        return false;
    }
    void print(const char *title)
    {
        std::printf("  paints by view, %s:", title);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            std::printf(" %s=%d", it.key().constData(), it.value());
        std::printf("\n");
        counts.clear();
    }
};

struct Window {
    double cpuPercent;
    quint64 paints;
};

Window measure(int ms, bool poke)
{
    const double cpu0 = cpuSeconds();
    const quint64 paints0 = qv::QuorvelApp::paints();
    QElapsedTimer t;
    t.start();
    pump(ms, poke);
    const double wall = t.elapsed() / 1000.0;
    return {100.0 * (cpuSeconds() - cpu0) / wall, qv::QuorvelApp::paints() - paints0};
}

} // namespace

int main(int argc, char **argv)
{
    qv::QvApplication app(argc, argv);
    FirstPaint first;
    app.installEventFilter(&first);
    const double appMs = msSinceProcessStart();

    qv::EnvironmentOverride env;
    env->services.preferences = std::make_shared<qv::MemoryPreferences>();
    env->services.secureStorage = std::make_shared<qv::MemorySecureStorage>();
    qv::ErrorLog::install();
    QPixmapCache::setCacheLimit(32 * 1024);
    auto *state = new qv::AppState(std::make_unique<qv::WindowsVpnEngine>(), &app);
    qv::AppScope scope(*state);
    qv::spawn(state->init());
    qv::Root::setScreenFactory(qv::Root::kLogin, [](qv::AppState &s) -> QWidget * { return new qv::LoginScreen(s); });
    qv::QuorvelApp window;
    window.resize(1280, 800);
    window.show();

    QElapsedTimer wait;
    wait.start();
    while ((first.afterMs < 0 || window.root()->currentKey() != qv::Root::kOnboarding || window.root()->switching()) &&
           wait.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::printf("application object ready:          %7.1f ms after process start\n", appMs);
    std::printf("first splash paint (start .. end): %7.1f .. %.1f ms after process start\n", first.atMs, first.afterMs);
    if (window.root()->currentKey() != qv::Root::kOnboarding) {
        std::printf("the onboarding page did not come (screen \"%s\")\n", qPrintable(window.root()->currentKey()));
        return 1;
    }
    app.removeEventFilter(&first);

    pump(1000, true); // entrance over
    PaintCensus census;
    app.installEventFilter(&census);
    const Window animating = measure(10000, true);
    std::printf("onboarding animating, 1280x800:   %6.2f %% of one core, %llu paints in 10 s\n", animating.cpuPercent,
                static_cast<unsigned long long>(animating.paints));
    census.print("animating");
    // Ten seconds after the last input the clocks rest.
    pump(10500, false);
    census.counts.clear();
    const Window resting = measure(5000, false);
    std::printf("onboarding at rest (after 10 s):  %6.2f %% of one core, %llu paints in 5 s\n", resting.cpuPercent,
                static_cast<unsigned long long>(resting.paints));
    census.print("at rest");

    // Where the animating cost goes: the same page without the backdrop's
    // ticks, then without the emoji as well (the rings alone).
    for (auto *a : window.findChildren<qv::AuroraBackground *>())
        a->setTelevision(true);
    const Window noAurora = measure(5000, true);
    std::printf("  without the backdrop's ticks:   %6.2f %% of one core, %llu paints in 5 s\n", noAurora.cpuPercent,
                static_cast<unsigned long long>(noAurora.paints));
    for (auto *e : window.findChildren<qv::QvEmoji *>())
        e->hide();
    const Window ringsOnly = measure(5000, true);
    std::printf("  the rings alone:                %6.2f %% of one core, %llu paints in 5 s\n", ringsOnly.cpuPercent,
                static_cast<unsigned long long>(ringsOnly.paints));

    // "Начать" leads to the sign-in screen, whose orbiting emblem animates
    // while the user chooses a way in.
    qv::spawn(state->finishOnboarding());
    wait.restart();
    while ((window.root()->currentKey() != qv::Root::kLogin || window.root()->switching()) && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (window.root()->currentKey() != qv::Root::kLogin) {
        std::printf("the sign-in screen did not come\n");
        return 1;
    }
    pump(1500, true); // entrance over
    census.counts.clear();
    const Window signIn = measure(10000, true);
    std::printf("sign-in animating, 1280x800:      %6.2f %% of one core, %llu paints in 10 s\n", signIn.cpuPercent,
                static_cast<unsigned long long>(signIn.paints));
    census.print("sign-in");
    return 0;
}
