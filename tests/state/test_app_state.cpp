#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/build_config.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/fake_engine.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace qvtest;
using qv::AppState;
using qv::Json;

namespace {

// One app start against the stand-in service: preferences and keychain of
// its own, shortened durations.
struct Fixture {
    // Members are destroyed in reverse order, so the server, the timings and the platform go while
    // this override still stands.
    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform;
    ShortTimings timings;
    DevServer server;

    Fixture()
    {
        // The origin is read only after the server has started. A failure here ends the whole run
        // through qFatal, since a constructor has no way to fail just the current test.
        if (!server.start())
            qFatal("the stand-in service did not start");
        env->backendOrigin = server.origin();
        // The activity is one object shared by all tests of the process. A test that stopped
        // halfway could leave it hidden, and then sync() would send nothing.
        qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
    }

    // Has the service open a session and returns its token. Nothing is signed in by this: the
    // caller writes the token to TokenStore before a start or hands it to saveToken(). The account
    // name goes into the JSON unescaped, so it must not contain quotes or backslashes.
    QString session(const char *account = "demo")
    {
        const auto [status, body] =
            server.request("POST", "/dev/session", QByteArray("{\"account\":\"") + account + "\"}");
        if (status != 200)
            qFatal("no session: %d %s", status, body.constData());
        return QString::fromStdString(Json::parse(body.toStdString())["token"].get<std::string>());
    }
    // The key is the method and the path, as in "GET /api/app/v1/me". A key the service has not
    // counted reads as 0, so a misspelt one looks just like a request that was never made.
    int count(const char *what)
    {
        const auto [status, body] = server.request("GET", "/dev/counts");
        const Json counts = Json::parse(body.toStdString())["counts"];
        return counts.contains(what) ? counts[what].get<int>() : 0;
    }
    // With `tunnelUp`, the engine reports a tunnel that survived the last run.
    std::unique_ptr<AppState> start(bool tunnelUp = false)
    {
        auto engine = std::make_unique<FakeEngine>();
        // Set before the state takes the engine, so init() already finds the tunnel up.
        engine->running = tunnelUp;
        auto state = std::make_unique<AppState>(std::move(engine));
        const Outcome o = run(state->init());
        if (!o.ok())
            qFatal("init failed: %s", qPrintable(o.errorText()));
        return state;
    }
};

// A keychain that takes its time to write (a keyring that asks first).
class SlowSecureStorage final : public qv::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // The flag rises before the wait and the value goes in after it. That leaves 150 ms in
        // which a test can see a write under way while read() still finds nothing new.
        writing = true;
        co_await QCoro::sleepFor(150ms);
        values.insert(key, value);
        writing = false;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
    QHash<QString, QString> values;
    bool writing = false;
};

// A backend of fixed answers for "/servers" and "/me", and a state started
// against it with a stored token.
struct Backend {
    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    RawHttpServer server;

    // An empty argument stands for a plain successful answer: no countries, or an account without
    // a subscription.
    Backend(QByteArray servers, QByteArray me)
    {
        if (servers.isEmpty())
            servers = R"({"ok":true,"countries":[]})";
        if (me.isEmpty())
            me = R"({"ok":true})";
        // Copies are captured, as the handler outlives the constructor's arguments. Targets are
        // matched by their ending, so the API prefix does not matter, and any other request simply
        // succeeds.
        server.setHandler([servers, me](const RawHttpServer::Request &r) {
            if (r.target.endsWith("/me"))
                return RawHttpServer::Response{200, me};
            if (r.target.endsWith("/servers"))
                return RawHttpServer::Response{200, servers};
            return RawHttpServer::Response{200, R"({"ok":true})"};
        });
        env->backendOrigin = server.origin();
        // An hour is far longer than a test, so the timer sends no "/me" of its own.
        env->timings.syncPeriod = 1h;
        qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
    }
    // A destructor's body runs before the members are destroyed, so the server is still there to
    // answer. The state has to be declared after the Backend to be gone by now.
    ~Backend()
    {
        // The states are gone; requests they left out end here, answered,
        // rather than after the last test.
        QTRY_COMPARE_WITH_TIMEOUT(qv::EventWait::waiting(), 0, 5000);
    }
    explicit Backend(QByteArray servers)
        : Backend(std::move(servers), {})
    {
    }
    std::unique_ptr<AppState> start()
    {
        // Stored first because init() picks the token up. Any text will do here: the handler does
        // not look at the Authorization header.
        if (!run(qv::TokenStore::write("t")).ok())
            qFatal("no token stored");
        auto state = std::make_unique<AppState>(std::make_unique<FakeEngine>());
        if (!run(state->init()).ok())
            qFatal("init failed");
        return state;
    }
};

