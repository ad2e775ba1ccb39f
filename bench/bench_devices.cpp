// bench-devices: the subscription tab of an account with very many devices.
//   - BM_DevicesFirstShow: the tab made and shown in a 1280×800 window until
//     it is laid out and painted once (the whole stall of opening the tab);
//   - BM_DevicesSyncChangesOne: an account answer in which one device's label
//     changed, from the request to the tab painted again ("ui_ms": the time
//     the tab's own handling of the notification takes, the rest is the
//     request and reading the answer);
// with "maxrss_mb", the peak resident memory of the process, and "rows", the
// device rows that exist as widgets. The peak is the process's: run one size
// per process to read it, e.g.
//   ninja -C build-release bench-devices
//   QT_QPA_PLATFORM=offscreen build-release/bin/bench-devices --benchmark_filter='/10000$'

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "base/json.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/doubles.h"
#include "support/fake_engine.h"
#include "support/raw_http_server.h"
#include "ui/root.h"
#include "ui/screens/account/devices_section.h"
#include "ui/screens/account/subscription_tab.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace qv;

namespace {

// An account with `count` devices behind a small server on this thread; the
// label of the first device changes with `revision`.
struct Account {
    qvtest::RawHttpServer server;
    int count = 0;
    int revision = 0;

    QByteArray me() const
    {
        Json devices = Json::array();
        for (int i = 0; i < count; ++i) {
            const std::string label =
                i == 0 ? "Ноутбук, правка " + std::to_string(revision) : "Телефон номер " + std::to_string(i);
            devices.push_back({{"id", "d-" + std::to_string(i)}, {"label", label}, {"added_at", "2026-01-01"}});
        }
        Json me = {{"ok", true},
                   {"account", {{"name", "Алексей"}, {"kind", "telegram"}, {"title", "@alexey_q"}}},
                   {"subscription",
                    {{"active", true},
                     {"days_left", 17},
                     {"devices", count},
                     {"connected_devices", devices},
                     {"personal_link", "https://quorvel.app/sub/abc"}}}};
        return QByteArray::fromStdString(me.dump());
    }

    explicit Account(int n)
        : count(n)
    {
        server.setHandler([this](const qvtest::RawHttpServer::Request &r) {
            const QByteArray path = r.target.split('?').first();
            if (path.endsWith("/me"))
                return qvtest::RawHttpServer::Response{200, me()};
            if (path.endsWith("/config"))
                return qvtest::RawHttpServer::Response{
                    200,
                    R"({"ok":true,"tariffs":[{"code":"1m","name":"1 месяц","price":199,"device_price":50,"days":30},)"
                    R"({"code":"3m","name":"3 месяца","price":499,"device_price":120,"days":90}],)"
                    R"("devices":{"base":2,"max":10,"month_price":50},"crypto_enabled":true})"};
            return qvtest::RawHttpServer::Response{200, R"({"ok":true})"};
        });
    }
};

// Runs the event loop until `task` has ended.
void await(QCoro::Task<> task)
{
    bool done = false;
    spawn([](QCoro::Task<> t, bool *d) -> QCoro::Task<> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), &done));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A signed-in app with the environment of a test run.
struct App {
    EnvironmentOverride env;
    QTemporaryDir support;
    Account account;
    std::unique_ptr<AppState> state;

    explicit App(int devices)
        : account(devices)
    {
        env->backendOrigin = account.server.origin();
        env->supportDirectory = support.path();
        env->reducedMotion = true;
        env->timings.syncPeriod = std::chrono::hours(1);
        env->services.preferences = std::make_shared<MemoryPreferences>();
        env->services.secureStorage = std::make_shared<MemorySecureStorage>();
        env->services.deviceChannel = std::make_shared<FakeDeviceChannel>(FakeDeviceChannel::Answer::False);
        env->services.urlLauncher = std::make_shared<RecordingUrlLauncher>();
        env->services.clipboard = std::make_shared<MemoryClipboard>();
        AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Resumed);
        await(TokenStore::write(QStringLiteral("bench-token")));
        state = std::make_unique<AppState>(std::make_unique<qvtest::FakeEngine>());
        await(state->init());
        while (!state->publicConfig())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// The tab in a window, shown, laid out and painted once.
struct Window {
    QWidget window;
    SubscriptionTab *tab;
    QImage target{1280, 800, QImage::Format_ARGB32_Premultiplied};

    explicit Window(AppState &state)
    {
        AppScope::attach(&window, state);
        window.resize(1280, 800);
        tab = new SubscriptionTab(&window);
        tab->resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        paint();
    }
    void paint()
    {
        target.fill(bg);
        window.render(&target);
    }
};

double maxRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_DevicesFirstShow(benchmark::State &st)
{
    App app(int(st.range(0)));
    int rows = 0;
    for (auto _ : st) {
        auto window = std::make_unique<Window>(*app.state);
        rows = int(window->tab->devicesSection()->rows().size());
        st.PauseTiming();
        window.reset();
        QCoreApplication::processEvents(); // rows left for deleteLater
        st.ResumeTiming();
    }
    st.counters["rows"] = rows;
    st.counters["maxrss_mb"] = maxRssMb();
}
BENCHMARK(BM_DevicesFirstShow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_DevicesSyncChangesOne(benchmark::State &st)
{
    App app(int(st.range(0)));
    // The tab's handling of a notification: from before its own handlers to
    // after them (slots run in the order they were connected).
    QElapsedTimer clock;
    qint64 uiNs = 0;
    QObject::connect(app.state.get(), &AppState::changed, [&clock] { clock.start(); });
    Window window(*app.state);
    QObject::connect(app.state.get(), &AppState::changed, [&clock, &uiNs] { uiNs += clock.nsecsElapsed(); });
    for (auto _ : st) {
        ++app.account.revision;
        await(app.state->sync());
        QCoreApplication::processEvents();
        window.paint();
    }
    st.counters["ui_ms"] = benchmark::Counter(double(uiNs) / 1e6, benchmark::Counter::kAvgIterations);
    st.counters["rows"] = int(window.tab->devicesSection()->rows().size());
    st.counters["maxrss_mb"] = maxRssMb();
}
BENCHMARK(BM_DevicesSyncChangesOne)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadFonts();
    buildTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
