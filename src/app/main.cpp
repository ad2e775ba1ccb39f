#include "app/application.h"
#include "app/desktop_shell.h"
#include "app/single_instance.h"
#include "app/text_rendering.h"
#include "app/view_report.h"
#include "app/window_place.h"
#include "base/async.h"
#include "platform/end_requests.h"
#include "state/app_state.h"
#include "state/error_log.h"
#include "ui/root.h"
#include "ui/theme.h"
#include "vpn/windows_engine.h"

#include <QIcon>
#include <QPixmapCache>
#include <cstdio>
#include <cstdlib>

namespace {

// A desktop program needs a display; say what to do instead of letting the
// toolkit abort with its own message.
bool haveDisplay()
{
#if defined(Q_OS_LINUX)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
#else
    return true;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    if (!haveDisplay()) {
        // The program's own path, wherever it was built (run-app.sh builds into build-app/bin).
        const char *self = argc > 0 && argv[0] && *argv[0] ? argv[0] : "quorvel";
        std::fprintf(stderr,
                     "quorvel: no display found (DISPLAY and WAYLAND_DISPLAY are empty).\n"
                     "Run it in a desktop session, or under a virtual display:\n"
                     "  xvfb-run -a %s\n"
                     "with the stand-in service, from the source folder: xvfb-run -a ./scripts/run-app.sh\n"
                     "or without any window system: QT_QPA_PLATFORM=offscreen %s\n",
                     self, self);
        return 2;
    }

    // Before the application object: it loads the platform with its options.
    qv::useDirectWriteText();
    qv::QvApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));

    // One running copy per user: a second launch brings the first window
    // forward and ends here.
    qv::SingleInstance instance;
    if (!instance.claim())
        return 0;

    // The logo mark on every window, the taskbar and the window switcher.
    QApplication::setWindowIcon(QIcon(qv::assetsDir() + QStringLiteral("/logo-mark.png")));

    // Uncaught errors of event handlers and of started tasks are logged from here on.
    qv::ErrorLog::install();

    // Decoded images kept at most: 32 MiB (the limit is in KiB). Qt's cache
    // counts bytes only; the app keeps far fewer than 100 pictures in it.
    QPixmapCache::setCacheLimit(32 * 1024);

    // The one state of the process, handed to every view by its scope. Both
    // live until the process ends.
    auto *state = new qv::AppState(std::make_unique<qv::WindowsVpnEngine>(), &app);
    qv::AppScope scope(*state);
    qv::spawn(state->init());

    // The desktop shell (tray icon, close to tray) takes the window over: it
    // is made hidden, handed to the shell, and shown.
    auto *window = new qv::QuorvelApp;
    // Fitted to the screen on the first start, then where the user left it.
    auto *placement = new qv::WindowPlacement(window);
    auto *shell = qv::DesktopShell::start(*state, window, nullptr, &app);
    QObject::connect(&instance, &qv::SingleInstance::activationRequested, shell, &qv::DesktopShell::bringForward);
    // A termination signal or the session's end takes the tunnel down first.
    qv::EndRequests endRequests;
    QObject::connect(&endRequests, &qv::EndRequests::requested, shell, &qv::DesktopShell::endNow);
    // Only the tests of the real executable ask for this.
    if (const QString report = qv::ViewReport::pathFromArguments(QCoreApplication::arguments()); !report.isEmpty())
        new qv::ViewReport(window, report, &app);
    placement->show();

    // Until the app ends: by the tray's quit, or by the close button where
    // there is no tray. Either way the tunnel goes down through disconnect
    // before the window goes.
    return shell->exec();
}
