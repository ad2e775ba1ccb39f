#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/build_config.h"
#include "platform/paths.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/fake_engine.h"
#include "support/raw_http_server.h"
#include "support/signed_in.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qvtest;
using qv::AppState;
using qv::Json;
using qv::VpnFix;
using qv::VpnStatus;

namespace {

constexpr qint64 MiB = qint64(1) << 20;

// The signed-in app, with the stand-in service's link modes and answers.
struct Rig : SignedIn {
    explicit Rig(const char *account = "demo")
        : SignedIn(QString::fromLatin1(account))
    {
    }
    void linkMode(const char *mode)
    {
        server.request("POST", "/dev/link-mode", QByteArray("{\"mode\":\"") + mode + "\"}");
    }
    // What "/me" answers from now on (null: the account's own answer), and
    // the state told so.
    void meAnswers(const Json &me)
    {
        const Json body{{"token", token.toStdString()}, {"body", me.is_null() ? me : Json(me.dump())}};
        server.request("POST", "/dev/me-body", QByteArray::fromStdString(body.dump()));
        if (!run(state->refreshMe()).ok())
            qFatal("refreshMe failed");
    }
    // The account as "/me" would say, with the personal link somewhere else.
    void linkAt(const QString &link)
    {
        Json me = Json::parse(R"({"ok":true,"subscription":{"active":true,"days_left":30}})");
        me["subscription"]["personal_link"] = link.toStdString();
        meAnswers(me);
    }
    QByteArray serverConfig()
    {
        const auto [s1, linkBody] = server.request("GET", "/dev/link?account=demo");
        const QString link = QString::fromStdString(Json::parse(linkBody.toStdString())["link"].get<std::string>());
        const QString path = QUrl(link).path();
        return server.request("GET", path + "?format=xray", {}, {{"x-hwid", "test"}}).second;
    }
    Outcome connect() { return run(state->connect()); }
};

} // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void connectsAndSkipsKnownActiveAccount()
    {
        Rig rig;
        const int meBefore = rig.count("GET /api/app/v1/me");
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        QVERIFY(rig.connect().ok());
        QCOMPARE(rig.state->status(), VpnStatus::on);
        QCOMPARE(rig.state->errorText(), QString());
        QCOMPARE(rig.count("GET /api/app/v1/me"), meBefore); // the active account was known
        QCOMPARE(rig.engine->starts, 1);
        QVERIFY(rig.state->hintSeen());
        QCOMPARE(qv::preferences().boolean("hint_seen"), std::optional<bool>(true));
        QCOMPARE(qv::AppActivity::instance().holds(), 0);
        QCOMPARE(changed.count(), 2); // connecting, then on: marking the hint seen does not notify
        // The engine got a core configuration with the TUN inbound and the geo folder.
        const Json config = Json::parse(rig.engine->lastConfig.toStdString());
        QCOMPARE(config["inbounds"][0]["protocol"].get<std::string>(), std::string("tun"));
        QVERIFY(QFile::exists(rig.support.filePath("geo/geoip.dat")));
        QVERIFY(QFile::exists(rig.support.filePath("geo/geosite.dat")));
        // The geo files came from the service, once (what the download
        // sends is checked in test_geo_assets).
        QCOMPARE(rig.count("GET /geo/geoip-lite.dat"), 1);

        QVERIFY(run(rig.state->toggle()).ok());
        QCOMPARE(rig.state->status(), VpnStatus::off);
        QVERIFY(!rig.engine->running);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("linkMode");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("fix");
        QTest::addColumn<QString>("text");
        const QString config = AppState::kConfigFailed;
        QTest::newRow("no personal link")
            << QByteArray("nolink") << QByteArray("ok") << "auto" << int(VpnFix::renew) << AppState::kNoSubscription;
        QTest::newRow("link 403") << QByteArray("demo") << QByteArray("403") << "auto" << int(VpnFix::renew) << config;
        QTest::newRow("link 402") << QByteArray("demo") << QByteArray("402") << "auto" << int(VpnFix::renew) << config;
        QTest::newRow("link 500") << QByteArray("demo") << QByteArray("500") << "auto" << int(VpnFix::retry) << config;
        QTest::newRow("link never answers")
            << QByteArray("demo") << QByteArray("hang") << "auto" << int(VpnFix::retry) << AppState::kConnectFailed;
        QTest::newRow("country not in the subscription")
            << QByteArray("demo") << QByteArray("ok") << "atlantis" << int(VpnFix::country)
            << "Эта страна сейчас недоступна. Выберите другую или «Автовыбор»";
    }
    void failures()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, linkMode);
        QFETCH(QString, server);
        QFETCH(int, fix);
        QFETCH(QString, text);
        Rig rig(account.constData());
        rig.linkMode(linkMode.constData());
        if (server == "atlantis") {
            rig.server.request("POST", "/dev/extra-country",
                               QByteArray(R"({"entry":{"id":"atlantis","country":"🏝 Атлантида"}})"));
            QVERIFY(run(rig.state->loadPublic()).ok());
            QVERIFY(run(rig.state->selectServer(server)).ok());
        }
        QVERIFY(rig.connect().ok()); // connect never raises
        QCOMPARE(rig.state->status(), VpnStatus::error);
        QCOMPARE(int(rig.state->fix()), fix);
        QCOMPARE(rig.state->errorText(), text);
        QCOMPARE(rig.engine->starts, 0);
        QCOMPARE(qv::AppActivity::instance().holds(), 0);
    }

    void inactiveAccountIsRefreshedFirst()
    {
        Rig rig;
        // An account known as inactive; the backend has renewed it since.
        rig.meAnswers(Json::parse(R"({"ok":true,"subscription":{"active":false}})"));
        QVERIFY(!rig.state->subActive());
        rig.server.request(
            "POST", "/dev/me-body",
            QByteArray::fromStdString(Json{{"token", rig.token.toStdString()}, {"body", nullptr}}.dump()));
        const int meBefore = rig.count("GET /api/app/v1/me");
        QVERIFY(rig.connect().ok());
        QCOMPARE(rig.count("GET /api/app/v1/me"), meBefore + 1);
        QCOMPARE(rig.state->status(), VpnStatus::on);
    }

    void vanishedServerConnectsAsAutomatic()
    {
        Rig rig;
        QVERIFY(run(rig.state->selectServer("no-such-id")).ok());
        QVERIFY(rig.connect().ok());
        QCOMPARE(rig.state->status(), VpnStatus::on);
    }

    void secondPressDoesNothing()
    {
        Rig rig;
        rig.engine->startDelay = 100ms;
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        qv::spawn(rig.state->connect());
        QCOMPARE(rig.state->status(), VpnStatus::connecting);
        QVERIFY(rig.connect().ok()); // returns at once
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->status(), VpnStatus::on, 3000);
        QCOMPARE(rig.engine->starts, 1);
    }

    // A hostile personal link: a configuration past its limit, a body cut
    // off, a redirect elsewhere. The connect fails; the install id never
    // reaches another host.
    void hostileLink_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("17 MiB configuration") << "huge" << AppState::kConfigFailed;
        QTest::newRow("endless flood, no length") << "flood" << AppState::kConfigFailed;
        QTest::newRow("cut off after 200") << "cut" << AppState::kConnectFailed;
        QTest::newRow("redirect to another host") << "redirect" << AppState::kConnectFailed;
    }
    void hostileLink()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        Rig rig;
        // The flood must reach the limit before the download's time is up,
        // on a loaded machine too (it ends at the limit, not at this time).
        if (kind == "flood")
            rig.timings.t.linkTimeout = 15s;
        const QByteArray config = rig.serverConfig();
        RawHttpServer other;
        other.answer(200, config);
        // A flood comes from a thread of its own, as from another machine.
        RawHttpServer link(
            [&](const RawHttpServer::Request &) {
                RawHttpServer::Response r{200, config};
                if (kind == "huge") {
                    r.stream = 17 << 20;
                } else if (kind == "flood") {
                    r.stream = -1; // as fast as the client takes it, no length, no end
                } else if (kind == "cut") {
                    r.cutAt = config.size() / 2;
                } else {
                    r.status = 302;
                    r.headers = {{"Location", (other.origin() + "/sub/x?format=xray").toUtf8()}};
                }
                return r;
            },
            kind == "flood" ? RawHttpServer::Runs::OnOwnThread : RawHttpServer::Runs::OnCallersLoop);
        rig.linkAt(link.origin() + "/sub/x");
        QVERIFY(rig.connect().ok());
        QCOMPARE(rig.state->status(), VpnStatus::error);
        QCOMPARE(rig.state->errorText(), text);
        QCOMPARE(rig.engine->starts, 0);
        QVERIFY(other.requests.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(link.openConnections(), 0, 2000);
        // The read stopped at the 16 MiB limit: past it by no more than
        // what the sockets on the way may hold (a loopback receive buffer
        // grows to 32 MiB here), as for the API's flood.
        if (kind == "flood")
            QVERIFY2(link.bytesSent() <= 64 * MiB, qPrintable(QString::number(link.bytesSent())));
    }

    void disconnectDuringDownloadStopsFreshTunnel()
    {
        Rig rig;
        const QByteArray config = rig.serverConfig();
        RawHttpServer slow([config](const RawHttpServer::Request &) {
            RawHttpServer::Response r{200, config};
            r.delayMs = 200;
            return r;
        });
        rig.linkAt(slow.origin() + "/sub/x");
        qv::spawn(rig.state->connect());
        QTRY_COMPARE_WITH_TIMEOUT(slow.requests.size(), 1, 2000);
        QCOMPARE(slow.requests[0].header("x-hwid"), rig.state->installId().toUtf8());
        QVERIFY(slow.requests[0].header("Authorization").isEmpty());
        QVERIFY(slow.requests[0].target.endsWith("/sub/x?format=xray"));
        QVERIFY(run(rig.state->disconnect()).ok());
        QCOMPARE(rig.state->status(), VpnStatus::off);
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->starts, 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine->running && rig.engine->stops >= 2, 3000);
        QCOMPARE(rig.state->status(), VpnStatus::off);
        QCOMPARE(rig.state->errorText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(qv::AppActivity::instance().holds(), 0, 1000);
    }

    void offAndOnAgainWhileDownloading()
    {
        Rig rig;
        const QByteArray config = rig.serverConfig();
        RawHttpServer slow([config](const RawHttpServer::Request &) {
            RawHttpServer::Response r{200, config};
            r.delayMs = 150;
            return r;
        });
        rig.linkAt(slow.origin() + "/sub/x");
        qv::spawn(rig.state->connect()); // the first, still downloading
        QTRY_COMPARE_WITH_TIMEOUT(slow.requests.size(), 1, 2000);
        QVERIFY(run(rig.state->disconnect()).ok());
        QVERIFY(run(rig.state->connect()).ok()); // the second supersedes it
        spin(300ms);
        QCOMPARE(rig.state->status(), VpnStatus::on);
        QCOMPARE(rig.state->errorText(), QString());
        QCOMPARE(rig.engine->starts, 1); // the superseded one started nothing
        QVERIFY(rig.engine->running);
        QCOMPARE(qv::AppActivity::instance().holds(), 0);
        // The stats of the tunnel are followed.
        rig.engine->sample(0, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->status(), VpnStatus::off, 1000);
    }

    void stateGoneDuringConnectReleasesTheHold()
    {
        Rig rig;
        const QByteArray config = rig.serverConfig();
        RawHttpServer slow([config](const RawHttpServer::Request &) {
            RawHttpServer::Response r{200, config};
            r.delayMs = 100;
            return r;
        });
        rig.linkAt(slow.origin() + "/sub/x");
        qv::spawn(rig.state->connect());
        QCOMPARE(qv::AppActivity::instance().holds(), 1);
        rig.state.reset();
        QTRY_COMPARE_WITH_TIMEOUT(qv::AppActivity::instance().holds(), 0, 2000);
        spin(200ms); // the late answer finds nothing to change
    }

    void disconnectDuringEngineStartIsCancelled()
    {
        Rig rig;
        rig.engine->startDelay = 200ms;
        qv::spawn(rig.state->connect());
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->starts, 1, 3000);
        QVERIFY(run(rig.state->disconnect()).ok());
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->status(), VpnStatus::error, 3000);
        QCOMPARE(rig.state->errorText(), QString("Подключение отменено"));
        QCOMPARE(rig.state->fix(), VpnFix::retry);
    }

    void failedStopKeepsTunnelOn()
    {
        Rig rig;
        QVERIFY(rig.connect().ok());
        rig.engine->failStop = true;
        QVERIFY(run(rig.state->disconnect()).ok());
        QCOMPARE(rig.state->status(), VpnStatus::on);
        rig.engine->failIsRunning = true; // the check's failure goes to the caller
        QVERIFY(!run(rig.state->disconnect()).ok());
    }

    void stall()
    {
        Rig rig;
        QVERIFY(rig.connect().ok());
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        auto samples = [&](std::initializer_list<std::pair<qint64, qint64>> list) {
            for (auto [in, out] : list)
                rig.engine->sample(in, out);
            spin(20ms); // samples are handled from the event loop
        };
        samples({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
        samples({{0, 500}, {0, 800}}); // idle samples did not count: no stall yet
        QCOMPARE(rig.engine->starts, 1);
        QCOMPARE(changed.count(), 0);
        // The third in a row: one reconnect, with the reason shown from its start.
        QString reasonSeen;
        auto watch = connect(rig.state.get(), &AppState::changed, this, [&] {
            if (rig.state->status() == VpnStatus::connecting && rig.state->reconnecting())
                reasonSeen = rig.state->reconnectReason().value_or(QString());
        });
        samples({{0, 300}});
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->starts, 2, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.state->status() == VpnStatus::on && !rig.state->reconnecting(), 3000);
        disconnect(watch);
        QCOMPARE(reasonSeen, AppState::kStallReason);
        QVERIFY(!rig.state->networkStalled());

        // Still stalled after the reconnect: only the flag, no second reconnect.
        changed.clear();
        samples({{0, 100}, {0, 100}, {0, 100}});
        QVERIFY(rig.state->networkStalled());
        QCOMPARE(changed.count(), 1);
        spin(100ms);
        QCOMPARE(rig.engine->starts, 2);
        samples({{0, 100}});
        QCOMPARE(rig.engine->starts, 2);

        // Bytes in clear it and re-arm the single reconnect.
        samples({{10, 100}});
        QVERIFY(!rig.state->networkStalled());
        QCOMPARE(changed.count(), 2);
        samples({{0, 1}, {0, 1}, {0, 1}});
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine->starts, 3, 3000);

        // The adapter vanished.
        QTRY_VERIFY_WITH_TIMEOUT(rig.state->status() == VpnStatus::on && !rig.state->reconnecting(), 3000);
        rig.engine->sample(0, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->status(), VpnStatus::off, 1000);
    }

    void changesDuringReconnectAreAppliedOnce()
    {
        Rig rig;
        QVERIFY(rig.connect().ok());
        rig.engine->startDelay = 100ms;
        const QString id = rig.state->countries()[0].id;
        qv::spawn(rig.state->selectServer(id)); // one reconnect, no reason
        QVERIFY(rig.state->reconnecting());
        QVERIFY(!rig.state->reconnectReason());
        QCOMPARE(qv::preferences().text("server"), std::optional<QString>(id));
        qv::spawn(rig.state->selectServer("auto"));
        qv::spawn(rig.state->setSmartMode(false));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state->reconnecting() && rig.state->status() == VpnStatus::on, 3000);
        spin(300ms);
        QCOMPARE(rig.engine->starts, 3); // the first, the change, exactly one more for the queued ones
        QVERIFY(!rig.state->smart());
        // Nothing is left queued: the next reconnect is a single one.
        QVERIFY(run(rig.state->reconnect()).ok());
        spin(300ms);
        QCOMPARE(rig.engine->starts, 4);
    }

    void smartModeWhileOffOnlySavesIt()
    {
        Rig rig;
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        QVERIFY(run(rig.state->setSmartMode(false)).ok());
        QCOMPARE(qv::preferences().boolean("smart"), std::optional<bool>(false));
        QCOMPARE(rig.engine->starts, 0);
        QCOMPARE(changed.count(), 1);
    }

    void failedReconnectStopsOldTunnel()
    {
        Rig rig;
        QVERIFY(rig.connect().ok());
        rig.linkMode("500");
        QVERIFY(run(rig.state->reconnect()).ok());
        QCOMPARE(rig.state->status(), VpnStatus::error);
        QVERIFY(!rig.engine->running); // never an error with a tunnel still up
        QVERIFY(!rig.state->reconnecting());
    }

    void unauthorizedWhileOnSwitchesOff()
    {
        Rig rig;
        QVERIFY(rig.connect().ok());
        const QString token = *rig.state->api().token;
        rig.server.request("POST", "/dev/revoke", QByteArray("{\"token\":\"") + token.toUtf8() + "\"}");
        QVERIFY(run(rig.state->sync()).ok());
        QTRY_VERIFY_WITH_TIMEOUT(rig.state->signedOutNotice().has_value(), 3000);
        QCOMPARE(*rig.state->signedOutNotice(), AppState::kNoticeTunnelOff);
        QCOMPARE(rig.state->status(), VpnStatus::off);
        QVERIFY(!rig.engine->running);
    }
};

QTEST_MAIN(TestConnection)
#include "test_connection.moc"
