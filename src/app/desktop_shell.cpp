#include "app/desktop_shell.h"

#include "base/async.h"
#include "state/app_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QEventLoop>
#include <stdexcept>

namespace qv {

namespace {

// Runs the event loop until `task` has ended, however it ends (a failure
// goes to the error log through spawn). For the way out after the
// application's own loop has returned.
void runToEnd(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    struct End {
        QEventLoop &loop;
        bool &done;
        ~End()
        {
            done = true;
            loop.quit();
        }
    };
    spawn([](QCoro::Task<> t, QEventLoop &l, bool &d) -> QCoro::Task<> {
        End end{l, d};
        co_await std::move(t);
    }(std::move(task), loop, done));
    if (!done)
        loop.exec();
}

} // namespace

DesktopShell *DesktopShell::start(AppState &state, QWidget *window, std::unique_ptr<TrayIcon> tray, QObject *parent)
{
    auto *shell = new DesktopShell(state, window, std::move(tray), parent);
    shell->_start();
    return shell;
}

DesktopShell::DesktopShell(AppState &state, QWidget *window, std::unique_ptr<TrayIcon> tray, QObject *parent)
    : QObject(parent)
    , _appState(state)
    , _window(window)
    , _tray(tray ? std::move(tray) : std::make_unique<SystemTrayIcon>())
{
}

DesktopShell::~DesktopShell()
{
    _setPreventClose(false);
    _destroyWindow();
}

void DesktopShell::_start()
{
    try {
        if (!_window)
            throw std::runtime_error("окна нет");
        if (!_tray->available())
            throw std::runtime_error("в системе нет области уведомлений");
        connect(_tray.get(), &TrayIcon::pressed, this, &DesktopShell::_onPressed);
        _pictures = TrayPictures::draw(_tray->pictureSizes());
        // Without a picture the icon would be invisible, and a window
        // closed to it could not be reached again.
        if (_pictures.missing())
            throw std::runtime_error("нет картинки для значка");
        _tray->setPicture(_pictures.of(VpnStatus::off));
        _trayShown = true;
        connect(&_appState, &AppState::changed, this, &DesktopShell::_refresh);
        _refresh();
        _window->installEventFilter(this);
        _setPreventClose(true);
    } catch (const std::exception &e) {
        qDebug().noquote() << kNoTray + QString::fromUtf8(e.what());
    }
}

void DesktopShell::_refresh()
{
    const VpnStatus status = _appState.status();
    const bool signedIn = _appState.loggedIn();
    if (_lastStatus == status && _lastSignedIn == signedIn)
        return;
    const bool statusChanged = _lastStatus != status;
    _lastStatus = status;
    _lastSignedIn = signedIn;
    const bool running = status == VpnStatus::on || status == VpnStatus::connecting;
    if (statusChanged) {
        _tray->setPicture(_pictures.of(status));
        _tray->setToolTip(running ? kTipOn : kTipOff);
    }
    QList<TrayMenuItem> items;
    items.append({kOpen, [this] { _showWindow(); }});
    // A tunnel that runs can always be switched off; one is switched on
    // only for a signed-in account.
    if (running)
        items.append({kTurnOff, [this] { spawn(_appState.disconnect()); }});
    else if (signedIn)
        items.append({kTurnOn, [this] { spawn(_appState.connect()); }});
    items.append({QString(), nullptr});
    items.append({kQuit, [this] { spawn(_quit()); }});
    _tray->setMenu(std::move(items));
}

void DesktopShell::_onPressed(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        _showWindow();
    else if (button == Qt::RightButton)
        _tray->popUpMenu();
}

void DesktopShell::_showWindow()
{
    bringForward();
}

void DesktopShell::bringForward()
{
    if (!_window)
        return;
    if (_window->isMinimized())
        _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    _window->show();
    _window->raise();
    _window->activateWindow();
}

QCoro::Task<> DesktopShell::_quit()
{
    if (_quitting)
        co_return;
    _quitting = true;
    // The tunnel goes down before anything else, so nothing is left behind
    // (routes, the adapter, the core) when the process ends. When that
    // fails the app stays (the failure goes to the error log), and the next
    // quit tries again.
    if (_appState.status() != VpnStatus::off) {
        std::exception_ptr failure;
        try {
            co_await guarded(this, _appState.disconnect());
        } catch (const OwnerGone &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            _quitting = false;
            std::rethrow_exception(failure);
        }
    }
    _destroyTray();
    _setPreventClose(false);
    _destroyWindow();
    emit quitDone();
    QCoreApplication::quit();
}

void DesktopShell::endNow()
{
    if (_ending)
        return;
    _ending = true;
    if (_appState.status() != VpnStatus::off)
        runToEnd(_appState.disconnect());
    QCoreApplication::quit();
}

int DesktopShell::exec()
{
    const int code = QCoreApplication::exec();
    finish();
    return code;
}

void DesktopShell::finish()
{
    if (_appState.status() != VpnStatus::off)
        runToEnd(_appState.disconnect());
    _destroyTray();
    _setPreventClose(false);
    _destroyWindow();
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Close && _preventClose) {
        event->ignore();
        _window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DesktopShell::_setPreventClose(bool on)
{
    if (on == _preventClose)
        return;
    _preventClose = on;
    // While the app lives in the tray, a hidden window does not end it.
    QApplication::setQuitOnLastWindowClosed(!on);
}

void DesktopShell::_destroyTray()
{
    if (!_trayShown)
        return;
    _trayShown = false;
    _tray->destroy();
}

void DesktopShell::_destroyWindow()
{
    if (!_window)
        return;
    _window->removeEventFilter(this);
    delete _window.data();
}

} // namespace qv
