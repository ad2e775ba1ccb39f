#pragma once

#include <QObject>
#include <memory>

class QProcess;

namespace qv {

// The system asking the app to end: SIGTERM, SIGINT and SIGHUP on Unix
// systems, the end of the user's session on Windows (WM_ENDSESSION). While
// the one object of the process exists, such a request no longer ends the
// process on the spot: it becomes `requested`, on the event loop, and the
// app ends in its own way (the tunnel first). On Unix the signal handler
// only writes a byte to a pipe that the event loop watches; on Windows the
// system may end the process as soon as the session's end has been handled,
// so `requested` comes from within that message and its handlers finish
// their work before they return.
class EndRequests : public QObject {
    Q_OBJECT
public:
    explicit EndRequests(QObject *parent = nullptr);
    ~EndRequests() override;

signals:
    void requested();

private:
    struct Watch;
    std::unique_ptr<Watch> _watch;
};

// Ties a child process to this one: when this process ends, however it ends
// (killed included), the child ends too. Windows: a job object that kills
// its processes when its last handle, this process's, closes; Linux: the
// child is killed when the thread that started it ends (PR_SET_PDEATHSIG);
// elsewhere nothing. Call before `start`.
void endWithThisProcess(QProcess &process);

} // namespace qv
