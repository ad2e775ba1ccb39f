/*
 * Decides where the window opens and keeps that decision in the preferences. At construction the
 * stored text is parsed, checked against the current screens and turned into a rectangle for the
 * window's inside. After that an event filter watches the window, a single-shot timer waits for
 * changes to settle, and the result is stored if it differs from the last known place. The
 * geometry helpers take screens and margins as plain values, so they can run without a window.
 * Rectangles are passed around without the frame, which is added only to compare or fit.
 */
#include "app/window_place.h"

#include "base/async.h"
#include "platform/platform.h"
#include "platform/preferences.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace qv {

namespace {

const QString kWindowKey = QStringLiteral("window");
const QString kMaximizedKey = QStringLiteral("window_maximized");

// The part of a window that must lie on a screen for it to count as there:
// a strip of its title bar wide enough to grab.
constexpr int kGrabWidth = 120;
constexpr int kGrabHeight = 24;

QRect withFrame(const QRect &inside, const QMargins &frame)
{
    return inside.marginsAdded(frame);
}

// The inside of `preferred` shrunk to fit `area` with its frame, never below
// `minimum`.
QSize fitted(QSize preferred, QSize minimum, const QRect &area, const QMargins &frame)
{
    // With borders of 8, a title bar of 31 and an area of 1024 by 728, the room is 1008 by 689, so
    // a preferred 1120 by 760 becomes 1008 by 689. The minimum is applied last and wins, even if
    // the window then exceeds the area.
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    return preferred.boundedTo(room).expandedTo(minimum);
}

// `inside` moved so that it lies whole in `area` with its frame (its top-left
// corner first, when it cannot).
QRect movedInto(QRect inside, const QRect &area, const QMargins &frame)
{
    // Right and bottom are corrected first, then left and top with that shift counted in, so an
    // oversized window ends up aligned to the top-left. An outer rectangle at x 1000, 1120 wide,
    // in an area 1920 wide from 0 moves by -200.
    const QRect outer = withFrame(inside, frame);
    int dx = 0;
    int dy = 0;
    if (outer.right() > area.right())
        dx = area.right() - outer.right();
    if (outer.left() + dx < area.left())
        dx = area.left() - outer.left();
    if (outer.bottom() > area.bottom())
        dy = area.bottom() - outer.bottom();
    if (outer.top() + dy < area.top())
        dy = area.top() - outer.top();
    inside.translate(dx, dy);
    return inside;
}

QRect centredIn(QSize inside, const QRect &area, const QMargins &frame)
{
    // The outer size is centred, then the frame's left and top are added to get back to the
    // inside. With the same frame, 1120 by 760 in a 1920 by 1040 area at the origin lands at
    // 400,151.
    const QSize outer(inside.width() + frame.left() + frame.right(), inside.height() + frame.top() + frame.bottom());
    const QPoint topLeft(area.left() + (area.width() - outer.width()) / 2,
                         area.top() + (area.height() - outer.height()) / 2);
    return QRect(topLeft + QPoint(frame.left(), frame.top()), inside);
}

} // namespace