// Two accounts behind their tokens, "a" and "b", each with its own days and
// personal link; an account answer can be held back for a while, as a slow
// network would.
struct TwoAccounts {
    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    RawHttpServer server;
    // Read while a request is being handled. A change shows in the next answer, while one already
    // held back keeps the old number.
    int daysOfA = 10;
    bool holdNext = false; // the next answer of "/me" comes 400 ms late

    // The body of a "/me" answer with an active subscription. The days and the link tell a test
    // whose account it is looking at.
    static QByteArray me(int days, const char *link)
    {
        return QByteArray::fromStdString(
            Json{{"ok", true}, {"subscription", {{"active", true}, {"days_left", days}, {"personal_link", link}}}}
                .dump());
    }

    TwoAccounts()
    {
        server.setHandler([this](const RawHttpServer::Request &r) {
            // Only "/me" looks at the token. Signing out and loading the lists succeed with any.
            if (!r.target.endsWith("/me"))
                return RawHttpServer::Response{200, R"({"ok":true})"};
            const QByteArray auth = r.header("Authorization");
            // What a request gets when its token is neither "a" nor "b".
            RawHttpServer::Response answer{401, R"({"ok":false,"error":"unauthorized","message":"Войдите снова"})"};
            if (auth == "Bearer a")
                answer = {200, me(daysOfA, "https://a.example/sub/a")};
            else if (auth == "Bearer b")
                answer = {200, me(90, "https://b.example/sub/b")};
            // Reading the flag also clears it, so exactly one answer is late. Its body is already
            // built at this point: with 10 days set when the request came in, it says 10 even if
            // daysOfA becomes 40 during the 400 ms.
            if (std::exchange(holdNext, false))
                answer.delayMs = 400;
            return answer;
        });
        env->backendOrigin = server.origin();
        env->timings.syncPeriod = 1h;
        qv::AppActivity::instance().didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
    }
    ~TwoAccounts() { QTRY_COMPARE_WITH_TIMEOUT(qv::EventWait::waiting(), 0, 5000); }

    int meRequests() const
    {
        return int(std::count_if(server.requests.begin(), server.requests.end(),
                                 [](const RawHttpServer::Request &r) { return r.target.endsWith("/me"); }));
    }

    // Signed in as "a".
    std::unique_ptr<AppState> start()
    {
        if (!run(qv::TokenStore::write("a")).ok())
            qFatal("no token stored");
        auto state = std::make_unique<AppState>(std::make_unique<FakeEngine>());
        // Being signed in is checked too, as init() also succeeds when the token is refused.
        if (!run(state->init()).ok() || !state->loggedIn())
            qFatal("init failed");
        return state;
    }
};

} // namespace

// There is no init() or cleanup() here: the locals of each test set up its surroundings and take
// them down. The order of declaration therefore matters, with the environment first and the state
// after it.
class TestAppState : public QObject {
    Q_OBJECT
private slots:
    void firstStartAndRestart()
    {
        Fixture f;
        QString id;
        {
            // The inner block ends the first state before the preferences are reopened, as
            // quitting the app would.
            auto state = f.start();
            QVERIFY(state->ready());
            id = state->installId();
            QCOMPARE(id.size(), 32);
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
            QCOMPARE(state->api().installId, id);
            QCOMPARE(state->api().baseUrl, f.server.apiBase());
            // Nothing saved: the defaults.
            QCOMPARE(state->server(), QString("auto"));
            QVERIFY(state->smart());
            QVERIFY(!state->hintSeen());
            QVERIFY(!state->onboarded());
            QVERIFY(!state->loggedIn());
            QVERIFY(!state->me());
            // The public lists arrive without waiting for them.
            QTRY_VERIFY_WITH_TIMEOUT(state->countries().size() >= 5 && state->publicConfig(), 3000);
        }
        f.platform.reopenPreferences();
        // The second start has to take its id from what the first one saved; a newly made id would
        // differ.
        auto again = f.start();
        QCOMPARE(again->installId(), id);
    }

    void preferencesWithWrongTypes()
    {
        Fixture f;
        {
            // Written past the app's own preferences. The block matters: QSettings writes its
            // changes out at the latest when it is destroyed, which has to happen before the file
            // is reopened.
            QSettings raw(f.platform.settingsFile(), QSettings::IniFormat);
            // An INI file keeps values as text, so "true" is as good as a boolean. "yes please"
            // and 17 are not, and the defaults apply: not onboarded, smart on. One bad value
            // leaves the others readable.
            raw.setValue("onboarded", "yes please");
            raw.setValue("smart", 17);
            raw.setValue("server", "de");
            raw.setValue("hint_seen", "true");
        }
        f.platform.reopenPreferences();
        auto state = f.start();
        QVERIFY(!state->onboarded());
        QVERIFY(state->smart());
        QCOMPARE(state->server(), QString("de"));
        QVERIFY(state->hintSeen());
        QCOMPARE(state->installId().size(), 32);
    }

