/*
 * Works out the reading order of the controls under a widget and rewires Qt's focus chain to match
 * it. A depth-first walk follows the layouts first, then the children they did not reach, and
 * gathers the widgets that accept Tab. The other functions build on that list: one links its
 * members in sequence behind the control that led to them, the other picks the first usable one.
 * The list is computed afresh at each call, so nothing is kept between calls.
 */
#include "ui/widgets/focus_order.h"

#include <QLayout>
#include <QSet>
#include <QWidget>
#include <algorithm>

namespace qv {

namespace {

bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) != 0;
}

// One-shot traversal: _widget, _layout and _children call one another and share _seen and _order,
// so an instance serves a single run().
class Walk {
public:
    explicit Walk(QWidget *root)
        : _root(root)
    {
    }

    QList<QWidget *> run()
    {
        _children(_root);
        return _order;
    }

private:
    void _widget(QWidget *w)
    {
        // Separate windows have their own focus chain. The _seen test keeps a widget reached
        // through a layout from being listed again as a plain child.
        if (!w || w->isWindow() || _seen.contains(w))
            return;
        _seen.insert(w);
        if (takesTab(w))
            _order.append(w);
        // Descends even when the widget itself takes no Tab, since a plain container can hold
        // controls.
        _children(w);
    }

    void _layout(QLayout *layout)
    {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (QWidget *w = item->widget())
                _widget(w);
            else if (QLayout *inner = item->layout())
                _layout(inner);
        }
    }

    void _children(QWidget *w)
    {
        if (QLayout *layout = w->layout())
            _layout(layout);
        // The children no layout places, by their places: top to bottom,
        // then left to right (a list that places its rows itself).
        QList<QWidget *> placed;
        for (QObject *child : w->children())
            if (child->isWidgetType() && !_seen.contains(static_cast<QWidget *>(child)))
                placed.append(static_cast<QWidget *>(child));
        // A child at (50, 0) comes before one at (0, 20): y decides first, x only breaks ties. The
        // sort is stable, so children at the same spot keep their child order.
        std::stable_sort(placed.begin(), placed.end(), [](const QWidget *a, const QWidget *b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        for (QWidget *child : placed)
            _widget(child);
    }

    QWidget *_root;
    QSet<QWidget *> _seen;
    QList<QWidget *> _order;
};

} // namespace

QList<QWidget *> readingOrder(QWidget *root)
{
    return Walk(root).run();
}

void orderFocus(QWidget *root)
{
    const QList<QWidget *> order = readingOrder(root);
    if (order.isEmpty())
        return;
    // The control from which Tab reaches the first of them now: the nearest
    // one before it in the chain that lies outside `root`.
    const QSet<QWidget *> mine(order.begin(), order.end());
    QWidget *window = root->window();
    QWidget *first = nullptr;
    // The chain is a ring, so the search ends on coming back to the window. Whichever member Tab
    // meets first marks where the group sits now.
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (mine.contains(w)) {
            first = w;
            break;
        }
    }
    QWidget *before = nullptr;
    if (first) {
        // Walks backwards past members of the group and widgets that refuse Tab. Reaching the
        // window means nothing suitable precedes the group, and `before` stays null.
        for (QWidget *w = first->previousInFocusChain(); w && w != first; w = w->previousInFocusChain()) {
            if (w == window)
                break;
            if (!root->isAncestorOf(w) && w != root && takesTab(w)) {
                before = w;
                break;
            }
        }
    }
    // Has to come before the loop below, which hangs each later control on the one before it,
    // starting from this anchor.
    if (before)
        QWidget::setTabOrder(before, order.first());
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget *firstFocusable(QWidget *root)
{
    // Visibility is asked relative to the window, so this also works before the window itself is
    // shown.
    for (QWidget *w : readingOrder(root))
        if (w->isVisibleTo(root->window()) && w->isEnabled())
            return w;
    return nullptr;
}

} // namespace qv
