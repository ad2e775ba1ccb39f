// The payment watch against the stand-in service: status checks over HTTP,
// the payment page confirming the payment when it is opened.

#include "base/async.h"
#include "base/frame_clock.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

#include <QUrl>
#include <QtTest>

using namespace qv;
using namespace qvtest;

namespace {

DevServer &server()
{
    static DevServer s;
    static const bool started = s.start();
    if (!started)
        qFatal("the stand-in service did not start");
    return s;
}

Json dev(const QByteArray &verb, const QString &path, const Json &body = Json::object())
{
    const auto [status, answer] = server().request(verb, path, QByteArray::fromStdString(body.dump()));
    return Json::parse(answer.toStdString(), nullptr, false);
}

int statusChecks()
{
    const Json counts = dev("GET", QStringLiteral("/dev/counts"))["counts"];
    const char *key = "GET /api/app/v1/pay/status";
    return counts.contains(key) ? counts[key].get<int>() : 0;
}

// A signed-in app on the stand-in service with a short payment period.
struct Rig {
    qv::EnvironmentOverride env;
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    std::unique_ptr<AppState> state;
    QString token;
    int notifications = 0;
    int doneNotifications = 0;

    explicit Rig(const QString &account = QStringLiteral("demo"))
    {
        dev("POST", QStringLiteral("/dev/reset"));
        env->backendOrigin = server().origin();
        timings.t.paymentPeriod = 30ms;
        AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Resumed);
        token = QString::fromStdString(
            dev("POST", QStringLiteral("/dev/session"), Json{{"account", account.toStdString()}})["token"]);
        if (!run(TokenStore::write(token)).ok())
            qFatal("token not stored");
        state = std::make_unique<AppState>(std::make_unique<FakeEngine>());
        if (!run(state->init()).ok() || !state->loggedIn())
            qFatal("init failed");
        QObject::connect(state.get(), &AppState::changed, state.get(), [this] {
            ++notifications;
            if (state->paymentDone())
                ++doneNotifications;
        });
    }
    ~Rig()
    {
        state.reset();
        spin(20ms);
    }
    // A payment as the subscription tab makes it: {"url", "payment_id"}.
    Json pay(const char *tariff = "1m", int devices = 2)
    {
        Json body = {{"tariff", tariff}, {"devices", devices}, {"method", "sbp"}};
        auto [o, answer] = runValue(state->api().post(QStringLiteral("/pay"), body));
        if (!o.ok())
            qFatal("pay failed: %s", qPrintable(o.errorText()));
        return *answer;
    }
    QString idOf(const Json &payment) { return QString::fromStdString(payment["payment_id"].get<std::string>()); }
    // Opens the payment page, as the browser does.
    int visit(const Json &payment)
    {
        const QUrl url(QString::fromStdString(payment["url"].get<std::string>()));
        return server().request("GET", url.path()).first;
    }
};

} // namespace

class TestPayment : public QObject {
    Q_OBJECT
private slots:
    void confirmedPaymentRefreshesAccountOnce()
    {
        Rig rig;
        QCOMPARE(rig.state->daysLeft(), 17);
        const Json payment = rig.pay("3m", 4);
        rig.state->watchPayment(rig.idOf(payment));
        QVERIFY(rig.state->paymentWatchRunning());
        QTRY_VERIFY(statusChecks() >= 2);
        QVERIFY(!rig.state->paymentDone());
        QCOMPARE(rig.visit(payment), 200);
        QTRY_VERIFY(rig.state->paymentDone());
        QCOMPARE(rig.state->daysLeft(), 17 + 90);
        QVERIFY(!rig.state->paymentWatchRunning());
        QCOMPARE(rig.doneNotifications, 1);
        // The shell takes it once.
        QVERIFY(rig.state->takePaymentDone());
        QVERIFY(!rig.state->takePaymentDone());
        const int checks = statusChecks();
        spin(150ms);
        QCOMPARE(statusChecks(), checks);
        QCOMPARE(rig.doneNotifications, 1);
    }

