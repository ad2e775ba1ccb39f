// The payment watch against the stand-in service: status checks over HTTP,
// the payment page confirming the payment when it is opened.

#include "base/async.h"
#include "base/frame_clock.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/fake_engine.h"
#include "support/signed_in.h"
#include "support/test_support.h"

#include <QUrl>
#include <QtTest>

using namespace qv;
using namespace qvtest;

namespace {

// The signed-in app with a short payment period, counting its notifications.
struct Rig : SignedIn {
    // Counts from the end of the base constructor on, so signals sent during its sign-in are not
    // included.
    int notifications = 0;
    // Counts the signals sent while paymentDone() holds, so a second announcement, or another
    // change before the flag is taken, would show here.
    int doneNotifications = 0;

    explicit Rig(const QString &account = QStringLiteral("demo"))
        : SignedIn(account)
    {
        timings.t.paymentPeriod = 30ms;
        // The state is also the context object, so the connection ends with it and the lambda
        // cannot run afterwards with a dangling this.
        QObject::connect(state.get(), &AppState::changed, state.get(), [this] {
            ++notifications;
            if (state->paymentDone())
                ++doneNotifications;
        });
    }
    // The state goes first, while the counters its signal updates and the base part still exist.
    // The short spin then lets work already queued in the event loop finish before the base is
    // torn down.
    ~Rig()
    {
        state.reset();
        spin(20ms);
    }
    int statusChecks() { return count(QStringLiteral("GET /api/app/v1/pay/status")); }
    // A payment as the subscription tab makes it: {"url", "payment_id"}.
    Json pay(const char *tariff = "1m", int devices = 2)
    {
        Json body = {{"tariff", tariff}, {"devices", devices}, {"method", "sbp"}};
        // qFatal() ends the program, so the answer is dereferenced only after a successful
        // request.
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
        // Only the path of the URL is requested, from the test server. This GET is what turns the
        // payment into a paid one.
        return server.request("GET", url.path()).first;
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
        // A second check proves that an unpaid answer keeps the watch going.
        QTRY_VERIFY(rig.statusChecks() >= 2);
        QVERIFY(!rig.state->paymentDone());
        QCOMPARE(rig.visit(payment), 200);
        QTRY_VERIFY(rig.state->paymentDone());
        // The account must already be refreshed when the payment counts as done: 17 days plus 90
        // for "3m" make 107.
        QCOMPARE(rig.state->daysLeft(), 17 + 90);
        QVERIFY(!rig.state->paymentWatchRunning());
        QCOMPARE(rig.doneNotifications, 1);
        // The shell takes it once.
        QVERIFY(rig.state->takePaymentDone());
        QVERIFY(!rig.state->takePaymentDone());
        const int checks = rig.statusChecks();
        // 150 ms is five periods of 30 ms, enough for a watch that was still running to show
        // itself by new checks.
        spin(150ms);
        QCOMPARE(rig.statusChecks(), checks);
        QCOMPARE(rig.doneNotifications, 1);
    }

    void onlyBooleanTrueIsPaid_data()
    {
        // The column holds raw JSON, parsed in the test, so the quotes in the first row make it a
        // JSON string and not the boolean.
        QTest::addColumn<QString>("paid");
        QTest::newRow("text true") << R"("true")";
        QTest::newRow("number 1") << "1";
        QTest::newRow("object") << R"({"value":true})";
    }
    void onlyBooleanTrueIsPaid()
    {
        QFETCH(QString, paid);
        Rig rig;
        rig.dev("POST", QStringLiteral("/dev/pay-status"), Json{{"paid", Json::parse(paid.toStdString())}});
        const Json payment = rig.pay();
        // Taken after the purchase, so the comparison at the end covers the watch alone: neither
        // its start nor an unpaid answer may emit changed().
        const int meBefore = rig.notifications;
        rig.state->watchPayment(rig.idOf(payment));
        QTRY_VERIFY(rig.statusChecks() >= 4);
        QVERIFY(!rig.state->paymentDone());
        QVERIFY(rig.state->paymentWatchRunning());
        QCOMPARE(rig.notifications, meBefore);
    }

