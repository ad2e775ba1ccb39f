#include "ui/root.h"

#include "base/frame_clock.h"
#include "state/app_state.h"
#include "ui/reduced_motion.h"
#include "ui/screens/login/login_screen.h"
#include "ui/screens/shell/shell.h"
#include "ui/screens/start.h"
#include "ui/theme.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/pressable.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace qv {

// ---------------------------------------------------------------- AppScope

namespace {

AppScope *g_processScope = nullptr;
constexpr const char *kScopeProperty = "qvAppScope";

} // namespace

AppScope::AppScope(AppState &state, QObject *parent)
    : QObject(parent)
    , _state(&state)
{
    if (!parent && !g_processScope)
        g_processScope = this;
}

AppScope::~AppScope()
{
    if (g_processScope == this)
        g_processScope = nullptr;
}

AppScope *AppScope::attach(QWidget *host, AppState &state)
{
    auto *scope = new AppScope(state, host);
    host->setProperty(kScopeProperty, QVariant::fromValue<QObject *>(scope));
    return scope;
}

AppScope *AppScope::find(const QWidget *view)
{
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<AppScope *>(w->property(kScopeProperty).value<QObject *>()))
            if (scope->_state)
                return scope;
    }
    return g_processScope && g_processScope->_state ? g_processScope : nullptr;
}

AppState &AppScope::read(const QWidget *view)
{
    AppScope *scope = find(view);
    if (!scope)
        throw std::logic_error("no AppScope above this view");
    return *scope->_state;
}

AppState &AppScope::of(QWidget *view, std::function<void()> onChange)
{
    AppState &state = read(view);
    QObject::connect(&state, &AppState::changed, view, std::move(onChange));
    return state;
}

AppState &AppScope::of(QWidget *view)
{
    return of(view, [view] { view->update(); });
}

namespace {

QHash<QString, Root::ScreenFactory> &factories()
{
    static QHash<QString, Root::ScreenFactory> map;
    return map;
}

} // namespace

// -------------------------------------------------------------------- Root

Root::Root(QWidget *parent)
    : QWidget(parent)
    , _stage(new TransitionHost(
          TransitionHost::Look{screenSwitchLook.duration, settleCurve(), screenSwitchLook.scaleFrom, 0.0, bg}, this))
{
    setObjectName(QStringLiteral("root"));
    // Screens paint their own backdrop; during a switch the stage paints both.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _stage->setObjectName(QStringLiteral("rootStage"));
    AppScope::of(this, [this] { _route(); });
    _route();
}

Root::~Root() = default;

void Root::holdSwitch(qreal progress)
{
    _stage->hold(progress);
}

void Root::resumeSwitch()
{
    _stage->resume();
}

void Root::setScreenFactory(const QString &key, ScreenFactory factory)
{
    factories().insert(key, std::move(factory));
}

void Root::clearScreenFactories()
{
    factories().clear();
}

QString Root::keyFor(const AppState &state)
{
    if (!state.ready())
        return kSplash;
    if (!state.onboarded())
        return kOnboarding;
    if (state.loggedIn())
        return kShell;
    return kLogin;
}

QWidget *Root::_build(const QString &key)
{
    AppState &state = AppScope::read(this);
    if (const auto it = factories().constFind(key); it != factories().constEnd() && *it)
        return (*it)(state);
    if (key == kSplash)
        return new SplashScreen;
    if (key == kOnboarding)
        return new OnboardingScreen(state);
    if (key == kShell) {
        // Made inside the root, so that it finds this root's state while it
        // is built; the stage takes it over.
        auto *shell = new Shell(this);
        AppScope::attach(shell, state);
        return shell;
    }
    return new LoginScreen(state);
}

void Root::_route()
{
    const QString key = keyFor(AppScope::read(this));
    if (key == _key)
        return;
    const bool first = _key.isEmpty();
    _key = key;
    _history.append(key);

    // The screen may be the one whose handler changed the state (a button's
    // tap): the stage hides it now and deletes it once that handler has
    // returned. A switch in progress ends where it is.
    // The dialogs of the outgoing screen go with it: a question asked for
    // the account that just signed out has nobody left to answer it.
    if (_screen)
        Modal::closeAllWithin(_screen);
    _screen = _build(key);
    _stage->setChild(_screen, !first && isVisible());
    update();
    emit screenChanged(key);
}

void Root::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_screen && !_screen->isVisible())
        _screen->show();
}

