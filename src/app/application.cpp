/*
 * Wraps Qt's event delivery in a catch-all: a handler's exception is logged and its event reported
 * as not handled.
 */
#include "app/application.h"

#include "state/error_log.h"

namespace qv {

QvApplication::QvApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool QvApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorLog::toolkitError(std::current_exception());
        return false;
    }
}

} // namespace qv
