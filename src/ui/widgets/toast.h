#pragma once

// Short results and errors in a floating toast.

#include <QString>

class QWidget;

namespace qv {

// Shows `message` centred in a floating rounded toast over the window of
// `context`, replacing the toast that is showing. It hides itself after four
// seconds. Returns the toast widget.
QWidget *toast(QWidget *context, const QString &message);
// The toast showing now, if any.
QWidget *currentToast();

} // namespace qv
