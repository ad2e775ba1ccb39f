/*
 * Holds one process-wide environment, made on first use; an override copies it, lets callers edit
 * the shared value in place and moves the copy back when destroyed.
 */
#include "base/environment.h"

namespace qv {

namespace {
Environment &current()
{
    static Environment value;
    return value;
}
} // namespace

const Environment &environment()
{
    return current();
}

EnvironmentOverride::EnvironmentOverride()
    : _saved(std::make_unique<Environment>(current()))
{
}

EnvironmentOverride::~EnvironmentOverride()
{
    current() = std::move(*_saved);
}

Environment &EnvironmentOverride::operator*() const
{
    return current();
}

Environment *EnvironmentOverride::operator->() const
{
    return &current();
}

} // namespace qv
