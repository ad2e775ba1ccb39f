/*
 * Passes escaped exceptions to one replaceable sink, or to the Qt warning log when none is set.
 */
#include "base/errors.h"

#include <QtDebug>
#include <stdexcept>

namespace qv {

namespace {
ErrorSink g_sink = nullptr;
} // namespace

void setErrorSink(ErrorSink sink) noexcept
{
    g_sink = sink;
}

void reportUncaught(const std::exception_ptr &error) noexcept
{
    if (g_sink) {
        g_sink(error);
        return;
    }
    // Rethrowing is the way to reach the message behind an exception pointer.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qWarning("uncaught: %s", e.what());
    } catch (...) {
        qWarning("uncaught: unknown error");
    }
}

} // namespace qv
