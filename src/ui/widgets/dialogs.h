#pragma once

// Modal dialogs and bottom sheets drawn inside the window: a dark barrier over
// the page and a panel on `sheetBg` holding the caller's content. A tap on the
// barrier or Escape dismisses them (the result is then an empty QVariant).

#include "ui/theme.h"
#include "ui/widgets/tween.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace qv {

class Modal : public QWidget {
    Q_OBJECT
public:
    enum class Form {
        Dialog, // centred panel, all corners rounded
        Sheet,  // panel at the bottom, top corners rounded, with a drag handle
    };

    // Covers the window of `context`. The content is placed in the panel;
    // the panel takes ownership of it. The modal belongs to `context`: it is
    // dismissed when `context` goes, or when the screen holding it is closed
    // (closeAllWithin).
    Modal(QWidget *context, Form form, QWidget *content, QColor barrier = argb(0x99000000));
    ~Modal() override;

    Form form() const { return _form; }
    QWidget *content() const { return _content; }
    QWidget *panel() const { return _panel; }

    // Width of the panel (dialog: exact; sheet: at most). Default 400 and 640.
    void setPanelWidth(int width);
    // Corner radius of the panel (default 28 for dialogs, 32 for sheets).
    void setPanelRadius(qreal radius);
    // The panel's fill: `sheetBg` by default, or a vertical gradient.
    void setPanelGradient(QColor top, QColor bottom);

    // Closes with `result`: emits finished(result) once and goes away.
    void finish(const QVariant &result = QVariant());
    // Closes as a dismissal (barrier tap, Escape).
    void dismiss() { finish(QVariant()); }
    bool isFinished() const { return _finished; }
    // The view that opened the modal (null once it has gone).
    QWidget *context() const { return _context; }

    // Dismisses every open modal of `screen`'s window that was opened from
    // `screen` or a view inside it (the screen is going away).
    static void closeAllWithin(QWidget *screen);

signals:
    void finished(const QVariant &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Tab and Shift+Tab go round the panel's controls and never leave it.
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The panel's controls that take Tab, in focus-chain order.
    QList<QWidget *> _panelControls() const;
    // Focuses the first of them within `turns` turns of the event loop.
    void _focusFirstControl(int turns);
    void _layoutPanel();
    void _setShown(qreal v);

    Form _form;
    QColor _barrier;
    QPointer<QWidget> _content;
    QPointer<QWidget> _context;
    QWidget *_panel;
    QPointer<QWidget> _previousFocus;
    int _panelWidth;
    bool _finished = false;
    qreal _shown = 0; // entrance 0..1
    Tween _enter{std::chrono::milliseconds(250), settleCurve()};
};

// Waits until the modal finishes; an empty QVariant when it was dismissed or
// destroyed.
QCoro::Task<QVariant> waitFor(Modal *modal);

// ----------------------------------------------------- confirmation dialog

struct Confirmation {
    QString title;            // bold title
    QString text;             // muted explanation
    QString action;           // the action's button
    bool destructive = false; // action in badRed
    QString cancel = QStringLiteral("Отмена");
};

// Shows a confirmation: bold title, muted text, "Отмена" then the action. The
// answer is true only for the action; dismissing counts as "Отмена".
Modal *showConfirmation(QWidget *context, const Confirmation &confirmation, std::function<void(bool)> done = {});
QCoro::Task<bool> confirm(QWidget *context, Confirmation confirmation);

// The two text buttons of a dialog, right-aligned: cancel first, then the
// action. Used by confirmation dialogs and by screens' own dialogs.
QWidget *dialogActions(const QString &cancel, std::function<void()> onCancel, const QString &action,
                       std::function<void()> onAction, QColor actionColor = brand);

} // namespace qv