void Root::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _stage->setGeometry(rect());
}

void Root::paintEvent(QPaintEvent *)
{
    // Only the moment before the first screen shows: screens cover Root.
    if (!_screen || !_screen->isVisible()) {
        QPainter p(this);
        p.fillRect(rect(), bg);
    }
}

// ------------------------------------------------------- directional focus

namespace {

bool keepsArrows(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w);
}

// The widget whose controls take part: the dialog the control is in, or
// its window.
QWidget *focusScope(QWidget *w)
{
    for (QWidget *up = w; up; up = up->parentWidget()) {
        if (qobject_cast<Modal *>(up) || up->isWindow())
            return up;
    }
    return w->window();
}

bool takesFocus(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->width() > 0 && w->height() > 0;
}

} // namespace

bool moveFocusByArrow(QWidget *from, int key)
{
    if (!from)
        return false;
    QWidget *scope = focusScope(from);
    QWidget *window = from->window();
    const QRectF a(from->mapTo(window, QPoint(0, 0)), from->size());
    QPointF dir;
    switch (key) {
    case Qt::Key_Left:
        dir = {-1, 0};
        break;
    case Qt::Key_Right:
        dir = {1, 0};
        break;
    case Qt::Key_Up:
        dir = {0, -1};
        break;
    case Qt::Key_Down:
        dir = {0, 1};
        break;
    default:
        return false;
    }
    QWidget *best = nullptr;
    qreal bestScore = std::numeric_limits<qreal>::max();
    const auto candidates = scope->findChildren<QWidget *>();
    for (QWidget *w : candidates) {
        if (w == from || !takesFocus(w))
            continue;
        // Skip controls under an open dialog when the focus is outside it.
        if (focusScope(w) != scope)
            continue;
        const QRectF b(w->mapTo(window, QPoint(0, 0)), w->size());
        const QPointF d = b.center() - a.center();
        const qreal along = d.x() * dir.x() + d.y() * dir.y();
        // Ahead of the control (its near edge past our centre).
        const qreal edgeAhead = dir.x() != 0 ? (dir.x() > 0 ? b.right() - a.center().x() : a.center().x() - b.left())
                                             : (dir.y() > 0 ? b.bottom() - a.center().y() : a.center().y() - b.top());
        if (along <= 0.5 || edgeAhead <= 0)
            continue;
        const qreal across = std::abs(d.x() * dir.y() + d.y() * dir.x());
        const qreal score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = w;
        }
    }
    if (!best)
        return false;
    best->setFocus(Qt::TabFocusReason);
    // A control below the visible part of a list is scrolled into view.
    for (QWidget *up = best->parentWidget(); up && up != scope; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up))
            area->ensureWidgetVisible(best, 0, 24);
    return true;
}

// --------------------------------------------------------------- QuorvelApp

namespace {
quint64 g_paints = 0;
}

quint64 QuorvelApp::paints()
{
    return g_paints;
}

QuorvelApp::QuorvelApp(QWidget *parent)
    : QWidget(parent)
{
    static bool themed = false;
    if (!themed) {
        themed = true;
        loadFonts();
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            buildTheme(*app);
        // A change of the platform's reduced-motion setting reaches every
        // shown view through ReducedMotion::changed.
        ReducedMotion::instance().followPlatform();
    }
    setWindowTitle(QStringLiteral("Quorvel"));
    setObjectName(QStringLiteral("quorvel"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setMinimumSize(360, 480);
    _root = new Root(this);
    qApp->installEventFilter(this);
    AppActivity::instance().watchWindow(this);
    // Clocks of 30 fps and more tick with this window's frames.
    winId();
    FrameScheduler::instance().setWindow(windowHandle());
}

QuorvelApp::~QuorvelApp()
{
    qApp->removeEventFilter(this);
}

void QuorvelApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _root->setGeometry(rect());
}

bool QuorvelApp::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        ++g_paints;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        AppActivity::instance().poke();
        break;
    case QEvent::KeyPress: {
        AppActivity::instance().poke();
        // The key goes on to the focused control; arrows that no control
        // takes move the focus.
        auto *w = qobject_cast<QWidget *>(watched);
        auto *ke = static_cast<QKeyEvent *>(event);
        const int key = ke->key();
        const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        if (arrow && w && w == QApplication::focusWidget() && w->window() == this &&
            !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !keepsArrows(w) &&
            qobject_cast<Pressable *>(w))
            return moveFocusByArrow(w, key);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace qv