    void onlyBooleanTrueIsPaid_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::newRow("text true") << R"("true")";
        QTest::newRow("number 1") << "1";
        QTest::newRow("object") << R"({"value":true})";
    }
    void onlyBooleanTrueIsPaid()
    {
        QFETCH(QString, paid);
        Rig rig;
        dev("POST", QStringLiteral("/dev/pay-status"), Json{{"paid", Json::parse(paid.toStdString())}});
        const Json payment = rig.pay();
        const int meBefore = rig.notifications;
        rig.state->watchPayment(rig.idOf(payment));
        QTRY_VERIFY(statusChecks() >= 4);
        QVERIFY(!rig.state->paymentDone());
        QVERIFY(rig.state->paymentWatchRunning());
        QCOMPARE(rig.notifications, meBefore);
    }

    void slowCheckSkipsTicksWithoutCounting()
    {
        Rig rig;
        rig.timings.t.paymentChecks = 3;
        // Each answer takes about ten periods.
        dev("POST", QStringLiteral("/dev/pay-status"), Json{{"paid", nullptr}, {"delay_ms", 300}});
        rig.state->watchPayment(rig.idOf(rig.pay()));
        spin(200ms);
        QCOMPARE(statusChecks(), 1); // the ticks meanwhile asked nothing
        QVERIFY(rig.state->paymentWatchRunning());
        // Three checks, however many ticks passed, and the watch ends silently.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state->paymentWatchRunning(), 5000);
        QCOMPARE(statusChecks(), 3);
        QVERIFY(!rig.state->paymentDone());
    }

    void watchEndsAfterItsChecks()
    {
        Rig rig;
        rig.timings.t.paymentChecks = 5;
        rig.state->watchPayment(rig.idOf(rig.pay()));
        QTRY_VERIFY(!rig.state->paymentWatchRunning());
        QCOMPARE(statusChecks(), 5);
        spin(100ms);
        QCOMPARE(statusChecks(), 5);
        QVERIFY(!rig.state->paymentDone());
    }

    void secondPurchaseRestartsTheWatch()
    {
        Rig rig;
        rig.timings.t.paymentChecks = 6;
        const Json first = rig.pay();
        rig.state->watchPayment(rig.idOf(first));
        QTRY_VERIFY(statusChecks() >= 4);
        const Json second = rig.pay("3m");
        rig.state->watchPayment(rig.idOf(second));
        const int atSwitch = statusChecks();
        QVERIFY(rig.state->paymentWatchRunning());
        // The first payment is no longer watched: paying it announces nothing.
        rig.visit(first);
        QTRY_VERIFY(!rig.state->paymentWatchRunning());
        QCOMPARE(statusChecks() - atSwitch, 6); // counted from 0 again
        QVERIFY(!rig.state->paymentDone());
    }

    void signOutStopsTheWatch()
    {
        Rig rig;
        const Json payment = rig.pay();
        rig.state->watchPayment(rig.idOf(payment));
        QTRY_VERIFY(statusChecks() >= 1);
        QVERIFY(run(rig.state->logout()).ok());
        QVERIFY(!rig.state->paymentWatchRunning());
        const int checks = statusChecks();
        rig.visit(payment);
        spin(150ms);
        QCOMPARE(statusChecks(), checks);
        QVERIFY(!rig.state->paymentDone());
        QCOMPARE(rig.doneNotifications, 0);
    }

    void failedRefreshAfterPaidShowsNothing()
    {
        Rig rig;
        const Json payment = rig.pay();
        // From now on "/me" answers something that is no account.
        dev("POST", QStringLiteral("/dev/me-body"), Json{{"token", rig.token.toStdString()}, {"body", "<html>"}});
        rig.state->watchPayment(rig.idOf(payment));
        rig.visit(payment);
        QTRY_VERIFY(!rig.state->paymentWatchRunning());
        spin(100ms);
        QVERIFY(!rig.state->paymentDone());
        QCOMPARE(rig.doneNotifications, 0);
        QCOMPARE(rig.state->daysLeft(), 17); // the old account stays until a sync
    }
};

QTEST_GUILESS_MAIN(TestPayment)
#include "test_payment.moc"
