#include "state/token_store.h"

#include "platform/platform.h"

#include <stdexcept>

namespace qv {

QCoro::Task<std::optional<QString>> TokenStore::read()
{
    try {
        const std::optional<QString> secure = co_await secureStorage().read(key);
        if (secure && !secure->isEmpty())
            co_return secure;
    } catch (...) {
        // A secure storage that does not work counts as nothing found.
    }
    std::optional<QString> stored;
    try {
        stored = preferences().text(key);
    } catch (...) {
    }
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    // An older install kept it in the preferences: move it.
    co_await write(*stored);
    co_return stored;
}

QCoro::Task<> TokenStore::write(QString token)
{
    SecureStorage &secure = secureStorage();
    bool wroteSomething = false;
    try {
        co_await secure.write(key, token);
        wroteSomething = true;
        const std::optional<QString> back = co_await secure.read(key);
        if (back != token)
            throw std::runtime_error("secure storage read-back failed");
        preferences().remove(key);
        co_await preferences().flush();
        co_return;
    } catch (...) {
    }
    // A storage that keeps something else than it was given must not hand
    // that back on the next start: drop its copy and keep ours.
    if (wroteSomething) {
        try {
            co_await secure.remove(key);
        } catch (...) {
        }
    }
    try {
        preferences().setText(key, token);
        co_await preferences().flush();
    } catch (...) {
    }
}

QCoro::Task<> TokenStore::remove()
{
    try {
        co_await secureStorage().remove(key);
    } catch (...) {
    }
    try {
        preferences().remove(key);
        co_await preferences().flush();
    } catch (...) {
    }
}

} // namespace qv
