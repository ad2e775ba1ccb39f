/*
 * Runs short coroutines through the app's async helpers and judges them by what reaches the error
 * log and the caller's variables. A task may throw at once or after a 10 ms wait, so an exception
 * can escape both inside the call that starts it and later from the event loop. The log counts
 * compared are exact, so a test needs the log to be empty when it starts.
 */
#include "app/application.h"
#include "base/async.h"
#include "state/error_log.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

using namespace qvtest;

namespace {

QCoro::Task<> throwsAfterWait()
{
    co_await QCoro::sleepFor(10ms);
    throw std::runtime_error("late failure at vless://secret@host");
}

QCoro::Task<int> throwsAtOnce()
{
    throw std::runtime_error("early failure");
    // Never reached, but it makes the function a coroutine, so the exception is kept in the task.
    // A plain function would throw into its caller before a task existed.
    co_return 1;
}

class Thrower : public QObject {
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failure");
        return QObject::event(e);
    }
};

QCoro::Task<int> valueAfterWait(bool fail)
{
    co_await QCoro::sleepFor(10ms);
    if (fail)
        throw std::runtime_error("failed after the wait");
    co_return 7;
}

// Works for `owner`: what comes after the wait runs only while it exists.
QCoro::Task<> worksFor(QObject *owner, bool fail, int *seen)
{
    // If the owner dies during the wait, nothing below runs and `*seen` keeps the caller's value.
    const int value = co_await qv::guarded(owner, valueAfterWait(fail));
    *seen = value;
}

} // namespace

class TestAsync : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test runs init() before every data row too, so the four guardedAwait rows each get a
        // new platform.
        _platform = std::make_unique<TempPlatform>(TempPlatform::Keychain::Memory);
        qv::ErrorLog::install();
    }
    void cleanup() { _platform.reset(); }

    // Nobody awaits these tasks; without the helper their exceptions vanish.
    void spawnLogsEscapingExceptions()
    {
        qv::spawn(throwsAfterWait());
        qv::spawn(throwsAtOnce());
        QTRY_COMPARE_WITH_TIMEOUT(qv::ErrorLog::recent().size(), 2, 2000);
        const QStringList log = qv::ErrorLog::recent();
        // Spawned second but logged first, as it has no wait.
        QVERIFY(log[0].endsWith(" early failure"));
        // The link in the thrown text must reach the log only as a placeholder.
        QVERIFY(log[1].endsWith(" late failure at <ссылка>"));
    }

    void spawnOfSucceedingTaskLogsNothing()
    {
        bool ran = false;
        // The flag is a parameter because the coroutine keeps its own copy of it. A capture would
        // live in the temporary lambda, which is gone before the wait ends.
        qv::spawn([](bool *flag) -> QCoro::Task<> {
            co_await QCoro::sleepFor(5ms);
            *flag = true;
        }(&ran));
        QTRY_VERIFY_WITH_TIMEOUT(ran, 2000);
        QVERIFY(qv::ErrorLog::recent().isEmpty());
    }

    void guardedAwait_data()
    {
        QTest::addColumn<bool>("ownerGone");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("seen");
        QTest::addColumn<int>("logged");
        QTest::newRow("owner alive") << false << false << 7 << 0;
        QTest::newRow("owner alive, task fails") << false << true << 0 << 1;
        QTest::newRow("owner gone") << true << false << 0 << 0;
        QTest::newRow("owner gone, task fails") << true << true << 0 << 0;
    }
    void guardedAwait()
    {
        QFETCH(bool, ownerGone);
        QFETCH(bool, fail);
        QFETCH(int, seen);
        QFETCH(int, logged);
        auto *owner = new QObject;
        int value = 0;
        // The task runs up to its 10 ms wait inside this call, so the delete below falls into that
        // wait. The 60 ms spin outlasts it, while `value` still exists.
        qv::spawn(worksFor(owner, fail, &value));
        if (ownerGone)
            delete owner;
        spin(60ms);
        QCOMPARE(value, seen);
        QCOMPARE(int(qv::ErrorLog::recent().size()), logged); // a gone owner ends the task quietly
        if (!ownerGone)
            delete owner;
    }

    // An exception from an event handler is logged and the loop goes on.
    void notifyCatchesHandlerExceptions()
    {
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        bool after = false;
        QTimer::singleShot(0, [&] { after = true; });
        QTRY_VERIFY_WITH_TIMEOUT(after, 2000);
        QCOMPARE(qv::ErrorLog::recent().size(), 1);
        QVERIFY(qv::ErrorLog::recent()[0].endsWith(" handler failure"));
    }

    void watchdogEndsHangingTask()
    {
        // The 30 ms limit leaves about 270 ms of the wait to run, which the 400 ms spin covers.
        const Outcome o = run(QCoro::sleepFor(300ms), 30ms);
        QVERIFY(!o.finished);
        spin(400ms); // let the abandoned wait end before the next test
    }

private:
    std::unique_ptr<TempPlatform> _platform;
};

int main(int argc, char **argv)
{
    // Made by hand because QTEST_MAIN would create a plain Qt application, without the app's own
    // handling of exceptions from event handlers.
    qv::QvApplication app(argc, argv);
    TestAsync test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_async.moc"
