#pragma once

// The top of the view tree: the window (QuorvelApp), the screen switch (Root)
// and the way every screen reaches the one AppState (AppScope).

#include "state/app_state.h"
#include "ui/widgets/transition_host.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace qv {

class AppState;

// Carries the one AppState to every view of the window. `main` makes one for
// the process; views find it through their ancestors (a scope set on a
// window or a widget) and otherwise through the process's own.
class AppScope : public QObject {
    Q_OBJECT
public:
    // The process's scope: its state lives as long as the scope.
    explicit AppScope(AppState &state, QObject *parent = nullptr);
    ~AppScope() override;

    // A scope for `host` and everything below it (tests, previews).
    static AppScope *attach(QWidget *host, AppState &state);

    AppState &state() const { return *_state; }

    // The state of the nearest scope above `view`, without following it.
    // Throws std::logic_error when there is no scope at all.
    static AppState &read(const QWidget *view = nullptr);
    // The same, and `onChange` runs on every notification of the state for
    // as long as `view` lives (the connection ends with the view).
    static AppState &of(QWidget *view, std::function<void()> onChange);
    // The same, with a repaint of `view` as the reaction.
    static AppState &of(QWidget *view);
    // The nearest scope, or null.
    static AppScope *find(const QWidget *view);

private:
    QPointer<AppState> _state;
};

// Chooses among splash, onboarding, sign-in and shell from the state alone
// and cross-fades between them: 600 ms, the incoming screen fading in while
// growing from 0.98, the outgoing one doing the opposite, both centred.
class Root : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget *(AppState &)>;

    // The keys of the screens.
    static inline const QString kSplash = QStringLiteral("splash");
    static inline const QString kOnboarding = QStringLiteral("onb");
    static inline const QString kLogin = QStringLiteral("login");
    static inline const QString kShell = QStringLiteral("shell");

    explicit Root(QWidget *parent = nullptr);
    ~Root() override;

    // Who builds the screen of `key` (for every Root made afterwards and the
    // next switch of those alive). Without one, "splash" and "onb" are the
    // start screens, "shell" the Shell and "login" a holding view.
    static void setScreenFactory(const QString &key, ScreenFactory factory);
    static void clearScreenFactories();

    // The key the routing rule gives for `state`.
    static QString keyFor(const AppState &state);

    QString currentKey() const { return _key; }
    QWidget *currentScreen() const { return _screen; }
    bool switching() const { return _stage->changing(); }
    // Transition value 0..1 (curve applied) of the switch in progress.
    qreal switchValue() const { return _stage->progress(); }
    // Holds the switch in progress at `progress` (0..1 of its time) until
    // resumeSwitch(): for pictures of a switch half-way (tests, the gallery).
    void holdSwitch(qreal progress);
    void resumeSwitch();
    // Screens shown so far, in order (for tests and diagnostics).
    const QStringList &history() const { return _history; }

signals:
    void screenChanged(const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _route();
    QWidget *_build(const QString &key);

    QString _key;
    QPointer<QWidget> _screen;
    TransitionHost *_stage; // holds the screen and cross-fades to the next
    QStringList _history;
};

// The window: title, theme, Russian texts, keyboard rules (arrows move the
// focus between controls outside text fields) and the activity wrapper (every
// press, move, wheel turn and key counts as use), around Root.
class QuorvelApp : public QWidget {
    Q_OBJECT
public:
    explicit QuorvelApp(QWidget *parent = nullptr);
    ~QuorvelApp() override;

    Root *root() const { return _root; }

    // Number of paint events the window's views received (a measuring hook).
    static quint64 paints();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _moveFocus(QWidget *from, int key);
    Root *_root;
};

// Moves the focus from `from` to the nearest focusable control in the
// direction of the arrow `key`, among the controls of the same window (or of
// the same dialog). Returns false when there is none that way.
bool moveFocusByArrow(QWidget *from, int key);

} // namespace qv
