#pragma once

// The text scale a screen hands down to the views inside it.

#include <QEvent>
#include <QtGlobal>

class QWidget;

namespace qv {

// Sets the text scale `host` and every view inside it use (the shell sets the
// television one on a television-sized window; a dialog sets its own), and
// tells the views inside that already exist (textScaleChanged()).
void setTextScale(QWidget *host, qreal scale);
// The scale set on the nearest of `view` and its ancestors; 1 without one.
qreal textScaleOf(const QWidget *view);

// The event a view receives when the text scale around it changes. Views
// that draw text read textScaleOf() when they measure and paint, and on this
// event (and on a change of parent) measure again.
QEvent::Type textScaleChanged();
// True for the events after which a text view measures again: the text
// scale's change, a change of parent and the polish before it is first shown
// (a view made before its branch was placed under the host).
bool changesTextScale(const QEvent *event);

} // namespace qv
