#include "state/token_store.h"

#include "base/async.h"
#include "base/environment.h"
#include "platform/platform.h"

#include <exception>
#include <memory>

namespace qv {

namespace {

// A keychain that prompts (a locked keyring) can keep a call waiting for as
// long as nobody answers. After the wait the call counts as failed and the
// fallback rules apply; the call itself may still end later.
template <typename T> QCoro::Task<T> withinWait(QCoro::Task<T> task)
{
    struct Shared {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::shared_ptr<EventWait> wait;
    };
    auto shared = std::make_shared<Shared>();
    spawn([](QCoro::Task<T> t, std::shared_ptr<Shared> s) -> QCoro::Task<> {
        try {
            // Into a named local first: GCC 12 loses a co_await result used
            // directly as an argument.
            T got = co_await std::move(t);
            s->value.emplace(std::move(got));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (s->wait)
            s->wait->end();
    }(std::move(task), shared));
    EventWait::Ready ready = [shared] { return shared->done; };
    EventWait::Arm arm = [shared](const std::shared_ptr<EventWait> &w) { shared->wait = w; };
    QCoro::Task<bool> waiting = EventWait::until(std::move(ready), std::move(arm), timings().secureStorageWait);
    co_await std::move(waiting);
    if (!shared->done)
        throw SecureStorageError("secure storage: no answer in time");
    if (shared->error)
        std::rethrow_exception(shared->error);
    T result = std::move(*shared->value);
    co_return result;
}

QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

QCoro::Task<std::optional<QString>> secureRead(QString key)
{
    QCoro::Task<std::optional<QString>> reading = withinWait(secureStorage().read(key));
    std::optional<QString> value = co_await std::move(reading);
    co_return value;
}

QCoro::Task<> secureWrite(QString key, QString token)
{
    QCoro::Task<bool> writing = withinWait(finished(secureStorage().write(key, token)));
    co_await std::move(writing);
}

QCoro::Task<> secureRemove(QString key)
{
    QCoro::Task<bool> removing = withinWait(finished(secureStorage().remove(key)));
    co_await std::move(removing);
}

// Keeps the token in the preferences store. A store that cannot write leaves
// the token in memory only, for this run.
QCoro::Task<> keepInPreferences(QString key, QString token)
{
    try {
        preferences().setText(key, token);
        co_await preferences().flush();
    } catch (const PreferencesError &) {
    }
}

} // namespace

QCoro::Task<std::optional<QString>> TokenStore::read()
{
    try {
        const std::optional<QString> secure = co_await secureRead(key);
        if (secure && !secure->isEmpty())
            co_return secure;
    } catch (const SecureStorageError &) {
        // A secure storage that does not work counts as nothing found.
    }
    const std::optional<QString> stored = preferences().text(key);
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    // An older install kept it in the preferences: move it.
    co_await write(*stored);
    co_return stored;
}

QCoro::Task<> TokenStore::write(QString token)
{
    bool verified = false;
    bool mangled = false;
    try {
        co_await secureWrite(key, token);
        const std::optional<QString> back = co_await secureRead(key);
        verified = back == token;
        mangled = !verified;
    } catch (const SecureStorageError &) {
    }
    if (verified) {
        // The token lives in one place only. When the preferences cannot drop
        // their copy, the keychain's verified one stays all the same.
        try {
            preferences().remove(key);
            co_await preferences().flush();
            co_return;
        } catch (const PreferencesError &) {
        }
        co_await keepInPreferences(key, token);
        co_return;
    }
    // A storage that keeps something else than it was given must not hand
    // that back on the next start: drop its copy and keep ours.
    if (mangled) {
        try {
            co_await secureRemove(key);
        } catch (const SecureStorageError &) {
        }
    }
    co_await keepInPreferences(key, token);
}

QCoro::Task<> TokenStore::remove()
{
    try {
        co_await secureRemove(key);
    } catch (const SecureStorageError &) {
    }
    try {
        preferences().remove(key);
        co_await preferences().flush();
    } catch (const PreferencesError &) {
    }
}

} // namespace qv
