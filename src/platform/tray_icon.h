#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace qv {

// One entry of the tray menu: a label and what choosing it does. An entry
// without a label is a separator.
struct TrayMenuItem {
    QString label;
    std::function<void()> action;

    bool separator() const { return label.isEmpty(); }
};

// The icon in the desktop's notification area: its picture, tooltip and
// menu, and the presses on it. The app sets only these; how the icon and the
// menu look is the platform's.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    ~TrayIcon() override = default;

    // The desktop has a notification area to put the icon in.
    virtual bool available() const = 0;
    // The pixel sizes the platform draws tray pictures at (every scale of
    // the screens it supports).
    virtual QList<int> pictureSizes() const = 0;
    // Sets the picture; the first call puts the icon into the area.
    virtual void setPicture(const QIcon &picture) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // Replaces the menu with these entries, in this order.
    virtual void setMenu(QList<TrayMenuItem> items) = 0;
    // Opens the menu where the pointer is.
    virtual void popUpMenu() = 0;
    // Takes the icon out of the area for good.
    virtual void destroy() = 0;

signals:
    // A press of the left or the right mouse button on the icon.
    void pressed(Qt::MouseButton button);
};

// The real one, on QSystemTrayIcon: a click is a left press, the context
// request (the right button) a right press, and the menu is a QMenu opened
// at the pointer.
class SystemTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    SystemTrayIcon();
    ~SystemTrayIcon() override;

    bool available() const override;
    QList<int> pictureSizes() const override;
    void setPicture(const QIcon &picture) override;
    void setToolTip(const QString &text) override;
    void setMenu(QList<TrayMenuItem> items) override;
    void popUpMenu() override;
    void destroy() override;

private:
    QSystemTrayIcon *_icon = nullptr; // until destroy()
    QMenu *_menu = nullptr;
};

// The sizes of tray pictures on this platform (tray_sizes_*.cpp).
QList<int> trayPictureSizes();

} // namespace qv
