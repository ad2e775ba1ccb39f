/*
 * Brings up a signed-in app for a test: starts the service, points the environment at it, stores a
 * session token, then builds the AppState on a fake engine and initialises it. The order matters,
 * because init() must find the origin and the token in place. Each failed step ends the run
 * through qFatal. dev() and count() talk to the service's own controls afterwards.
 */
#include "support/signed_in.h"

#include "base/frame_clock.h"
#include "state/token_store.h"

#include <QtTest>

namespace qvtest {

SignedIn::SignedIn(const QString &account)
{
    if (!server.start())
        qFatal("the stand-in service did not start");
    env->backendOrigin = server.origin();
    env->supportDirectory = support.path();
    env->timings.syncPeriod = std::chrono::hours(1); // no sync of its own during a test
    qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
    const qv::Json session = dev("POST", QStringLiteral("/dev/session"), {{"account", account.toStdString()}});
    if (!session.is_object() || !session.contains("token") || !session["token"].is_string())
        qFatal("no session for %s", qPrintable(account));
    token = QString::fromStdString(session["token"].get<std::string>());
    if (!run(qv::TokenStore::write(token)).ok())
        qFatal("the token was not stored");
    // The raw pointer is taken before the move, since the state owns the engine from then on; it
    // dangles once the state is reset.
    auto fake = std::make_unique<FakeEngine>();
    engine = fake.get();
    state = std::make_unique<qv::AppState>(std::move(fake));
    if (!run(state->init()).ok() || !state->loggedIn())
        qFatal("init failed");
    // The public lists are in (the configuration comes after the countries,
    // with a change of its own that a test must not count).
    for (int i = 0; i < 300 && !(state->countries().size() > 0 && state->publicConfig()); ++i)
        QTest::qWait(10);
    // The loop waits about 3 s at most (300 times 10 ms).
    if (!state->publicConfig())
        qFatal("the public lists did not come");
}

SignedIn::~SignedIn()
{
    state.reset();
}

qv::Json SignedIn::dev(const QByteArray &verb, const QString &path, const qv::Json &body)
{
    const auto [status, answer] = server.request(verb, path, QByteArray::fromStdString(body.dump()));
    // With exceptions off, an answer that is not JSON becomes a discarded value, which fails
    // is_object().
    return qv::Json::parse(answer.toStdString(), nullptr, false);
}

int SignedIn::count(const QString &what)
{
    const qv::Json counts = dev("GET", QStringLiteral("/dev/counts"))["counts"];
    const std::string key = what.toStdString();
    // A request the service has not counted gives 0.
    return counts.is_object() && counts.contains(key) && counts[key].is_number_integer() ? counts[key].get<int>() : 0;
}

} // namespace qvtest
