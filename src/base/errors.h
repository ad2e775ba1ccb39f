#pragma once

#include <exception>

namespace qv {

// Where errors go that nothing else handled: a task started with spawn() that
// threw, or an event handler that threw. The error log installs itself here;
// until then the text is printed.
using ErrorSink = void (*)(const std::exception_ptr &error) noexcept;

void setErrorSink(ErrorSink sink) noexcept;
void reportUncaught(const std::exception_ptr &error) noexcept;

} // namespace qv
