#pragma once

#include <QCoroTask>
#include <utility>

namespace qv {

namespace detail {
QCoro::Task<> guarded(QCoro::Task<> task);
template <typename T> QCoro::Task<> dropResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

// Starts a task without waiting for it. Tasks start at once and run to their
// end; an exception that escapes one goes to the error log instead of
// vanishing with the task.
inline void spawn(QCoro::Task<> task)
{
    detail::guarded(std::move(task));
}

template <typename T> void spawn(QCoro::Task<T> task)
{
    detail::guarded(detail::dropResult(std::move(task)));
}

} // namespace qv
