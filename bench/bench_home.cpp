// bench-home: the shell's home tab as a signed-in user sees it, in the app's
// window at 1280×800 against the stand-in service (started here) with an
// engine double. Reports, each as a share of one core and in plain fills of
// the window per second:
//   - at rest (more than ten seconds after the last input): ticks and paints;
//   - the tunnel on (orb at 20 fps, backdrop at 12 fps), input going on;
//   - connecting (orb at 60 fps), with the part of the window the orb repaints;
//   - the window hidden while the tunnel is on: paints;
//   - the picker opened over a list of 50 countries: time to its first frame.
//
//   bench-home [SECONDS]     (seconds per measurement, default 5)

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "base/json.h"
#include "bench_support.h"
#include "state/app_state.h"
#include "support/doubles.h"
#include "support/fake_engine.h"
#include "ui/root.h"
#include "ui/screens/home/home_tab.h"
#include "ui/screens/servers/servers.h"
#include "ui/screens/shell/shell.h"
#include "ui/widgets/connect_orb.h"
#include "ui/widgets/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPaintEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Runs the home tab in a window against a local server process and an engine double, and prints
// processor use and paints for each state of the tunnel. The order of the setup matters: the
// server starts first because its address goes into the environment, the environment is filled
// before the app state is made, and a session token is saved before the window opens. Each
// measurement then runs the event loop for a fixed time while an application-wide event filter
// counts paint events. Last, the country picker is opened and timed up to its first paint.
struct Service {
    QTemporaryDir dir;
    QProcess process;
    QString origin;
    QNetworkAccessManager net;

    bool start()
    {
        process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-devserver"));
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"),
                              dir.filePath(QStringLiteral("state.json")), QStringLiteral("--reset")});
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        // The port is passed as 0, so the address is learned from the server's output. Up to 100
        // tries of at most 100 ms each give it about 10 seconds; lines without the prefix are
        // skipped.
        for (int i = 0; i < 100 && origin.isEmpty(); ++i) {
            process.waitForReadyRead(100);
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("http://"))
                origin = QString::fromUtf8(line);
        }
        return !origin.isEmpty();
    }
    ~Service()
    {
        // This runs before the members are destroyed, so the process is killed, and given up to
        // two seconds to end, before the temporary directory with its state file is removed.
        process.kill();
        process.waitForFinished(2000);
    }
    Json post(const QString &path, const QByteArray &body)
    {
        QNetworkRequest request(QUrl(origin + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = net.post(request, body);
        // A local event loop makes the request blocking for the caller, while the application's
        // other events are still handled.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        // With exceptions turned off, an answer that is not JSON gives a discarded value instead
        // of throwing.
        return Json::parse(answer.toStdString(), nullptr, false);
    }
};

void await(QCoro::Task<> task)
{
    // The flag is shared because the wait below gives up after 30 seconds: a task that ends later
    // still writes to memory that exists. An exception is swallowed, so a failed task ends the
    // wait just as a successful one does.
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
        *flag = true;
    }(std::move(task), done);
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop for the given time. With poke set, activity is reported every 500 ms, so the
// app counts as in use; without it, the app drifts into its resting state.
void wait(int ms, bool poke)
{
    QEventLoop loop;
    QTimer poker;
    if (poke) {
        QObject::connect(&poker, &QTimer::timeout, [] { AppActivity::instance().poke(); });
        poker.start(500);
    }
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Paints of the window's views, and the part of the window the orb repaints.
struct Paints : QObject {
    QWidget *orb = nullptr;
    int count = 0;
    QRect orbArea;
    // Installed on the application, this sees the events of all its widgets; returning false lets
    // each event go on to its receiver.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            // The event's rectangle is in the orb's own coordinates, so it is moved into the
            // window's before being united: with the orb at 400,200, a repaint at 10,10 counts as
            // 410,210.
            if (orb && watched == orb)
                orbArea |= static_cast<QPaintEvent *>(event)->rect().translated(orb->mapTo(orb->window(), QPoint()));
        }
        return false;
    }
};

