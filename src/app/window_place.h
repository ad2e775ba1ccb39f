#pragma once

// Where the main window opens: fitted to the screen it opens on, and where
// the user left it.

#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <optional>

class QWidget;

namespace qv {

class Preferences;

// One screen: its work area (without the taskbar), in logical pixels (the
// screen's scale applied), and whether it is the primary one.
struct ScreenArea {
    QRect available;
    bool primary = false;
};

// The window's inside (without the frame) in logical pixels, and whether it
// was maximised.
struct WindowPlace {
    QRect normal;
    bool maximized = false;

    friend bool operator==(const WindowPlace &, const WindowPlace &) = default;
};

// Where the window goes. Without a remembered place: the `preferred` size
// shrunk to the primary screen's work area (frame included, never below
// `minimum`), centred there. A remembered place stays on the screen holding
// most of it, shrunk and moved so that it fits there whole; one that no
// screen holds enough of to grab its title bar (a monitor unplugged) comes
// back onto the primary screen, centred. `frame` is the frame around the
// inside (title bar and borders).
WindowPlace placeWindow(const std::optional<WindowPlace> &remembered, const QList<ScreenArea> &screens, QSize preferred,
                        QSize minimum, QMargins frame);

// The remembered place in the preferences ("window": "x y w h",
// "window_maximized").
std::optional<WindowPlace> rememberedPlace(const Preferences &preferences);
void rememberPlace(Preferences &preferences, const WindowPlace &place);

// Puts `window` (made, not yet shown) where placeWindow says for the screens
// of this moment, and from then on remembers its place whenever it is moved,
// resized, maximised or restored (half a second after the last change), and
// when it is hidden. show() shows it, maximised when it was.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kPreferred{1120, 760};

    explicit WindowPlacement(QWidget *window);

    const WindowPlace &place() const { return _place; }
    void show();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _remember();

    QWidget *_window;
    WindowPlace _place;
    QTimer _settle;
};

} // namespace qv
