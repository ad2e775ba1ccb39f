#pragma once

#include "app/tray_pictures.h"
#include "platform/tray_icon.h"
#include "state/vpn_status.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace qv {

class AppState;

// The app in the notification area. The tray icon shows the tunnel's state
// (picture and tooltip) and its menu opens the window, switches the VPN and
// quits; closing the window only hides it, the tunnel stays as it is. Where
// the desktop has no notification area, the window's close button closes it
// and ends the app as usual.
//
// Every way out of the app goes through the tunnel's `disconnect`: the
// tray's quit waits for it before the window goes, and `finish` (after the
// event loop has ended any other way) does the same.
class DesktopShell : public QObject {
    Q_OBJECT
public:
    // The shell of `window`, following `state`, on `tray` (null: the
    // system's). It takes over the window's deletion. Never throws: when the
    // tray cannot be set up, one debug line says why and the window keeps
    // its ordinary close button.
    static DesktopShell *start(AppState &state, QWidget *window, std::unique_ptr<TrayIcon> tray = nullptr,
                               QObject *parent = nullptr);
    ~DesktopShell() override;

    static inline const QString kOpen = QStringLiteral("Открыть Quorvel");
    static inline const QString kTurnOff = QStringLiteral("Выключить VPN");
    static inline const QString kTurnOn = QStringLiteral("Включить VPN");
    static inline const QString kQuit = QStringLiteral("Выйти (VPN выключится)");
    static inline const QString kTipOn = QStringLiteral("Quorvel — VPN включён");
    static inline const QString kTipOff = QStringLiteral("Quorvel — VPN выключен");
    static inline const QString kNoTray =
        QStringLiteral("DesktopShell: значок не создан, окно по крестику закрывается: ");

    AppState &appState() const { return _appState; }
    QWidget *window() const { return _window; }
    // The icon is in the notification area and the close button hides the
    // window (false where the desktop has no notification area).
    bool closesToTray() const { return _preventClose; }
    const TrayPictures &pictures() const { return _pictures; }

    // Brings the window to the front: shown (also from the tray or
    // minimised), raised and focused. A second launch of the app asks for it.
    void bringForward();

    // The system asks the app to end (a termination signal, the session's
    // end): the tunnel goes down through `disconnect`, waited for here, then
    // the event loop ends (and `exec` removes the icon and the window). A
    // request while one is being handled changes nothing.
    void endNow();

    // Runs the event loop until the app ends, then `finish`; returns the
    // loop's exit code.
    int exec();
    // After the event loop has ended: the tunnel goes down through
    // `disconnect` (waited for), then the icon and the window go.
    void finish();

signals:
    // The quit has torn the tunnel down, removed the icon and the window.
    void quitDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopShell(AppState &state, QWidget *window, std::unique_ptr<TrayIcon> tray, QObject *parent);
    void _start();
    void _refresh();
    void _showWindow();
    QCoro::Task<> _quit();
    void _onPressed(Qt::MouseButton button);
    void _setPreventClose(bool on);
    void _destroyTray();
    void _destroyWindow();

    AppState &_appState;
    std::optional<VpnStatus> _lastStatus; // the status the tray last showed
    bool _lastSignedIn = false;           // whether its menu was made for a signed-in account
    QPointer<QWidget> _window;
    std::unique_ptr<TrayIcon> _tray;
    TrayPictures _pictures;
    bool _trayShown = false; // the icon is in the notification area
    bool _preventClose = false;
    bool _quitting = false;
    bool _ending = false; // endNow is running or has run
};

} // namespace qv