WindowPlace placeWindow(const std::optional<WindowPlace> &remembered, const QList<ScreenArea> &screens, QSize preferred,
                        QSize minimum, QMargins frame)
{
    // With no screen there is nothing to fit to: the size is used unfitted, at the origin and not
    // maximised.
    if (screens.isEmpty())
        return {QRect(QPoint(0, 0), remembered ? remembered->normal.size() : preferred), false};
    // When no screen is marked primary, the first in the list stands in for it.
    const auto primaryIt = std::find_if(screens.begin(), screens.end(), [](const ScreenArea &s) { return s.primary; });
    const QRect primary = (primaryIt != screens.end() ? *primaryIt : screens.front()).available;

    if (remembered && remembered->normal.isValid()) {
        const QRect inside = remembered->normal;
        const QRect outer = withFrame(inside, frame);
        // The screen that holds most of the window.
        const ScreenArea *best = nullptr;
        // Starting from zero with a strict comparison, a screen that shares nothing with the
        // window is not chosen, and on a tie the earlier one stays.
        qint64 bestArea = 0;
        for (const ScreenArea &screen : screens) {
            const QRect common = outer.intersected(screen.available);
            const qint64 area = qint64(common.width()) * common.height();
            if (area > bestArea) {
                bestArea = area;
                best = &screen;
            }
        }
        // The title bar must be reachable on it.
        const QRect titleBar(outer.left(), outer.top(), outer.width(), std::max(frame.top(), kGrabHeight));
        // A window narrower than the grab width needs its whole width on the screen. One 1136 wide
        // at x 1820 on a screen ending at 1920 shows only 100 pixels, less than 120, so it is
        // brought back to the primary screen.
        const bool reachable =
            best && titleBar.intersected(best->available).width() >= std::min(kGrabWidth, outer.width()) &&
            titleBar.intersected(best->available).height() >= std::min(kGrabHeight, titleBar.height());
        if (reachable) {
            const QSize size = fitted(inside.size(), minimum, best->available, frame);
            return {movedInto(QRect(inside.topLeft(), size), best->available, frame), remembered->maximized};
        }
        // The remembered size and maximised state survive the move; only the position is given up.
        const QSize size = fitted(inside.size(), minimum, primary, frame);
        return {centredIn(size, primary, frame), remembered->maximized};
    }
    return {centredIn(fitted(preferred, minimum, primary, frame), primary, frame), false};
}

std::optional<WindowPlace> rememberedPlace(const Preferences &preferences)
{
    const std::optional<QString> text = preferences.text(kWindowKey);
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        // Nothing a screen could show: a damaged or hand-edited value.
        if (!ok || std::abs(v[i]) > 100000)
            return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    // A missing maximised entry does not invalidate the rectangle; it counts as not maximised.
    return WindowPlace{QRect(v[0], v[1], v[2], v[3]), preferences.boolean(kMaximizedKey).value_or(false)};
}

void rememberPlace(Preferences &preferences, const WindowPlace &place)
{
    const QRect &r = place.normal;
    preferences.setText(kWindowKey, QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    preferences.setBoolean(kMaximizedKey, place.maximized);
}

WindowPlacement::WindowPlacement(QWidget *window)
    : QObject(window)
    , _window(window)
{
    // Each new change restarts the wait, so a drag with its many events is stored once, after it
    // ends.
    _settle.setSingleShot(true);
    _settle.setInterval(500);
    connect(&_settle, &QTimer::timeout, this, &WindowPlacement::_remember);

    // The frame is known once the native window exists.
    window->winId();
    // Without a native window handle the frame counts as zero on all sides.
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    QList<ScreenArea> screens;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({screen->availableGeometry(), screen == primary});
    _place = placeWindow(rememberedPlace(preferences()), screens, kPreferred, window->minimumSize(), frame);
    window->setGeometry(_place.normal);
    // Installed after the initial geometry is set, so the filter handles only what happens later.
    window->installEventFilter(this);
}

void WindowPlacement::show()
{
    if (_place.maximized)
        _window->showMaximized();
    else
        _window->show();
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Moves and resizes before the window is shown are not the user's and are not stored.
            if (_window->isVisible())
                _settle.start();
            break;
        case QEvent::Hide:
            // Stored at once: the delay might not run out before the program ends.
            _remember();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::_remember()
{
    // A save on hiding also cancels the pending one, which would only repeat it.
    _settle.stop();
    if (_window->isMinimized())
        return;
    // The normal geometry is the one outside the maximised state, so a maximised window still
    // remembers the size it returns to.
    const WindowPlace now{_window->normalGeometry(), _window->isMaximized()};
    if (!now.normal.isValid() || now == _place)
        return;
    _place = now;
    Preferences &prefs = preferences();
    rememberPlace(prefs, now);
    // The flush is not waited for; an exception from it ends up in the uncaught error report.
    spawn(prefs.flush());
}

} // namespace qv
