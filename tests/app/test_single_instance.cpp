// One running copy per user: a second launch (a real second process) finds
// the first, which brings its window forward; a socket left by a copy that
// was killed does not stop the next one; a listener or a client of anybody
// else is never trusted, and the guard's place is the user's own.
#include "app/desktop_shell.h"
#include "app/single_instance.h"
#include "base/environment.h"
#include "platform/local_peers.h"
#include "state/app_state.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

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

// A listener that is not the app: it accepts every connection and keeps
// what it is sent.
struct Squatter {
    QLocalServer server;
    QByteArray received;
    int connections = 0;

    bool listen(const QString &name)
    {
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QLocalSocket::readyRead, &server,
                                 [this, socket] { received += socket->readAll(); });
            }
        });
        return server.listen(name);
    }
};

#ifndef Q_OS_WIN
// Owner-only, as the permission bits read (the user bits are the owner's).
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    return (p & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) ==
           (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
#endif

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    // A runtime folder of the test's own: the guard's place (and that of the
    // probes it starts) never meets a running app.
    void initTestCase()
    {
        QVERIFY(_runtime.isValid());
        _oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8());
    }
    void cleanupTestCase()
    {
        if (_oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", _oldRuntime);
    }

    void placeIsTheUsersOwn()
    {
        const QString name = qv::SingleInstance().name();
        QVERIFY(!name.isEmpty());
        QCOMPARE(qv::SingleInstance().name(), name); // the same for every launch of this user
#ifdef Q_OS_WIN
        QVERIFY2(name.startsWith(QStringLiteral("quorvel-S-1-")), qPrintable(name)); // the user's SID
#else
        // In a folder of the user's own that nobody else may use.
        const QString folder = QFileInfo(name).path();
        QCOMPARE(folder, QDir(_runtime.path()).filePath(QStringLiteral("quorvel")));
        QCOMPARE(QFileInfo(folder).ownerId(), uint(::getuid()));
        QVERIFY(ownerOnly(folder));
#endif
    }

    // Another user's process listening where earlier versions listened (a
    // name made from the home folder, in the shared temporary folder) does
    // not keep the app from starting, and hears nothing.
    void squatterOnTheOldNameDoesNotStopTheStart()
    {
#ifndef Q_OS_WIN
        // The old name from a home of the test's own, so no real one is met.
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
#endif
        const QString oldName =
            QStringLiteral("quorvel-") +
            QString::fromLatin1(
                QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        Squatter squatter;
        QVERIFY(squatter.listen(oldName));

        qv::SingleInstance app;
        QVERIFY(app.claim());
        QVERIFY(app.primary());
        spin(100ms);
        QCOMPARE(squatter.connections, 0);
        QVERIFY(squatter.received.isEmpty());
    }

    // A listener on the app's own name that is not this user's process (the
    // owner check stands for the system's answer about it; a real one needs
    // another account) is not asked to come forward: this launch starts and
    // takes the name over.
    void listenerOfAnotherUserIsNotTrusted()
    {
        const QString base = uniqueName();
        qv::SingleInstance app(base);
        // Every listener is another user's; clients are asked the system.
        app.setOwnerCheck([](const QLocalSocket &socket, qv::LocalPeer peer) {
            return peer == qv::LocalPeer::Client && qv::peerIsThisUser(socket, peer);
        });
        Squatter squatter;
        QVERIFY(squatter.listen(app.name()));

        QVERIFY(app.claim());
        QVERIFY(app.primary());
        spin(100ms);
        QVERIFY2(squatter.received.isEmpty(), squatter.received.constData());
#ifndef Q_OS_WIN
        // A later launch of the same user finds this copy, not the squatter
        // (whose socket is gone; a pipe's instances stay side by side).
        QSignalSpy asked(&app, &qv::SingleInstance::activationRequested);
        Probe later({base});
        QTRY_VERIFY_WITH_TIMEOUT(later.ended(), 10000);
        QCOMPARE(later.lines(), QStringList{QStringLiteral("second")});
        QTRY_COMPARE(asked.count(), 1);
        QVERIFY(squatter.received.isEmpty());
#endif
    }

    // A client that is not this user's process cannot bring the window
    // forward: the running copy closes its connection unheard.
    void clientOfAnotherUserIsNotHeard()
    {
        qv::SingleInstance app(uniqueName());
        app.setOwnerCheck([](const QLocalSocket &, qv::LocalPeer peer) { return peer == qv::LocalPeer::Server; });
        QVERIFY(app.claim());
        QVERIFY(app.primary());
        QSignalSpy asked(&app, &qv::SingleInstance::activationRequested);
        QLocalSocket client;
        client.connectToServer(app.name());
        QVERIFY(client.waitForConnected(2000));
        client.write("show\n");
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 3000);
        QCOMPARE(asked.count(), 0);
    }

    // The system's own answer: both ends of a connection between two
    // processes of this user are trusted.
    void ownPeersAreTrusted()
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        const QString name = qv::privateServerName(uniqueName());
        QVERIFY(server.listen(name));
        QLocalSocket client;
        client.connectToServer(name);
        QVERIFY(client.waitForConnected(2000));
        QVERIFY(server.waitForNewConnection(2000));
        QLocalSocket *accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        QVERIFY(qv::peerIsThisUser(client, qv::LocalPeer::Server));
        QVERIFY(qv::peerIsThisUser(*accepted, qv::LocalPeer::Client));
        QLocalSocket unconnected;
        QVERIFY(!qv::peerIsThisUser(unconnected, qv::LocalPeer::Server));
    }

    // A folder open to others, or a link, is never the guard's place: the
    // next one is taken (the support folder's "run"), and with none the app
    // starts without the guard.
    void openFoldersAreNotUsed_data()
    {
        QTest::addColumn<QString>("runtime");  // what "quorvel" in the runtime folder is
        QTest::addColumn<QString>("fallback"); // what "run" in the support folder is
        QTest::addColumn<bool>("guarded");
        QTest::newRow("runtime folder open to all") << "open"
                                                    << "missing" << true;
        QTest::newRow("runtime folder open to the group") << "group"
                                                          << "missing" << true;
        QTest::newRow("runtime folder a link") << "link"
                                               << "missing" << true;
        QTest::newRow("both open") << "open"
                                   << "open" << false;
    }
    void openFoldersAreNotUsed()
    {
#ifdef Q_OS_WIN
        QSKIP("pipes have no folder");
#else
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(bool, guarded);
        QTemporaryDir root;
        const QString runtimeDir = root.filePath("runtime");
        const QString support = root.filePath("support");
        const QString privateElsewhere = root.filePath("elsewhere");
        QVERIFY(QDir().mkpath(runtimeDir));
        QVERIFY(QDir().mkpath(support));
        QVERIFY(QDir().mkpath(privateElsewhere));
        QVERIFY(QFile::setPermissions(privateElsewhere,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const auto prepare = [&](const QString &path, const QString &kind) {
            const QFileDevice::Permissions owner =
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
            if (kind == "link") {
                QVERIFY(QFile::link(privateElsewhere, path));
            } else if (kind != "missing") {
                QVERIFY(QDir().mkpath(path));
                const QFileDevice::Permissions others =
                    kind == "open" ? QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                   : QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
                QVERIFY(QFile::setPermissions(path, owner | others));
            }
        };
        prepare(runtimeDir + "/quorvel", runtime);
        prepare(support + "/run", fallback);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8()); });
        qv::EnvironmentOverride env;
        env->supportDirectory = support;

        qv::SingleInstance app(uniqueName());
        QVERIFY(app.claim());
        QCOMPARE(app.primary(), guarded);
        if (guarded) {
            QCOMPARE(QFileInfo(app.name()).path(), support + "/run");
            QVERIFY(ownerOnly(support + "/run"));
        } else {
            QCOMPARE(app.name(), QString());
        }
        // Nothing was put into the open folders.
        for (const QString &dir : {runtimeDir + "/quorvel", support + "/run", privateElsewhere}) {
            if (QFileInfo(dir).isDir() && !ownerOnly(dir))
                QVERIFY2(QDir(dir).isEmpty(), qPrintable(dir));
        }
        QVERIFY(QDir(privateElsewhere).isEmpty());
#endif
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
        const QString socketFile = qv::SingleInstance(name).name();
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

private:
    QTemporaryDir _runtime;
    QByteArray _oldRuntime;
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
