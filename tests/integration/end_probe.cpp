// end-probe ORIGIN TOKEN INSTALL SUPPORT SIMCORE: the app reduced to what a
// request of the system to end meets. Signed in on the stand-in service
// with TOKEN, the real engine on the stand-in core programs, the desktop
// shell on a tray double, and the end requests wired as the app wires them.
// It switches the tunnel on, prints "on", runs until it is asked to end and
// prints "ended" once the event loop has ended.
#include "app/desktop_shell.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/end_requests.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/test_support.h"
#include "vpn/windows_engine.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    qv::EnvironmentOverride env;
    env->backendOrigin = args[1];
    env->supportDirectory = args[4];
    env->timings.syncPeriod = std::chrono::hours(1);
    env->services.preferences = std::make_shared<qv::MemoryPreferences>();
    env->services.secureStorage = std::make_shared<qv::MemorySecureStorage>();
    qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
    if (!qvtest::run(qv::TokenStore::write(args[2])).ok())
        return 3;

    auto engine = std::make_unique<qv::WindowsVpnEngine>(args[3], args[4]);
    engine->setNetshProgram(QDir(args[5]).filePath(QStringLiteral("netsh")));
    engine->setPowershellProgram(QDir(args[5]).filePath(QStringLiteral("powershell")));
    auto *state = new qv::AppState(std::move(engine), &app);
    if (!qvtest::run(state->init()).ok())
        return 3;
    auto *window = new QWidget;
    auto *shell = qv::DesktopShell::start(*state, window, std::make_unique<qv::FakeTrayIcon>(), &app);
    window->show();
    // As the app does it.
    qv::EndRequests endRequests;
    QObject::connect(&endRequests, &qv::EndRequests::requested, shell, &qv::DesktopShell::endNow);

    if (!qvtest::run(state->connect()).ok() || state->status() != qv::VpnStatus::on)
        return 4;
    say("on");
    const int code = shell->exec();
    say("ended");
    return code;
}
