// The shell with the home tab in every state of the tunnel, each remedy, and
// the server picker, at the three layouts (bar 600×900, rail 1280×800,
// television 1920×1080). The app runs against the stand-in service (started
// here on a free port) with an engine double, so every state is reached the
// way the app reaches it.

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "base/json.h"
#include "state/app_state.h"
#include "support/doubles.h"
#include "support/fake_engine.h"
#include "ui/root.h"
#include "ui/screens/home/home_tab.h"
#include "ui/screens/servers/country_chip.h"
#include "ui/screens/shell/shell.h"
#include "ui/widgets/connect_orb.h"
#include "ui/widgets/dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>

#include "gallery_support.h"

using namespace qv;
using namespace std::chrono_literals;
using qvgallery::pumpFor;
using qvgallery::saveImage;

namespace {

// The stand-in service, for as long as the pages are drawn.
struct Service {
    // Holds the service's state file. The destructor stops the process before the members go, so
    // the directory is removed after its user has ended.
    QTemporaryDir dir;
    QProcess process;
    // Empty until start() has read the address, and every post() is built on it, so start() must
    // have succeeded first.
    QString origin;
    QNetworkAccessManager net;

    // Port 0 lets the system pick a free port, so the address is known only from what the process
    // prints. Returns false if the process does not start within 5 seconds or no address turns up.
    bool start()
    {
        process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-devserver"));
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"),
                              dir.filePath(QStringLiteral("state.json")), QStringLiteral("--reset")});
        process.start();
        if (!process.waitForStarted(5000))
            return false;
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
        process.kill();
        process.waitForFinished(2000);
    }
    // Waits for the answer in a nested event loop, so to the caller it is an ordinary call, though
    // timers and the app's own tasks go on running meanwhile. An answer that is not JSON gives a
    // discarded value instead of an exception.
    Json post(const QString &path, const QByteArray &body)
    {
        QNetworkRequest request(QUrl(origin + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = net.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return Json::parse(answer.toStdString(), nullptr, false);
    }
};

// Runs a task to its end on the event loop (at most 30 seconds).
void await(QCoro::Task<> task)
{
    // Shared with the coroutine because this function can give up after 30 seconds while the task
    // is still running. A plain local would then be written to after it was gone.
    auto done = std::make_shared<bool>(false);
    // The task and the flag are parameters, not captures: parameters live in the coroutine's
    // frame, while captures would die with this temporary lambda at its first suspension.
    [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        // A task that throws still sets the flag, so the wait ends at once. The caller is not
        // told, and the page shows whatever state the app is left in.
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

struct Layout {
    const char *name;
    QSize size;
};
// With the screen of a 1920×1080 display at 150 % (a 1280×720 window) and
// the smallest window there is (QuorvelApp's minimum size).
const Layout kLayouts[] = {{"bar", {600, 900}},
                           {"rail", {1280, 800}},
                           {"tv", {1920, 1080}},
                           {"1280x720", {1280, 720}},
                           {"360x480", {360, 480}}};

// One signed-in app on the shell.
struct App {
    // Members are destroyed from the bottom up: the window goes before the state it shows, and the
    // state before its support directory and the environment. Keep this order when adding a
    // member.
    EnvironmentOverride env;
    QTemporaryDir support;
    // Not owned: the state holds the engine, and this pointer lets the pages steer it for as long
    // as the state lives.
    qvtest::FakeEngine *engine = nullptr;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    Shell *shell = nullptr;

    App(Service &service, const char *account, QSize size)
    {
        // The environment is filled in before the AppState is built and started.
        env->backendOrigin = service.origin;
        env->supportDirectory = support.path();
        env->services.preferences = std::make_shared<MemoryPreferences>();
        env->services.secureStorage = std::make_shared<MemorySecureStorage>();
        env->services.deviceChannel = std::make_shared<FakeDeviceChannel>(FakeDeviceChannel::Answer::False);
        env->services.urlLauncher = std::make_shared<RecordingUrlLauncher>();
        env->services.clipboard = std::make_shared<MemoryClipboard>();
        env->services.blePeripheral = std::make_shared<RecordingBlePeripheral>();
        auto e = std::make_unique<qvtest::FakeEngine>();
        // Taken before the move below, which leaves e empty.
        engine = e.get();
        state = std::make_unique<AppState>(std::move(e));
        await(state->init());
        // Signs in by asking the service for a session, with a body such as {"account":"demo"}.
        // The account name is pasted in unescaped, so it must hold no quotes or backslashes.
        const Json token =
            service.post(QStringLiteral("/dev/session"), QByteArray(R"({"account":")") + account + "\"}")["token"];
        await(state->saveToken(Json{{"token", token}}));
        pumpFor(200);
        window = std::make_unique<QWidget>();
        // Tells Qt not to clear the window before painting. The shell fills it to the edges, since
        // the layout has no margins.
        window->setAttribute(Qt::WA_OpaquePaintEvent);
        // Must come before the Shell is built, as the Shell is given its parent window but not the
        // state.
        AppScope::attach(window.get(), *state);
        auto *l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        shell = new Shell(window.get());
        l->addWidget(shell);
        window->resize(size);
        window->show();
        pumpFor(300, true);
    }
    // The cast gives null for another kind of view, so the home tab has to stay at index 0 for the
    // picker page.
    HomeTab *home() const { return qobject_cast<HomeTab *>(shell->tabView(0)); }
    void save(const QString &out, const QString &name)
    {
        // Lets what setUp began play out, with the animations kept awake, before the window is
        // grabbed.
        pumpFor(900, true);
        saveImage(window->grab().toImage(), out, name);
    }
};

} // namespace

// Writes nine pages at five layouts, 45 images. One service serves them all, while the app is
// built anew for each image.
void saveShellPages(const QString &out)
{
    Service service;
    if (!service.start()) {
        std::printf("shell pages: the stand-in service did not start\n");
        return;
    }
    auto page = [&](const char *account, const char *name, const std::function<void(App &)> &setUp) {
        for (const Layout &layout : kLayouts) {
            // Clears what the last page left on the service, such as a failing link mode or the
            // extra country. It comes before the App because the App opens its session there.
            service.post(QStringLiteral("/dev/reset"), "{}");
            App app(service, account, layout.size);
            setUp(app);
            app.save(out, QStringLiteral("shell-%1-%2").arg(QLatin1String(layout.name), QLatin1String(name)));
        }
    };

    page("demo", "off-hint", [](App &) {});
    page("demo", "connecting", [](App &app) {
        // Far longer than the 900 ms before the grab, so the app is still connecting then. The
        // connect is spawned because await() would hold the page for up to 30 seconds.
        app.engine->startDelay = 60s;
        spawn(app.state->connect());
    });
    page("demo", "on", [](App &app) { await(app.state->connect()); });
    page("demo", "stalled", [](App &app) {
        await(app.state->connect());
        // Traffic out and none back: the first stall reconnects, the second stays.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 3; ++i) {
                // Three samples 30 ms apart make one stall. The 200 ms after them give the app
                // time to react before the second round starts.
                app.engine->sample(0, 4000);
                pumpFor(30);
            }
            pumpFor(200);
        }
    });
    page("demo", "reconnecting", [](App &app) {
        await(app.state->connect());
        // Set after the first connect has finished, so only the restart for the new server is slow
        // and is caught under way.
        app.engine->startDelay = 60s;
        spawn(app.state->selectServer(QStringLiteral("de")));
    });
    page("demo", "remedy-retry", [&](App &app) {
        // Switched after sign-in, so only what the app asks for from here on meets the failure.
        service.post(QStringLiteral("/dev/link-mode"), R"({"mode":"500"})");
        await(app.state->connect());
    });
    page("nosub", "remedy-renew", [](App &app) { await(app.state->connect()); });
    page("demo", "remedy-country", [&](App &app) {
        // The order matters: the service gets the country, the app loads the list again, and only
        // then can "jp" be selected and tried.
        service.post(QStringLiteral("/dev/extra-country"),
                     R"({"entry":{"id":"jp","country":"🇯🇵 Япония","ping":90,"works":true}})");
        await(app.state->loadPublic());
        await(app.state->selectServer(QStringLiteral("jp")));
        await(app.state->connect());
    });
    page("demo", "picker", [](App &app) {
        // Spawned, so the wait after it gives the choice time to take effect before the chip is
        // activated. The picker then opens during the wait in save().
        spawn(app.state->selectServer(QStringLiteral("nl")));
        pumpFor(100);
        app.home()->chip()->activate();
    });
}
