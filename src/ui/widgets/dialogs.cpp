/*
 * Covers a window with a dark barrier and slides in a panel that holds the caller's content,
 * either centred or at the bottom edge. Showing the modal lays out the panel, moves focus into it
 * and starts a tween; each tween step stores its progress, places the panel again and repaints the
 * barrier. An answer or a dismissal goes through finish(), which hides the modal, gives focus
 * back, emits the result and defers deletion. A modal destroyed unanswered emits an empty result
 * from its destructor, so waiting code still ends. The confirmation helpers build a dialog on top
 * of this and reduce its result to a bool.
 */
#include "ui/widgets/dialogs.h"

#include "ui/widgets/text_button.h"
#include "ui/widgets/text_label.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

// The panel paints its own fill, outline and (sheet) drag handle, and holds
// the content.
class DialogPanel : public QWidget {
public:
    DialogPanel(Modal::Form form, QWidget *parent)
        : QWidget(parent)
        , form(form)
    {
        // Glows of the controls inside stay within the panel.
        setProperty("qvDecorRoot", true);
        auto *l = new QVBoxLayout(this);
        // A sheet's top margin leaves room for the handle drawn in paintEvent: 14 above it, 4 for
        // its height and 18 below, 36 in all. Change both places together.
        if (form == Modal::Form::Sheet)
            l->setContentsMargins(20, 14 + 4 + 18, 20, 24);
        else
            l->setContentsMargins(24, 22, 24, 14);
        l->setSpacing(0);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel pen on whole pixels, so the outline stays
        // sharp. A sheet's rectangle instead runs `radius` past the bottom edge, which puts its
        // lower rounded corners outside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, form == Modal::Form::Sheet ? radius : -0.5);
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        if (gradient) {
            // The gradient ends at the widget's own bottom, not that of `r`, so a sheet reaches
            // its bottom colour at the visible edge.
            QLinearGradient g(r.topLeft(), QPointF(r.left(), rect().bottom()));
            g.setColorAt(0, top);
            g.setColorAt(1, bottom);
            p.fillPath(path, g);
        } else {
            p.fillPath(path, sheetBg);
        }
        p.setPen(QPen(hairline, 1));
        p.setBrush(Qt::NoBrush);
        if (form == Modal::Form::Sheet) {
            // Only the top edge carries the hairline.
            p.setClipRect(QRectF(0, 0, width(), radius + 1));
            p.drawPath(path);
            p.setClipping(false);
            p.setPen(Qt::NoPen);
            p.setBrush(hairline);
            p.drawRoundedRect(QRectF(width() / 2.0 - 20, 14, 40, 4), 2, 2);
        } else {
            p.drawPath(path);
        }
    }

    Modal::Form form;
    qreal radius = 28;
    bool gradient = false;
    QColor top, bottom;
};

} // namespace

Modal::Modal(QWidget *context, Form form, QWidget *content, QColor barrier)
    : QWidget(context ? context->window() : nullptr)
    , _form(form)
    , _barrier(barrier)
    , _content(content)
    , _context(context)
    , _panel(new DialogPanel(form, this))
    , _panelWidth(form == Form::Dialog ? 400 : 640)
{
    // close() does not go through finish(); with this attribute it deletes the modal, and the
    // destructor then reports the empty result.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus); // the barrier is no stop for Tab
    // `_panel` is declared as a plain QWidget but is created above as a DialogPanel; the static
    // casts here and in the setters depend on that.
    static_cast<DialogPanel *>(_panel)->radius = form == Form::Dialog ? 28 : 32;
    if (content)
        _panel->layout()->addWidget(content);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    // Content that changes its size (a list filled after the panel opened)
    // asks its panel for a new layout: the panel fits it again.
    _panel->installEventFilter(this);
    // Must be read before show(), because showEvent moves the focus into the modal.
    _previousFocus = QApplication::focusWidget();
    // A dialog never outlives the view that asked: its question is gone.
    if (context && context != parentWidget())
        connect(context, &QObject::destroyed, this, [this] { dismiss(); });
    // Connected before show(), since showEvent may start the tween right away.
    connect(&_enter, &Tween::valueChanged, this, [this](qreal v) { _setShown(v); });
    show();
    raise();
}