    void storedTokenRestoredAndMeLoaded()
    {
        Fixture f;
        QVERIFY(run(qv::TokenStore::write(f.session())).ok());
        auto state = f.start();
        QVERIFY(state->loggedIn());
        QVERIFY(state->me()); // loaded before ready
        QVERIFY(state->subActive());
        QVERIFY(state->personalLink());
        QVERIFY(state->daysLeft() > 0);
    }

    void firstMeAnswering401DropsTokenBeforeReady()
    {
        Fixture f;
        f.env->timings.syncPeriod = 1h; // no periodic reload of the lists
        const QString token = f.session();
        // Revoked on the service only. The token is still in the keychain, so the start finds it
        // and learns from the 401 that it is dead.
        f.server.request("POST", "/dev/revoke", QByteArray("{\"token\":\"") + token.toUtf8() + "\"}");
        QVERIFY(run(qv::TokenStore::write(token)).ok());
        auto state = f.start();
        QVERIFY(state->ready());
        QVERIFY(!state->loggedIn());
        QVERIFY(!state->me());
        // Two layers: the outer optional holds the result of the read, the inner one says whether
        // a token was there.
        auto [o, stored] = runValue(qv::TokenStore::read());
        QVERIFY(!*stored);
        QTRY_COMPARE_WITH_TIMEOUT(state->signedOutNotice(), std::optional<QString>(AppState::kNotice), 2000);

        // The server list and the public configuration, asked for with the
        // dead token, were refused too: the next sign-in loads them.
        QVERIFY(!state->publicConfig());
        // saveToken() takes the whole answer of a sign-in and picks "token" out of it.
        Json answer = Json::object();
        answer["token"] = f.session().toStdString();
        QVERIFY(run(state->saveToken(answer)).ok());
        QTRY_VERIFY_WITH_TIMEOUT(state->publicConfig().has_value(), 3000);
        QVERIFY(!state->countries().empty());
    }

    void syncNotifiesOnlyOnTextChange()
    {
        Fixture f;
        f.env->timings.syncPeriod = 1h; // syncs by hand below: a periodic one in flight would make them no-ops
        const QString token = f.session();
        QVERIFY(run(qv::TokenStore::write(token)).ok());
        auto state = f.start();
        // Sets the exact text of the "/me" answer for this token. The body travels as a JSON
        // string inside the request, so key order and spelling reach the app unchanged.
        auto setMe = [&](const QByteArray &raw) {
            Json body = Json::object();
            body["token"] = token.toStdString();
            body["body"] = raw.toStdString();
            f.server.request("POST", "/dev/me-body", QByteArray::fromStdString(body.dump()));
        };
        // (moc reads "//" inside a raw string as a comment: keep such strings on lines of their own)
        const QByteArray first =
            R"({"ok":true,"subscription":{"active":true,"days_left":3.9,"link":"http://x/sub"},"n":1})";
        setMe(first);
        QVERIFY(run(state->sync()).ok());
        // Days are cut, not rounded: 3.9 gives 3.
        QCOMPARE(state->daysLeft(), 3);

        // The spy is attached once the first body is in, so it counts only what the next two syncs
        // cause.
        QSignalSpy changed(state.get(), &AppState::changed);
        QVERIFY(run(state->sync()).ok());
        QCOMPARE(changed.count(), 0); // same text

        const QByteArray reordered =
            R"({"ok":true,"n":1,"subscription":{"active":true,"days_left":3.9,"link":"http://x/sub"}})";
        setMe(reordered);
        QVERIFY(run(state->sync()).ok());
        QCOMPARE(changed.count(), 1); // same content, other key order
        // This also shows that Json keeps keys in the order received: "ok", "n", "subscription". A
        // type that sorts its keys would put "n" first, and the texts would differ.
        QCOMPARE(QByteArray::fromStdString(state->me()->dump()), reordered);
    }

    void everyTwentiethSuccessfulSyncReloadsLists()
    {
        Fixture f;
        f.env->timings.syncPeriod = 1h; // syncs by hand below
        QVERIFY(run(qv::TokenStore::write(f.session())).ok());
        auto state = f.start();
        // Waits for the start's own load of the lists, so that it cannot be mistaken for a reload
        // further down.
        QTRY_COMPARE_WITH_TIMEOUT(f.count("GET /api/app/v1/config"), 1, 3000);
        // The "/me" of the start is not one of the twenty. Nineteen syncs after it leave the lists
        // at one load each, and the twentieth makes it two.
        const int meBefore = f.count("GET /api/app/v1/me");
        for (int i = 1; i <= 19; ++i)
            QVERIFY(run(state->sync()).ok());
        QCOMPARE(f.count("GET /api/app/v1/servers"), 1);
        QCOMPARE(f.count("GET /api/app/v1/me"), meBefore + 19);
        QVERIFY(run(state->sync()).ok());
        QCOMPARE(f.count("GET /api/app/v1/me"), meBefore + 20);
        // Read without waiting: the reload has reached the service by the time the twentieth sync
        // returns.
        QCOMPARE(f.count("GET /api/app/v1/servers"), 2);
        QCOMPARE(f.count("GET /api/app/v1/config"), 2);
    }