// The last figure is processor time per second of wall time, divided by the cost of one fill. For
// example, 1 s of processor time over 5 s is 200 ms per second; with a 2 ms fill that makes 100
// fills per second.
void report(const char *what, const qvbench::Usage &u, int paints, double fillNs)
{
    const double seconds = u.wallNs / 1e9;
    std::printf("%-34s %s; %.1f paints/s; %.2f window fills/s\n", what, qvbench::describe(u).constData(),
                paints / seconds, (u.cpuNs / seconds) / fillNs);
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is read when QApplication is constructed, so it must be set before; a value
    // from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so a measurement never has zero
    // length.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Service service;
    if (!service.start()) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    QTemporaryDir support;
    EnvironmentOverride env;
    env->backendOrigin = service.origin;
    env->supportDirectory = support.path();
    env->services.preferences = std::make_shared<MemoryPreferences>();
    env->services.secureStorage = std::make_shared<MemorySecureStorage>();
    env->services.deviceChannel = std::make_shared<FakeDeviceChannel>(FakeDeviceChannel::Answer::False);
    env->services.urlLauncher = std::make_shared<RecordingUrlLauncher>();
    env->services.clipboard = std::make_shared<MemoryClipboard>();
    env->services.blePeripheral = std::make_shared<RecordingBlePeripheral>();
    // Each pass replaces both %1 markers with the index, which keeps the ids distinct, and %2 with
    // the ping: the last one is x43 with a ping of 40 + 3 * 43 = 169.
    for (int i = 0; i < 44; ++i)
        service.post(QStringLiteral("/dev/extra-country"),
                     QStringLiteral(R"({"entry":{"id":"x%1","country":"🇯🇵 Страна %1","ping":%2,"works":true}})")
                         .arg(i)
                         .arg(40 + 3 * i)
                         .toUtf8());

    auto engineOwned = std::make_unique<qvtest::FakeEngine>();
    // Taken before the move, which leaves engineOwned empty; it is needed later to change the
    // start delay.
    qvtest::FakeEngine *engine = engineOwned.get();
    auto *state = new AppState(std::move(engineOwned), &app);
    AppScope scope(*state);
    await(state->init());
    await(state->finishOnboarding());
    const Json token = service.post(QStringLiteral("/dev/session"), R"({"account":"demo"})")["token"];
    await(state->saveToken(Json{{"token", token}}));

    QuorvelApp window;
    window.resize(1280, 800);
    window.show();
    wait(1500, true);
    auto *shell = qobject_cast<Shell *>(window.root()->currentScreen());
    if (!shell) {
        std::fprintf(stderr, "the shell is not shown\n");
        return 1;
    }
    auto *home = qobject_cast<HomeTab *>(shell->tabView(0));
    // Scaled by the pixel ratio so that the reference fill covers as many real pixels as the
    // window: at a ratio of 2 that is 2560x1600.
    const double fillNs = qvbench::fillNs(QSize(1280, 800) * window.devicePixelRatioF());
    std::printf("home tab at 1280x800, %d s per measurement; one plain fill of the window: %.3f ms\n", seconds,
                fillNs / 1e6);

    Paints paints;
    paints.orb = home->orb();
    app.installEventFilter(&paints);
    // The counters are cleared and the meter is started just before the wait, so setup is left
    // out. orbArea keeps its value afterwards for the printout below.
    auto measure = [&](const char *what, bool poke) {
        paints.count = 0;
        paints.orbArea = QRect();
        qvbench::UsageMeter meter;
        wait(seconds * 1000, poke);
        report(what, meter.read(), paints.count, fillNs);
    };

    // At rest: the tunnel on, then no input for more than ten seconds.
    await(state->connect());
    // Eleven seconds without a poke pass the ten-second limit before measuring starts.
    wait(11000, false);
    measure("at rest, tunnel on", false);
    std::printf("%-34s orb clock running: %d\n", "", int(home->orb()->clock() && home->orb()->clock()->running()));

    measure("tunnel on, in use", true);

    // An hour's delay holds the engine in its starting phase for the whole measurement. The
    // reconnect is therefore spawned, not awaited, as it would not end in time.
    engine->startDelay = 3600s;
    spawn(state->reconnect());
    wait(300, true);
    measure("connecting, in use", true);
    const QRect orbSquare(home->orb()->mapTo(&window, QPoint()), home->orb()->size());
    std::printf("%-34s orb repaints %d,%d %dx%d of its square %d,%d %dx%d\n", "", paints.orbArea.x(),
                paints.orbArea.y(), paints.orbArea.width(), paints.orbArea.height(), orbSquare.x(), orbSquare.y(),
                orbSquare.width(), orbSquare.height());
    // The delay is cleared before the next connect, which would otherwise wait for the hour as
    // well.
    engine->startDelay = 0ms;
    await(state->disconnect());
    await(state->connect());

    window.hide();
    wait(500, false);
    // Pokes go on while the window is hidden, so any drop in paints comes from hiding and not from
    // the app being at rest.
    measure("window hidden, tunnel on", true);
    window.show();
    wait(1000, true);

    // The picker over 50 countries: from the call to its panel's first paint.
    await(state->loadPublic());
    struct FirstPaint : QObject {
        QElapsedTimer *clock = nullptr;
        // A value of -1 means that no paint has been seen; later paints do not overwrite the first
        // time.
        qint64 at = -1;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && at < 0)
                at = clock->nsecsElapsed();
            return false;
        }
    } first;
    QElapsedTimer clock;
    first.clock = &clock;
    // Started before the picker is made, so the first-frame time includes the build time printed
    // beside it.
    clock.start();
    Modal *picker = showServers(home);
    picker->panel()->installEventFilter(&first);
    const qint64 built = clock.nsecsElapsed();
    // The limit on rounds ends the wait even if the panel is never painted.
    for (int i = 0; i < 200 && first.at < 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("picker with %d countries: built in %.1f ms, first frame after %.1f ms\n",
                int(state->countries().size()), built / 1e6, first.at / 1e6);
    return 0;
}
