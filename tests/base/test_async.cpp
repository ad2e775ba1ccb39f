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

} // namespace

class TestAsync : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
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
        QVERIFY(log[0].endsWith(" early failure"));
        QVERIFY(log[1].endsWith(" late failure at <ссылка>"));
    }

    void spawnOfSucceedingTaskLogsNothing()
    {
        bool ran = false;
        qv::spawn([](bool *flag) -> QCoro::Task<> {
            co_await QCoro::sleepFor(5ms);
            *flag = true;
        }(&ran));
        QTRY_VERIFY_WITH_TIMEOUT(ran, 2000);
        QVERIFY(qv::ErrorLog::recent().isEmpty());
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
        const Outcome o = run(QCoro::sleepFor(300ms), 30ms);
        QVERIFY(!o.finished);
        spin(400ms); // let the abandoned wait end before the next test
    }

private:
    std::unique_ptr<TempPlatform> _platform;
};

int main(int argc, char **argv)
{
    qv::QvApplication app(argc, argv);
    TestAsync test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_async.moc"
