/*
 * Turns termination signals into a Qt signal: the handler writes a byte to a pipe, a socket
 * notifier wakes the event loop, and requested() is emitted there. The constructor readies the
 * pipe before installing the handlers, and the destructor restores the earlier ones before closing
 * it. Separately, on Linux a child process is set to be killed with its parent.
 */
#include "platform/end_requests.h"

#include <QProcess>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

namespace qv {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, for the handler (-1: nobody watches).
volatile sig_atomic_t writeEnd = -1;

// Only what is safe in a signal handler: one byte into the pipe.
extern "C" void onEndSignal(int)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

struct EndRequests::Watch {
    int fds[2] = {-1, -1};
    std::array<struct sigaction, kSignals.size()> previous{};
    std::unique_ptr<QSocketNotifier> notifier;
};

EndRequests::EndRequests(QObject *parent)
    : QObject(parent)
    , _watch(std::make_unique<Watch>())
{
    // Without a pipe no handler is installed and the signals keep their earlier effect; the
    // descriptors stay -1, which the destructor checks.
    if (::pipe(_watch->fds) != 0)
        return;
    for (const int fd : _watch->fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC); // not handed to the core or the tools
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    _watch->notifier = std::make_unique<QSocketNotifier>(_watch->fds[0], QSocketNotifier::Read);
    connect(_watch->notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        bool any = false;
        // Reads until the non-blocking pipe is empty, so three signals arriving together give one
        // requested().
        while (::read(_watch->fds[0], bytes, sizeof bytes) > 0)
            any = true;
        if (any)
            emit requested();
    });
    writeEnd = _watch->fds[1];
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &_watch->previous[i]);
}

EndRequests::~EndRequests()
{
    if (_watch->fds[0] < 0)
        return;
    // Handlers go back first, so that no later signal writes to a closed descriptor.
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &_watch->previous[i], nullptr);
    writeEnd = -1;
    _watch->notifier.reset();
    ::close(_watch->fds[0]);
    ::close(_watch->fds[1]);
}

void endWithThisProcess(QProcess &process)
{
#if defined(Q_OS_LINUX)
    // Taken before the fork: in the child, getppid() no longer matches it once the parent has
    // died.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // This process may have ended before the child asked.
        if (::getppid() != parent)
            ::_exit(1);
    });
#else
    Q_UNUSED(process);
#endif
}

} // namespace qv