    void slowCheckSkipsTicksWithoutCounting()
    {
        Rig rig;
        rig.timings.t.paymentChecks = 3;
        // Each answer takes about ten periods.
        rig.dev("POST", QStringLiteral("/dev/pay-status"), Json{{"paid", nullptr}, {"delay_ms", 300}});
        rig.state->watchPayment(rig.idOf(rig.pay()));
        // Over six periods pass, yet the first answer needs 300 ms, so its request is still open
        // and the ticks must send no other.
        spin(200ms);
        QCOMPARE(rig.statusChecks(), 1); // the ticks meanwhile asked nothing
        QVERIFY(rig.state->paymentWatchRunning());
        // Three checks, however many ticks passed, and the watch ends silently.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state->paymentWatchRunning(), 5000);
        // If skipped ticks counted as checks, the limit of 3 would be used up after about 90 ms
        // with a single request sent.
        QCOMPARE(rig.statusChecks(), 3);
        QVERIFY(!rig.state->paymentDone());
    }

    void watchEndsAfterItsChecks()
    {
        Rig rig;
        rig.timings.t.paymentChecks = 5;
        rig.state->watchPayment(rig.idOf(rig.pay()));
        QTRY_VERIFY(!rig.state->paymentWatchRunning());
        QCOMPARE(rig.statusChecks(), 5);
        // Three more periods, in which a watch that had only reported its end would still ask.
        spin(100ms);
        QCOMPARE(rig.statusChecks(), 5);
        QVERIFY(!rig.state->paymentDone());
    }

    void secondPurchaseRestartsTheWatch()
    {
        Rig rig;
        // The limit must lie above the four checks awaited below, so that the first watch is not
        // yet at its end when the second begins. Had the old count been carried over, at most two
        // checks would follow the switch instead of six.
        rig.timings.t.paymentChecks = 6;
        const Json first = rig.pay();
        rig.state->watchPayment(rig.idOf(first));
        QTRY_VERIFY(rig.statusChecks() >= 4);
        const Json second = rig.pay("3m");
        rig.state->watchPayment(rig.idOf(second));
        const int atSwitch = rig.statusChecks();
        QVERIFY(rig.state->paymentWatchRunning());
        // The first payment is no longer watched: paying it announces nothing.
        rig.visit(first);
        QTRY_VERIFY(!rig.state->paymentWatchRunning());
        QCOMPARE(rig.statusChecks() - atSwitch, 6); // counted from 0 again
        QVERIFY(!rig.state->paymentDone());
    }

    void signOutStopsTheWatch()
    {
        Rig rig;
        const Json payment = rig.pay();
        rig.state->watchPayment(rig.idOf(payment));
        QTRY_VERIFY(rig.statusChecks() >= 1);
        QVERIFY(run(rig.state->logout()).ok());
        QVERIFY(!rig.state->paymentWatchRunning());
        const int checks = rig.statusChecks();
        // The payment becomes paid after the sign-out, so a check still under way would have
        // something to announce.
        rig.visit(payment);
        spin(150ms);
        QCOMPARE(rig.statusChecks(), checks);
        QVERIFY(!rig.state->paymentDone());
        QCOMPARE(rig.doneNotifications, 0);
    }

    void failedRefreshAfterPaidShowsNothing()
    {
        Rig rig;
        const Json payment = rig.pay();
        // From now on "/me" answers something that is no account.
        rig.dev("POST", QStringLiteral("/dev/me-body"), Json{{"token", rig.token.toStdString()}, {"body", "<html>"}});
        // The paid answer ends the watch even though the account refresh that follows fails, and
        // done is not set without a refreshed account.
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