Modal::~Modal()
{
    // Reached when the modal is deleted without finish(), for example together with its parent
    // window. Listeners then still get one result, an empty one.
    if (!_finished) {
        _finished = true;
        emit finished(QVariant());
    }
}

void Modal::closeAllWithin(QWidget *screen)
{
    if (!screen || !screen->window())
        return;
    // Modals are created as direct children of the window, so a deeper search is not needed. The
    // list is a copy, and dismiss() defers deletion, so closing one modal does not disturb the
    // walk.
    const QList<Modal *> modals = screen->window()->findChildren<Modal *>(Qt::FindDirectChildrenOnly);
    for (Modal *modal : modals) {
        QWidget *context = modal->context();
        if (!modal->isFinished() && context && (context == screen || screen->isAncestorOf(context)))
            modal->dismiss();
    }
}

void Modal::setPanelWidth(int width)
{
    _panelWidth = width;
    _layoutPanel();
}

void Modal::setPanelRadius(qreal radius)
{
    static_cast<DialogPanel *>(_panel)->radius = radius;
    _panel->update();
}

void Modal::setPanelGradient(QColor top, QColor bottom)
{
    auto *p = static_cast<DialogPanel *>(_panel);
    p->gradient = true;
    p->top = top;
    p->bottom = bottom;
    p->update();
}

void Modal::finish(const QVariant &result)
{
    if (_finished)
        return;
    // Set before anything else runs: a handler that calls finish() again returns at once, and the
    // destructor does not emit a second time.
    _finished = true;
    hide();
    // Focus goes back before the signal, so a handler that moves focus or opens another modal has
    // the last word.
    if (_previousFocus)
        _previousFocus->setFocus(Qt::OtherFocusReason);
    emit finished(result);
    // Deferred because finish() is often called from a button inside this very modal, whose
    // handler is still on the stack.
    deleteLater();
}

void Modal::_layoutPanel()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    const int W = width();
    const int H = height();
    // A dialog keeps 16 pixels free on each side: in a window 360 wide, a 400 panel becomes 328
    // wide at x = 16. heightForWidth() gives no positive value when the content's height does not
    // depend on its width; the size hint is used then.
    if (_form == Form::Dialog) {
        const int w = std::min(_panelWidth, W - 32);
        const int h = std::min(_panel->layout()->heightForWidth(w) > 0 ? _panel->layout()->heightForWidth(w)
                                                                       : _panel->sizeHint().height(),
                               H - 32);
        // The panel rises 16 pixels into place: at `_shown` 0.25 it still sits 12 pixels below
        // centre.
        const int y = (H - h) / 2 + int(std::lround((1 - _shown) * 16));
        _panel->setGeometry((W - w) / 2, y, w, h);
    } else {
        const int w = std::min(_panelWidth, W);
        const int natural =
            _panel->layout()->heightForWidth(w) > 0 ? _panel->layout()->heightForWidth(w) : _panel->sizeHint().height();
        // At most 80 % of the window's height, so some barrier stays free above the sheet to tap.
        const int h = std::min(natural, int(H * 0.8));
        // Starts fully below the window and ends flush with its bottom. With H = 800, h = 400 and
        // `_shown` 0.5, y is 800 - 400 + 200 = 600.
        const int y = H - h + int(std::lround((1 - _shown) * h));
        _panel->setGeometry((W - w) / 2, y, w, h);
    }
}

void Modal::_setShown(qreal v)
{
    _shown = v;
    _layoutPanel();
    update();
}

void Modal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _layoutPanel();
    // Focus moves into the panel: its first control, else the modal itself
    // (which no Tab reaches), so keys never go to the page below.
    // Content added right after the modal opened is shown by its layout a
    // turn of the event loop later: look then.
    setFocus(Qt::OtherFocusReason);
    _focusFirstControl(2);
    // A modal shown again after its entrance has ended does not replay it. The tween's value is
    // applied at once, without waiting for its first signal.
    if (_shown < 1 && !_enter.running()) {
        _enter.run(0.0, 1.0);
        _setShown(_enter.value());
    }
}

void Modal::_focusFirstControl(int turns)
{
    // The timer is bound to this modal, so it does not fire once the modal is gone. An empty panel
    // is looked at again while turns remain; focus already on one of the controls is left alone.
    QTimer::singleShot(0, this, [this, turns] {
        const QList<QWidget *> controls = _panelControls();
        if (controls.isEmpty() && turns > 1)
            _focusFirstControl(turns - 1);
        else if (!controls.isEmpty() && !controls.contains(QApplication::focusWidget()))
            controls.first()->setFocus(Qt::TabFocusReason);
    });
}

