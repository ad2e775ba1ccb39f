// The system's requests to end the app reach it on the event loop instead
// of ending the process on the spot, and a child tied to the process ends
// with it, however it ends.
#include "platform/end_requests.h"
#include "support/processes.h"
#include "support/test_support.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

using namespace qvtest;

class TestEndRequests : public QObject {
    Q_OBJECT
private slots:
#ifndef Q_OS_WIN
    void signalsBecomeRequests_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalsBecomeRequests()
    {
        QFETCH(int, signal);
        struct sigaction before {};
        QCOMPARE(::sigaction(signal, nullptr, &before), 0);
        {
            qv::EndRequests requests;
            QSignalSpy asked(&requests, &qv::EndRequests::requested);
            QCOMPARE(::raise(signal), 0); // the process goes on
            QCOMPARE(asked.count(), 0);   // nothing happens inside the handler
            QTRY_COMPARE(asked.count(), 1);
            // Two at once are one request or two, never lost.
            ::raise(signal);
            ::raise(signal);
            QTRY_VERIFY(asked.count() >= 2);
        }
        // Gone, it gives the signal back to what handled it before.
        struct sigaction after {};
        QCOMPARE(::sigaction(signal, nullptr, &after), 0);
        QVERIFY(after.sa_handler == before.sa_handler);
    }
#else
    // The session's end is a request, heard within the message itself; an
    // end that was called off is none.
    void sessionEndIsARequest()
    {
        qv::EndRequests requests;
        QSignalSpy asked(&requests, &qv::EndRequests::requested);
        QWidget window;
        window.show();
        const HWND hwnd = reinterpret_cast<HWND>(window.winId());
        SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0);
        SendMessageW(hwnd, WM_ENDSESSION, FALSE, 0);
        QCOMPARE(asked.count(), 0);
        SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
        QCOMPARE(asked.count(), 1);
    }
#endif

    // A child tied to a process is gone as soon as that process is killed.
    void tiedChildEndsWithItsParent()
    {
        const QString probe = QStringLiteral(QV_TIE_PROBE);
        QProcess parent;
        parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        parent.start(probe, {});
        QVERIFY(parent.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(parent.canReadLine() || parent.state() == QProcess::NotRunning, 20000);
        bool ok = false;
        const qint64 child = parent.readLine().trimmed().toLongLong(&ok);
        QVERIFY(ok && child > 0);
        QVERIFY(processesOf(probe).contains(child));
        const auto cleanup = qScopeGuard([&] {
            // Nothing of the test may outlive it, whatever it found.
            for (const qint64 pid : processesOf(probe)) {
#ifdef Q_OS_WIN
                if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
                    TerminateProcess(h, 1);
                    CloseHandle(h);
                }
#else
                ::kill(pid_t(pid), SIGKILL);
#endif
            }
        });
        parent.kill();
        QVERIFY(parent.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!processesOf(probe).contains(child), 5000);
    }
};

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // The session's messages reach the app through the windows of the real
    // window system, whatever platform the other tests use.
    qputenv("QT_QPA_PLATFORM", "windows");
#endif
    QApplication app(argc, argv);
    TestEndRequests test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_end_requests.moc"
