#include "platform/end_requests.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QProcess>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace qv {

struct EndRequests::Watch : QAbstractNativeEventFilter {
    EndRequests *owner = nullptr;
    bool ended = false;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        // The session ends (every top-level window hears it; once is
        // enough). The process may be ended as soon as this returns: the
        // handlers do their work now, while the system shows why it waits.
        if (msg->message == WM_ENDSESSION && msg->wParam && !ended) {
            ended = true;
            ShutdownBlockReasonCreate(msg->hwnd, L"Quorvel отключает VPN");
            emit owner->requested();
            ShutdownBlockReasonDestroy(msg->hwnd);
        }
        // Qt answers the session's messages as usual.
        return false;
    }
};

EndRequests::EndRequests(QObject *parent)
    : QObject(parent)
    , _watch(std::make_unique<Watch>())
{
    _watch->owner = this;
    QCoreApplication::instance()->installNativeEventFilter(_watch.get());
}

EndRequests::~EndRequests()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(_watch.get());
}

namespace {

// The job of the children tied to this process. Its one handle is never
// closed: the system closes it when this process ends, however it ends, and
// the job then ends every process in it.
HANDLE childJob()
{
    static const HANDLE job = [] {
        const HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (!j)
            return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(j);
            return HANDLE(nullptr);
        }
        return j;
    }();
    return job;
}

} // namespace

void endWithThisProcess(QProcess &process)
{
    // Into the job as soon as it runs, before it can start anything of its own.
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        const HANDLE job = childJob();
        if (!job)
            return;
        const HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
        if (!child)
            return;
        AssignProcessToJobObject(job, child);
        CloseHandle(child);
    });
}

} // namespace qv
