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
//   - then, awake again, the share of the backdrop and of the emoji;
//   - on the sign-in screen, animating with input every second;
//   - with --soak SECONDS, the resident set after 10 s on the sign-in
//     screen and again after SECONDS more with input every second.
//   - with --switch-only, only the switch to the sign-in screen.
// Every share is given with the part on helper threads (all threads but the
// main one) and the context switches a second of the whole process, beside
// the cost of one plain fill of the window. Set QT_SCALE_FACTOR=2 for the
// figures at twice the scale.
// Run a Release build, under a virtual display or offscreen:
//   xvfb-run -a build-release/bin/bench-startup
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench-startup
// The stand-in service may run on the build's backend origin; without it the
// start-up still completes (the state's loads fail quietly).

#include "app/application.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "bench_support.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "state/app_state.h"
#include "state/error_log.h"
#include "support/doubles.h"
#include "ui/root.h"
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
    qvbench::Usage usage;
    quint64 paints;
};

Window measure(int ms, bool poke)
{
    const quint64 paints0 = qv::QuorvelApp::paints();
    qvbench::UsageMeter meter;
    pump(ms, poke);
    return {meter.read(), qv::QuorvelApp::paints() - paints0};
}

void print(const char *what, const Window &w, int seconds)
{
    std::printf("%-34s %s, %llu paints in %d s, RSS %.1f MB (heap %.1f MB)\n", what,
                qvbench::describe(w.usage).constData(), static_cast<unsigned long long>(w.paints), seconds,
                double(qvbench::rssKb()) / 1024, double(qvbench::heapKb()) / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    int soakSeconds = 0;
    bool switchOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--soak" && i + 1 < argc)
            soakSeconds = QByteArray(argv[i + 1]).toInt();
        switchOnly = switchOnly || QByteArray(argv[i]) == "--switch-only";
    }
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
    const qreal dpr = window.devicePixelRatioF();
    const QSize device = window.size() * dpr;
    std::printf("window %dx%d at scale %.2f; one plain fill of it: %.3f ms\n", window.width(), window.height(), dpr,
                qvbench::fillNs(device) / 1e6);
    // With --switch-only straight on to the switch (for a profile of it).
    if (!switchOnly) {
        const Window animating = measure(10000, true);
        print("onboarding animating:", animating, 10);
        census.print("animating");
        // Ten seconds after the last input the clocks rest.
        pump(10500, false);
        census.counts.clear();
        const Window resting = measure(5000, false);
        print("onboarding at rest (after 10 s):", resting, 5);
        census.print("at rest");

        // Where the animating cost goes: the same page without the backdrop's
        // ticks, then without the emoji as well (the rings alone).
        for (auto *a : window.findChildren<qv::AuroraBackground *>())
            a->setTelevision(true);
        print("  without the backdrop's ticks:", measure(5000, true), 5);
        for (auto *e : window.findChildren<qv::QvEmoji *>())
            e->hide();
        print("  the rings alone:", measure(5000, true), 5);
    }

    // "Начать" leads to the sign-in screen, whose orbiting emblem animates
    // while the user chooses a way in.
    const quint64 switchPaints0 = qv::QuorvelApp::paints();
    qvbench::UsageMeter switchMeter;
    qv::spawn(state->finishOnboarding());
    wait.restart();
    while ((window.root()->currentKey() != qv::Root::kLogin || window.root()->switching()) && wait.elapsed() < 5000)
        pump(10, false); // sleeping between frames, as the app does
    const Window switching{switchMeter.read(), qv::QuorvelApp::paints() - switchPaints0};
    print("switch to sign-in (its ~600 ms):", switching, 1);
    if (window.root()->currentKey() != qv::Root::kLogin) {
        std::printf("the sign-in screen did not come\n");
        return 1;
    }
    if (switchOnly)
        return 0;
    pump(1500, true); // entrance over
    census.counts.clear();
    print("sign-in animating:", measure(10000, true), 10);
    census.print("sign-in");
    if (soakSeconds > 0) {
        // The resident set 10 s into the sign-in screen, and after a long
        // stay with someone moving the mouse every second.
        const qint64 early = qvbench::rssKb();
        std::printf("sign-in RSS after ~13 s:            %.1f MB\n", double(early) / 1024);
        for (int done = 0; done < soakSeconds; done += 30) {
            pump(std::min(30, soakSeconds - done) * 1000, true);
            std::printf("  after %4d s more: RSS %.1f MB\n", std::min(done + 30, soakSeconds),
                        double(qvbench::rssKb()) / 1024);
            std::fflush(stdout);
        }
        const qint64 late = qvbench::rssKb();
        std::printf("sign-in RSS after %d s more:       %.1f MB (%+.1f MB)\n", soakSeconds, double(late) / 1024,
                    double(late - early) / 1024);
    }
    return 0;
}
