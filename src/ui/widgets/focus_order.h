#pragma once

// The order in which Tab reaches the controls of a view.

#include <QList>

class QWidget;

namespace qv {

// The controls inside `root` that Tab can reach, in reading order: the order
// in which the layouts place them, depth first; children that no layout
// places come after those it does, by their places (top to bottom, then
// left to right). Hidden
// controls are listed too, so that they have their place when shown.
QList<QWidget *> readingOrder(QWidget *root);

// Puts the controls of readingOrder(root) one after another in the focus
// chain, where the first of them was reached from (after the control before
// it outside `root`). Views that make controls later (a list rebuilt from
// new data) call it after each change: Qt puts a new control at the end of
// the chain.
void orderFocus(QWidget *root);

// The first control of `root` that can take the focus now (shown, enabled),
// in reading order; none when there is none.
QWidget *firstFocusable(QWidget *root);

} // namespace qv