    void failedSyncIsNotCounted()
    {
        qv::EnvironmentOverride env;
        TempPlatform platform(TempPlatform::Keychain::Memory);
        ShortTimings timings;
        env->timings.syncPeriod = 1h; // syncs by hand below
        // The handler holds a reference to this flag and reads it at each request, so one
        // assignment turns the backend from failing to answering. It is declared before the server
        // to outlive it.
        bool meFails = true;
        RawHttpServer server([&meFails](const RawHttpServer::Request &r) {
            if (r.target.endsWith("/me"))
                return meFails ? RawHttpServer::Response{502, "<html>bad gateway</html>", "text/html"}
                               : RawHttpServer::Response{200, R"({"ok":true})"};
            // The lists always succeed. Another load of them can then only come from the count of
            // syncs, not from a retry after a failure.
            return RawHttpServer::Response{200, R"({"ok":true,"countries":[]})"};
        });
        env->backendOrigin = server.origin();
        QVERIFY(run(qv::TokenStore::write("t")).ok());
        AppState state(std::make_unique<FakeEngine>());
        QVERIFY(run(state.init()).ok());
        QVERIFY(state.loggedIn()); // a failed first "/me" other than 401 keeps the sign-in
        auto requests = [&](const char *tail) {
            return std::ranges::count_if(server.requests, [tail](const auto &r) { return r.target.endsWith(tail); });
        };
        QTRY_COMPARE_WITH_TIMEOUT(requests("/servers"), 1, 3000);
        for (int i = 0; i < 20; ++i) {
            const auto before = requests("/me");
            // The 502 does not come out of sync(): its outcome is a success either way, so the
            // number of requests is what shows that it ran.
            QVERIFY(run(state.sync()).ok());
            QCOMPARE(requests("/me"), before + 1); // a failed sync does not block the next one
        }
        QCOMPARE(requests("/servers"), 1); // twenty failed syncs counted nothing
        // From here the count has to start at zero. Had even one failure been counted, the reload
        // would come before the twentieth success and the check after nineteen would fail.
        meFails = false;
        for (int i = 0; i < 19; ++i)
            QVERIFY(run(state.sync()).ok());
        QCOMPARE(requests("/servers"), 1);
        QVERIFY(run(state.sync()).ok());
        QCOMPARE(requests("/servers"), 2); // the twentieth successful one
    }

