#pragma once

// How every operation of the state that asks the backend tells its outcome
// to the person: one mapping of refusals, time-outs and lost connections.

#include "api/api.h"
#include "base/async.h"
#include "platform/network.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace qv {

// What a backend call ended with: its value, or the words for the person.
template <typename T> struct CallResult {
    std::optional<T> value;
    std::optional<QString> failure;
};

// Waits for `call` on behalf of `owner` (see guarded). A refusal gives the
// backend's own message, a time-out or a lost connection gives `offline`.
// Anything else (the owner gone, a fault) is thrown on.
template <typename T> QCoro::Task<CallResult<T>> callBackend(QObject *owner, QCoro::Task<T> call, QString offline)
{
    CallResult<T> result;
    try {
        result.value = co_await guarded(owner, std::move(call));
    } catch (const ApiError &e) {
        result.failure = e.message;
    } catch (const TimeoutError &) {
        result.failure = std::move(offline);
    } catch (const NetworkError &) {
        result.failure = std::move(offline);
    }
    co_return result;
}

// The same for a call without a value: nothing when it went through.
inline QCoro::Task<std::optional<QString>> callBackend(QObject *owner, QCoro::Task<> call, QString offline)
{
    std::optional<QString> failure;
    try {
        co_await guarded(owner, std::move(call));
    } catch (const ApiError &e) {
        failure = e.message;
    } catch (const TimeoutError &) {
        failure = std::move(offline);
    } catch (const NetworkError &) {
        failure = std::move(offline);
    }
    co_return failure;
}

} // namespace qv
