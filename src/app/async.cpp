/*
 * Awaits a task to its end, turning an escaping exception into a log entry.
 */
#include "app/async.h"

#include "app/error_log.h"

namespace qv::detail {

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ErrorLog::uncaught(std::current_exception());
    }
}

} // namespace qv::detail
