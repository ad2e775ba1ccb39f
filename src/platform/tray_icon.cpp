#include "platform/tray_icon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace qv {

SystemTrayIcon::SystemTrayIcon()
    : _icon(new QSystemTrayIcon(this))
    , _menu(new QMenu)
{
    connect(_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit pressed(Qt::LeftButton);
            break;
        case QSystemTrayIcon::Context:
            emit pressed(Qt::RightButton);
            break;
        default:
            break;
        }
    });
}

SystemTrayIcon::~SystemTrayIcon()
{
    delete _menu;
}

bool SystemTrayIcon::available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QList<int> SystemTrayIcon::pictureSizes() const
{
    return trayPictureSizes();
}

void SystemTrayIcon::setPicture(const QIcon &picture)
{
    if (!_icon)
        return;
    _icon->setIcon(picture);
    _icon->show();
}

void SystemTrayIcon::setToolTip(const QString &text)
{
    if (_icon)
        _icon->setToolTip(text);
}

void SystemTrayIcon::setMenu(QList<TrayMenuItem> items)
{
    if (!_menu)
        return;
    // The menu may be open, and one of its entries may be what changed the
    // state: the old entries go once their signals have returned.
    const QList<QAction *> old = _menu->actions();
    for (QAction *action : old) {
        _menu->removeAction(action);
        action->deleteLater();
    }
    for (TrayMenuItem &item : items) {
        if (item.separator()) {
            _menu->addSeparator();
            continue;
        }
        QAction *action = _menu->addAction(item.label);
        connect(action, &QAction::triggered, this, [action = std::move(item.action)] {
            if (action)
                action();
        });
    }
}

void SystemTrayIcon::popUpMenu()
{
    if (!_menu || _menu->isEmpty())
        return;
    _menu->popup(QCursor::pos());
    // Without the focus a tray menu stays open when the user clicks elsewhere.
    _menu->activateWindow();
}

void SystemTrayIcon::destroy()
{
    // Called from a menu entry's handler: the objects go after it returns.
    if (_icon) {
        _icon->hide();
        _icon->deleteLater();
        _icon = nullptr;
    }
    if (_menu) {
        _menu->hide();
        _menu->deleteLater();
        _menu = nullptr;
    }
}

} // namespace qv