QList<QWidget *> Modal::_panelControls() const
{
    QList<QWidget *> controls;
    // The window's whole chain: the content joined it when it moved into the
    // panel, so its controls need not follow the panel directly.
    for (QWidget *w = window()->nextInFocusChain(); w && w != window(); w = w->nextInFocusChain()) {
        // Visibility is judged relative to the modal, so hidden controls are skipped even if the
        // window itself is not on screen yet.
        if (_panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this))
            controls.append(w);
    }
    return controls;
}

bool Modal::focusNextPrevChild(bool next)
{
    const QList<QWidget *> controls = _panelControls();
    // Returning true with nothing to focus still swallows Tab, which would otherwise move on to
    // the page below.
    if (controls.isEmpty())
        return true;
    const qsizetype at = controls.indexOf(QApplication::focusWidget());
    const qsizetype n = controls.size();
    // Adding n - 1 steps back without a negative remainder: with 3 controls, Shift+Tab on index 0
    // gives (0 + 2) % 3 = 2. When no panel control has focus, Tab takes the first and Shift+Tab
    // the last.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    controls[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Modal::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == parentWidget() && event->type() == QEvent::Resize) ||
        (watched == _panel && event->type() == QEvent::LayoutRequest))
        _layoutPanel();
    return QWidget::eventFilter(watched, event);
}

void Modal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withOpacity(_barrier, _shown));
}

void Modal::mousePressEvent(QMouseEvent *event)
{
    // Presses that the panel's children ignore also arrive here, so the position decides whether
    // it was the barrier. Accepting the event keeps it from the page.
    if (!_panel->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void Modal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        dismiss();
        event->accept();
        return;
    }
    event->accept(); // keys do not reach the page under the modal
}

QCoro::Task<QVariant> waitFor(Modal *modal)
{
    // A finished modal does not emit again, so awaiting its signal would not end.
    if (!modal || modal->isFinished())
        co_return QVariant();
    const QPointer<Modal> guard(modal);
    const auto result = co_await qCoro(modal, &Modal::finished);
    co_return result;
}

// ----------------------------------------------------- confirmation dialog

QWidget *dialogActions(const QString &cancel, std::function<void()> onCancel, const QString &action,
                       std::function<void()> onAction, QColor actionColor)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addStretch(1);
    const TextStyle buttonStyle = bodyStyle.withWeight(600);
    auto *c = new TextButton(cancel, buttonStyle.withColor(inkMuted), std::move(onCancel));
    auto *a = new TextButton(action, buttonStyle.withColor(actionColor), std::move(onAction));
    l->addWidget(c);
    l->addWidget(a);
    return row;
}

Modal *showConfirmation(QWidget *context, const Confirmation &confirmation, std::function<void(bool)> done)
{
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *title = new TextLabel(confirmation.title, strongStyle);
    title->setWrap(true);
    auto *text = new TextLabel(confirmation.text, bodyStyle.withColor(inkMuted));
    text->setWrap(true);
    l->addWidget(title);
    l->addSpacing(10);
    l->addWidget(text);
    l->addSpacing(14);

    auto *modal = new Modal(context, Modal::Form::Dialog, body);
    // The buttons need the modal, so it is made, and already shown, before they exist. They hold a
    // guarded pointer because a click could come after it is gone.
    QPointer<Modal> m(modal);
    l->addWidget(dialogActions(
        confirmation.cancel,
        [m] {
            if (m)
                m->finish(false);
        },
        confirmation.action,
        [m] {
            if (m)
                m->finish(true);
        },
        confirmation.destructive ? badRed : brand));
    // A dismissal carries an empty QVariant, which toBool() turns into false, so `done` also runs
    // with false then.
    if (done)
        QObject::connect(modal, &Modal::finished, modal, [done](const QVariant &r) { done(r.toBool()); });
    modal->setPanelWidth(360);
    return modal;
}

QCoro::Task<bool> confirm(QWidget *context, Confirmation confirmation)
{
    Modal *modal = showConfirmation(context, confirmation);
    const QVariant answer = co_await waitFor(modal);
    co_return answer.toBool();
}

} // namespace qv