    void syncWaitsForTheForeground()
    {
        Fixture f;
        QVERIFY(run(qv::TokenStore::write(f.session())).ok());
        f.env->timings.syncPeriod = 1h; // only the syncs below
        auto state = f.start();
        const int before = f.count("GET /api/app/v1/me");
        auto &activity = qv::AppActivity::instance();
        activity.didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Hidden);
        // In the background sync() returns at once with success and sends nothing; it does not
        // wait for the app to come back.
        QVERIFY(run(state->sync()).ok());
        QCOMPARE(f.count("GET /api/app/v1/me"), before);
        // Back in the foreground: a sync at once, without the timer.
        activity.didChangeAppLifecycleState(qv::AppActivity::Lifecycle::Resumed);
        QTRY_COMPARE_WITH_TIMEOUT(f.count("GET /api/app/v1/me"), before + 1, 2000);
    }

    void periodicSyncRuns()
    {
        Fixture f;
        QVERIFY(run(qv::TokenStore::write(f.session())).ok());
        // Taken before the start, so that the start's own request is among the three. The sync
        // period stays as ShortTimings sets it, short enough for the timer to fire at least twice
        // within the limit.
        const int before = f.count("GET /api/app/v1/me");
        auto state = f.start();
        // The first "/me" of the start, then at least two of the timer.
        QTRY_VERIFY_WITH_TIMEOUT(f.count("GET /api/app/v1/me") >= before + 3, 3000);
    }

    void unauthorizedSignsOut_data()
    {
        QTest::addColumn<bool>("tunnelOn");
        QTest::newRow("tunnel off") << false;
        QTest::newRow("tunnel on") << true;
    }
    void unauthorizedSignsOut()
    {
        QFETCH(bool, tunnelOn);
        Fixture f;
        const QString token = f.session();
        QVERIFY(run(qv::TokenStore::write(token)).ok());
        auto state = f.start(tunnelOn);
        // The state owns the engine. The cast holds because start() put a FakeEngine there, and
        // the pointer is good only while the state lives.
        auto *engine = static_cast<FakeEngine *>(&state->engine());
        QCOMPARE(state->status(), tunnelOn ? qv::VpnStatus::on : qv::VpnStatus::off);
        f.server.request("POST", "/dev/revoke", QByteArray("{\"token\":\"") + token.toUtf8() + "\"}");
        QSignalSpy changed(state.get(), &AppState::changed);
        // The 401 is not an error of the sync itself. It sets off a sign-out that goes on after
        // sync() has returned, which is why the result is waited for.
        QVERIFY(run(state->sync()).ok());
        QTRY_VERIFY_WITH_TIMEOUT(!state->loggedIn() && state->signedOutNotice(), 2000);
        // The notice depends on whether a tunnel was up when the sign-out began, not on the status
        // afterwards, which is off in both rows.
        QCOMPARE(*state->signedOutNotice(), tunnelOn ? AppState::kNoticeTunnelOff : AppState::kNotice);
        QVERIFY(!state->me());
        QCOMPARE(state->status(), qv::VpnStatus::off);
        QCOMPARE(engine->running, false);
        QVERIFY(changed.count() >= 1);
        auto [o, stored] = runValue(qv::TokenStore::read());
        QVERIFY(!*stored);
    }

    // A forced sign-out still stopping the tunnel, or just ended, is
    // overtaken by the user's own sign-out (no notice) or by a sign-in after
    // it (whose token stays).
    void forcedSignOutOvertaken_data()
    {
        QTest::addColumn<bool>("underway");
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("signed out meanwhile") << true << false;
        QTest::newRow("signed out and in again meanwhile") << true << true;
        QTest::newRow("signed out just after it") << false << false;
    }
    void forcedSignOutOvertaken()
    {
        QFETCH(bool, underway);
        QFETCH(bool, signInAgain);
        Fixture f;
        const QString token = f.session();
        QVERIFY(run(qv::TokenStore::write(token)).ok());
        auto state = f.start(true);
        auto *engine = static_cast<FakeEngine *>(&state->engine());
        // With 300 ms the forced sign-out is still waiting for the engine when logout() comes.
        // With no delay it can finish and leave its notice first, which logout() then has to
        // clear.
        engine->stopDelay = underway ? 300ms : 0ms;
        f.server.request("POST", "/dev/revoke", QByteArray("{\"token\":\"") + token.toUtf8() + "\"}");
        QVERIFY(run(state->sync()).ok());
        QTRY_COMPARE(engine->stops, 1); // the forced sign-out is stopping the tunnel
        if (!underway)
            QTRY_VERIFY(state->signedOutNotice());
        QVERIFY(run(state->logout()).ok());
        const QString fresh = f.session();
        if (signInAgain) {
            Json answer = Json::object();
            answer["token"] = fresh.toStdString();
            QVERIFY(run(state->saveToken(answer)).ok());
        }
        QTRY_VERIFY(!engine->running);
        // An unwanted notice or a late removal of the new token cannot be waited for, only given
        // time to happen. The pause comes after the engine has stopped, when the overtaken
        // sign-out would carry on.
        spin(100ms);
        QVERIFY(!state->signedOutNotice());
        QCOMPARE(state->loggedIn(), signInAgain);
        auto [o, stored] = runValue(qv::TokenStore::read());
        // The first sign-out must not remove the token of the sign-in that followed it, so the
        // keychain is checked along with the state.
        QCOMPARE(*stored, signInAgain ? std::optional<QString>(fresh) : std::nullopt);
    }

    void saveTokenThenLogout()
    {
        Fixture f;
        auto state = f.start();
        // A refused first "/me" leaves nothing behind.
        Json bad = Json::object();
        bad["token"] = "not-a-token";
        const Outcome refused = run(state->saveToken(bad));
        // as() gives a pointer to the error when the outcome holds that kind and null otherwise,
        // so this line guards the access on the next one.
        QVERIFY(refused.as<qv::ApiError>());
        QCOMPARE(refused.as<qv::ApiError>()->status, 401);
        QVERIFY(!state->loggedIn());
        auto [o1, none] = runValue(qv::TokenStore::read());
        QVERIFY(!*none);
        // A refused sign-in is the sign-in's own error, not a forced sign-out.
        spin(50ms);
        QVERIFY(!state->signedOutNotice());

        // A forced sign-out leaves its notice; the next sign-in clears it.
        Json first = Json::object();
        first["token"] = f.session().toStdString();
        QVERIFY(run(state->saveToken(first)).ok());
        // Only the service forgets the token. The state still believes it is signed in until the
        // sync meets the 401.
        f.server.request("POST", "/dev/revoke", QByteArray::fromStdString(Json{{"token", first["token"]}}.dump()));
        QVERIFY(run(state->sync()).ok());
        QTRY_COMPARE_WITH_TIMEOUT(state->signedOutNotice(), std::optional<QString>(AppState::kNotice), 2000);
        Json answer = Json::object();
        answer["token"] = f.session().toStdString();
        QVERIFY(run(state->saveToken(answer)).ok());
        QVERIFY(state->loggedIn());
        QVERIFY(state->me());
        QVERIFY(!state->signedOutNotice());
        auto [o2, stored] = runValue(qv::TokenStore::read());
        QCOMPARE(**stored, QString::fromStdString(answer["token"].get<std::string>()));

        // A payment watch and a conversation are running; sign out.
        state->watchPayment(QStringLiteral("pay-1"));
        // Spawned, not run, because run() would wait for the answer and the sign-out has to happen
        // while it is still out.
        qv::spawn(state->sendSupport(QStringLiteral("вопрос"))); // its answer is still out
        QVERIFY(state->paymentWatchRunning());
        // The welcome and the question: the user's message joins the chat before the answer
        // arrives.
        QCOMPARE(state->chat().size(), 2);
        QVERIFY(state->chatBusy());
        // The backend has forgotten the token already: its 401 to the
        // sign-out is no forced sign-out either.
        f.server.request("POST", "/dev/revoke", QByteArray::fromStdString(Json{{"token", answer["token"]}}.dump()));
        QVERIFY(run(state->logout()).ok());
        // The question's answer comes back after the sign-out: dropped.
        QTRY_COMPARE(f.count("POST /api/app/v1/support/chat"), 1);
        spin(50ms);
        QVERIFY(!state->signedOutNotice());
        QVERIFY(!state->paymentWatchRunning());
        // Signing out starts the conversation over, with the welcome alone.
        QCOMPARE(state->chat().size(), 1);
        QCOMPARE(state->chat()[0].text, qv::kChatWelcome);
        QVERIFY(!state->chatBusy());
        QVERIFY(!state->loggedIn());
        QVERIFY(!state->me());
        // The sign-out request goes out once, and being refused does not keep the state from
        // signing out.
        QCOMPARE(f.count("POST /api/app/v1/auth/logout"), 1);
        auto [o3, gone] = runValue(qv::TokenStore::read());
        QVERIFY(!*gone);
    }

    void lateAccountAnswerOfAnotherSignInIsDropped_data()
    {
        QTest::addColumn<bool>("bySync");
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("refresh, then signed in as another") << false << true;
        QTest::newRow("sync, then signed in as another") << true << true;
        QTest::newRow("refresh, then signed out") << false << false;
        QTest::newRow("sync, then signed out") << true << false;
    }
    void lateAccountAnswerOfAnotherSignInIsDropped()
    {
        QFETCH(bool, bySync);
        QFETCH(bool, signInAgain);
        TwoAccounts backend;
        auto state = backend.start();
        QCOMPARE(state->daysLeft(), 10);
        // "a"'s account is asked for and its answer held; meanwhile the user
        // signs out (and in as "b").
        backend.holdNext = true;
        // Counted after the start, which has already asked for the account once.
        const int asked = backend.meRequests();
        // A QCoro task starts running when it is called, not when it is awaited. The request is on
        // its way while the lines below go on, and the task is kept to be awaited later.
        QCoro::Task<> late = bySync ? state->sync() : state->refreshMe();
        // The held answer has to be spent on this request before anything else happens; otherwise
        // the sign-in as "b" could ask first and get the delay instead.
        QTRY_COMPARE(backend.meRequests(), asked + 1); // the held one is "a"'s
        QVERIFY(run(state->logout()).ok());
        if (signInAgain)
            QVERIFY(run(state->saveToken(Json{{"token", "b"}})).ok());
        // Attached after the sign-out and sign-in have sent their own notifications, so any signal
        // counted here comes from the late answer.
        QSignalSpy changed(state.get(), &AppState::changed);
        QVERIFY(run(std::move(late)).ok()); // the held answer is in
        QCOMPARE(changed.count(), 0);
        if (signInAgain) {
            QVERIFY(state->loggedIn());
            // The days tell the accounts apart: 90 belong to "b", while the late answer carries
            // the 10 of "a".
            QCOMPARE(state->daysLeft(), 90);
            QCOMPARE(state->personalLink(), std::optional<QString>(QStringLiteral("https://b.example/sub/b")));
        } else {
            QVERIFY(!state->loggedIn());
            QVERIFY(!state->me());
            QVERIFY(!state->subActive());
            QVERIFY(!state->personalLink());
            // With no account nothing connects (the signed-out account's
            // link is not fetched either).
            QVERIFY(run(state->connect()).ok());
            QCOMPARE(state->status(), qv::VpnStatus::off);
        }
    }

    void olderAccountAnswerDoesNotReplaceANewerOne()
    {
        // A sync asked before a change (an unbind, a payment) whose answer
        // comes back after the change's own refresh.
        TwoAccounts backend;
        auto state = backend.start();
        backend.holdNext = true;
        const int asked = backend.meRequests();
        QCoro::Task<> late = state->sync();
        QTRY_COMPARE(backend.meRequests(), asked + 1); // the held one is the sync's
        // The held answer was built with 10 days. The refresh asks later but is answered first
        // with 40, so when the 10 finally arrives they are older news and must be dropped.
        backend.daysOfA = 40;
        QVERIFY(run(state->refreshMe()).ok());
        QCOMPARE(state->daysLeft(), 40);
        QVERIFY(run(std::move(late)).ok());
        QCOMPARE(state->daysLeft(), 40);
        // The next sync is taken as usual.
        backend.daysOfA = 41;
        // Dropping one late answer must not make the state turn down those asked for afterwards.
        QVERIFY(run(state->sync()).ok());
        QCOMPARE(state->daysLeft(), 41);
    }

    void unsoundTokenIsRefused_data()
    {
        QTest::addColumn<QString>("token");
        // A line break would end the Authorization header and let the rest of the token pass as a
        // header of its own.
        QTest::newRow("header injection") << QString("TOK\r\nX-Injected: yes");
        QTest::newRow("space") << QString("two words");
        // The length is given because without it the text would end at the NUL and leave a plain
        // "a".
        QTest::newRow("nul") << QString::fromUtf16(u"a\u0000b", 3);
        QTest::newRow("not ascii") << QString("ключ");
        QTest::newRow("tab") << QString("a\tb");
        QTest::newRow("empty") << QString();
    }
    void unsoundTokenIsRefused()
    {
        QFETCH(QString, token);
        Fixture f;
        auto state = f.start();
        const int before = f.count("GET /api/app/v1/me");
        const Outcome o = run(state->saveToken(Json{{"token", token.toStdString()}}));
        QVERIFY(o.as<qv::ApiError>());
        // The same error type as for a refusal by the service, but made by the app: the unchanged
        // count below shows that no request went out.
        QCOMPARE(o.as<qv::ApiError>()->error, QString("bad_response"));
        QVERIFY(!state->loggedIn());
        QCOMPARE(f.count("GET /api/app/v1/me"), before); // never sent
    }

    void signedInOnlyOnceTheTokenIsStored()
    {
        Fixture f;
        auto slow = std::make_shared<SlowSecureStorage>();
        // Put in place before the start, so that the state reads and writes its token through the
        // slow keychain from the beginning.
        f.platform.services.secureStorage = slow;
        auto state = f.start();
        // Every notification: signed in only with the token in the keychain.
        QList<bool> seen;
        // Each notification that finds the state signed in records whether the token was stored at
        // that moment. Notifications sent while signed out say nothing about the order and are
        // skipped.
        connect(state.get(), &AppState::changed, this, [&] {
            if (state->loggedIn())
                seen << slow->values.contains(qv::TokenStore::key);
        });
        const QString token = f.session();
        qv::spawn(state->saveToken(Json{{"token", token.toStdString()}}));
        // The write lasts 150 ms, so this catches the moment between a good "/me" and a stored
        // token.
        QTRY_VERIFY(slow->writing);
        QVERIFY(!state->loggedIn()); // the answer of "/me" is in, the token not stored yet
        QTRY_VERIFY(state->loggedIn());
        // Without this the next check would pass on an empty list, having seen no signed-in
        // notification at all.
        QVERIFY(!seen.isEmpty());
        QVERIFY(!seen.contains(false));
        QVERIFY(state->me());
    }

    void failedPreferencesFlushDoesNotStopTheStart()
    {
        Fixture f;
        // A file that cannot be written: its path is a folder.
        QTemporaryDir dir;
        const QString blocked = dir.filePath("prefs.ini");
        QVERIFY(QDir().mkpath(blocked));
        // The install id cannot be saved to a folder, yet the start still ends ready, with an id
        // of full length.
        f.platform.services.preferences = std::make_shared<qv::SettingsPreferences>(blocked);
        auto state = f.start();
        QVERIFY(state->ready());
        QCOMPARE(state->installId().size(), 32);
    }

    void television_data()
    {
        // The answer travels as a plain number and is turned back into the enum in the test, so
        // the enum needs no registration with Qt's meta-type system.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("expected");
        using A = qv::FakeDeviceChannel::Answer;
        QTest::newRow("true") << int(A::True) << true;
        QTest::newRow("false") << int(A::False) << false;
        QTest::newRow("nothing") << int(A::Nothing) << false;
        // A channel that fails counts as no television, just like one that answers nothing, and
        // does not stop the start.
        QTest::newRow("no channel") << int(A::Fail) << false;
    }
    void television()
    {
        QFETCH(int, answer);
        QFETCH(bool, expected);
        Fixture f;
        f.platform.services.deviceChannel =
            std::make_shared<qv::FakeDeviceChannel>(qv::FakeDeviceChannel::Answer(answer));
        auto state = f.start();
        QCOMPARE(state->isTelevision(), expected);
        QVERIFY(state->ready());
    }

    void getters_data()
    {
        QTest::addColumn<QByteArray>("me");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("link");
        QTest::addColumn<qint64>("days");
        QTest::newRow("no subscription") << QByteArray(R"({"ok":true})") << false << QString() << qint64(0);
        // A subscription that is not an object is treated as an empty one.
        QTest::newRow("subscription is text")
            << QByteArray(R"({"ok":true,"subscription":"yes"})") << false << QString() << qint64(0);
        QTest::newRow("days 3.9, link only")
            << QByteArray(R"({"ok":true,"subscription":{"active":true,"days_left":3.9,"link":"L"}})") << true << "L"
            << qint64(3);
        // Only a JSON true counts as active, so the number 1 does not. Days are cut towards zero:
        // -2.5 gives -2, where rounding down would give -3.
        QTest::newRow("personal link wins")
            << QByteArray(R"({"ok":true,"subscription":{"active":1,"personal_link":"P","link":"L","days_left":-2.5}})")
            << false << "P" << qint64(-2);
        // Text is not parsed as a number: "7" gives 0 days.
        QTest::newRow("days as text") << QByteArray(R"({"ok":true,"subscription":{"active":true,"days_left":"7"}})")
                                      << true << QString() << qint64(0);
        // A null personal link counts as missing and gives way to "link". A missing "active" means
        // not active.
        QTest::newRow("null link") << QByteArray(R"({"ok":true,"subscription":{"personal_link":null,"link":"L"}})")
                                   << false << "L" << qint64(0);
    }
    void getters()
    {
        QFETCH(QByteArray, me);
        QFETCH(bool, active);
        QFETCH(QString, link);
        QFETCH(qint64, days);
        Backend backend({}, me);
        auto state = backend.start();
        QVERIFY(state->me());
        QCOMPARE(state->subActive(), active);
        // No link at all is read as an empty string here, which is what the rows with an empty
        // QString expect.
        QCOMPARE(state->personalLink().value_or(QString()), link);
        QCOMPARE(state->daysLeft(), days);
        // Holds for the rows with a missing or textual subscription too, so callers can look up
        // keys without checking the type first.
        QVERIFY(state->sub().is_object());
    }

    void serverName()
    {
        Backend backend(
            R"({"ok":true,"countries":[{"id":"1","country":"🇳🇱 Нидерланды"},{"id":2,"country":"x"},{"id":"3"}]})");
        auto state = backend.start();
        // The countries are loaded beside the start, not as part of it, so start() may return
        // before they are in.
        QTRY_COMPARE_WITH_TIMEOUT(state->countries().size(), std::size_t(3), 3000);
        QCOMPARE(state->serverName(), QString("Автовыбор"));
        // A failed QVERIFY leaves only the lambda: the failure is recorded, but the test goes on
        // with the next line.
        auto select = [&](const char *id) { QVERIFY(run(state->selectServer(id)).ok()); };
        // The id in the list is the text "1", equal to the selected one. The second country has
        // the number 2, which does not match the text "2".
        select("1");
        QCOMPARE(state->serverName(), QString("🇳🇱 Нидерланды"));
        select("2"); // ids are matched only by equal text
        QCOMPARE(state->serverName(), QString("Автовыбор"));
        select("3"); // no "country"
        QCOMPARE(state->serverName(), QString("Автовыбор"));
        select("gone");
        QCOMPARE(state->serverName(), QString("Автовыбор"));
    }

    void smallRequests()
    {
        // No server and no init(): these calls have to work on a state that has not been started.
        TempPlatform platform(TempPlatform::Keychain::Memory);
        AppState state(std::make_unique<FakeEngine>());
        QSignalSpy changed(&state, &AppState::changed);
        state.prepareSupportMessage("Помогите");
        QCOMPARE(state.supportPrefill(), std::optional<QString>("Помогите"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(run(state.finishOnboarding()).ok());
        QVERIFY(state.onboarded());
        QCOMPARE(changed.count(), 2);
        // Reopened so that the value is read from what was saved, not from the copy in memory.
        platform.reopenPreferences();
        QCOMPARE(qv::preferences().boolean("onboarded"), std::optional<bool>(true));
    }
};

// One application object serves all the tests, so what belongs to the process, such as the app
// activity, carries over from one test to the next.
QTEST_MAIN(TestAppState)
#include "test_app_state.moc"
