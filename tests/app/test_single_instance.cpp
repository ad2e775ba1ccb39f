// One running copy per user: a second launch (a real second process) finds
// the first, which brings its window forward; a socket left by a copy that
// was killed does not stop the next one.
#include "app/desktop_shell.h"
#include "app/single_instance.h"
#include "state/app_state.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace qvtest;

namespace {

const QString kProbe = QStringLiteral(QV_INSTANCE_PROBE);

// A name of this test run alone, so a running app is never disturbed.
QString uniqueName()
{
    static int n = 0;
    return QStringLiteral("quorvel-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
}

// A launch of the probe; its output gathered while the test's loop runs.
struct Probe {
    QProcess process;
    QByteArray output;

    explicit Probe(const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { output += process.readAllStandardOutput(); });
        process.start(kProbe, args);
    }
    ~Probe()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // Windows programs end their lines with CR LF.
    QStringList lines() const
    {
        return QString::fromUtf8(output).remove(QLatin1Char('\r')).split('\n', Qt::SkipEmptyParts);
    }
    bool ended() const { return process.state() == QProcess::NotRunning; }
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void perUserName()
    {
        const QString name = qv::SingleInstance::defaultName();
        QVERIFY(name.startsWith(QStringLiteral("quorvel-")));
        QCOMPARE(name.size(), 8 + 16);
        QCOMPARE(qv::SingleInstance::defaultName(), name); // the same for every launch of this user
    }

    void secondLaunchBringsTheHiddenWindowForward()
    {
        TempPlatform platform(TempPlatform::Keychain::Memory);
        qv::AppState state(std::make_unique<FakeEngine>());
        QPointer<QWidget> window = new QWidget;
        window->resize(400, 300);
        auto tray = std::make_unique<qv::FakeTrayIcon>();
        std::unique_ptr<qv::DesktopShell> shell(qv::DesktopShell::start(state, window, std::move(tray)));
        const QString name = uniqueName();
        qv::SingleInstance first(name);
        QVERIFY(first.claim());
        QVERIFY(first.primary());
        QObject::connect(&first, &qv::SingleInstance::activationRequested, shell.get(),
                         &qv::DesktopShell::bringForward);
        window->show();
        QVERIFY(!window->close()); // to the tray
        QVERIFY(!window->isVisible());
        QWidget other; // where the user works meanwhile
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        Probe second({name});
        QTRY_VERIFY_WITH_TIMEOUT(second.ended(), 10000);
        QCOMPARE(second.lines(), QStringList{QStringLiteral("second")});
        QCOMPARE(second.process.exitCode(), 1);
        QTRY_VERIFY(window->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
    }

    void staleSocketIsCleared()
    {
#ifdef Q_OS_WIN
        QSKIP("a named pipe ends with its process; nothing is left behind");
#endif
        const QString name = uniqueName();
        const QString socketFile = QDir(QDir::tempPath()).filePath(name);
        {
            Probe held({name, QStringLiteral("--hold")});
            QTRY_COMPARE_WITH_TIMEOUT(held.lines(), QStringList{QStringLiteral("first")}, 10000);
            // A live copy is found, not taken for a stale one.
            qv::SingleInstance other(name);
            QVERIFY(!other.claim());
            QTRY_COMPARE(held.lines(), (QStringList{QStringLiteral("first"), QStringLiteral("show")}));
            // The copy dies without closing its socket.
            held.process.kill();
            QVERIFY(held.process.waitForFinished(5000));
        }
        QVERIFY(QFile::exists(socketFile));

        qv::SingleInstance next(name);
        QVERIFY(next.claim());
        QVERIFY(next.primary());
        QSignalSpy asked(&next, &qv::SingleInstance::activationRequested);
        Probe later({name});
        QTRY_VERIFY_WITH_TIMEOUT(later.ended(), 10000);
        QCOMPARE(later.lines(), QStringList{QStringLiteral("second")});
        QTRY_COMPARE(asked.count(), 1);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
