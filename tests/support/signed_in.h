#pragma once

#include "state/app_state.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <memory>

namespace qvtest {

// A signed-in app on the stand-in service, as the tests of the state and the
// screens need it: a service of its own, a temporary platform (preferences in
// a temporary file, the keychain in memory), shortened durations without a
// sync of its own, the geo files in a temporary support folder, and an
// AppState with an engine double, started with the token of `account` stored
// and the public lists in.
class SignedIn {
public:
    explicit SignedIn(const QString &account = QStringLiteral("demo"));
    ~SignedIn();
    SignedIn(const SignedIn &) = delete;
    SignedIn &operator=(const SignedIn &) = delete;

    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    DevServer server;
    QTemporaryDir support;
    FakeEngine *engine = nullptr; // owned by the state
    std::unique_ptr<qv::AppState> state;
    QString token;

    // A request to the service's test controls: its JSON answer (null when
    // the answer is not JSON).
    qv::Json dev(const QByteArray &verb, const QString &path, const qv::Json &body = qv::Json::object());
    // How often the service answered `what` ("GET /api/app/v1/me").
    int count(const QString &what);
};

} // namespace qvtest
