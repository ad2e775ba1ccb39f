#pragma once

#include <QApplication>

namespace qv {

// The app's QApplication: an exception that escapes an event handler
// (painting, layout, input, timers) goes to the error log and the process goes on.
class QvApplication : public QApplication {
    Q_OBJECT
public:
    QvApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace qv
