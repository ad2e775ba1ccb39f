// The real tray icon on a desktop with a notification area: an X display
// and, on the session bus, a host that speaks the desktop panel's side of
// the status-notifier protocol (tray-host). The host reads what the panel
// shows (tooltip, pictures) and clicks the icon as a user would.
#include "app/desktop_shell.h"
#include "platform/tray_icon.h"
#include "state/app_state.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace qvtest;
using qv::DesktopShell;
using qv::SystemTrayIcon;

namespace {

// The notification area's host process and what it says, line by line.
class Host {
public:
    ~Host()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.closeWriteChannel(); // its input's end ends it
            if (!_process.waitForFinished(3000))
                _process.kill();
        }
    }
    bool start()
    {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(QV_TRAY_HOST), {});
        return _process.waitForStarted() && !waitFor(QStringLiteral("ready")).isNull();
    }
    void send(const QString &command) { _process.write((command + QLatin1Char('\n')).toUtf8()); }

    // The rest of the next line that starts with `prefix` (lines before it
    // are passed over), or a null string when none comes. The event loop
    // runs meanwhile: the icon lives in this process and answers the host.
    QString waitFor(const QString &prefix)
    {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            _buffer += _process.readAllStandardOutput();
            for (qsizetype end = _buffer.indexOf('\n'); end >= 0; end = _buffer.indexOf('\n')) {
                const QString line = QString::fromUtf8(_buffer.left(end));
                _buffer.remove(0, end + 1);
                if (line.startsWith(QStringLiteral("failed ")))
                    qWarning("tray-host: %s", qPrintable(line));
                if (line == prefix || line.startsWith(prefix + QLatin1Char(' ')))
                    return line.mid(prefix.size()).trimmed();
            }
            if (_process.state() == QProcess::NotRunning)
                return {};
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return {};
    }

    // What the panel shows of the icon.
    struct Look {
        QString tip;
        QString pictures;
        QString status;
    };
    Look look()
    {
        send(QStringLiteral("look"));
        Look seen;
        seen.tip = waitFor(QStringLiteral("tip"));
        seen.pictures = waitFor(QStringLiteral("pictures"));
        seen.status = waitFor(QStringLiteral("status"));
        waitFor(QStringLiteral("done look"));
        return seen;
    }
    bool click(const QString &command)
    {
        send(command);
        return !waitFor(QStringLiteral("done ") + command).isNull();
    }

private:
    QProcess _process;
    QByteArray _buffer;
};

QIcon picture(const QColor &colour)
{
    QIcon icon;
    for (int size : {16, 22, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(colour);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QMenu *openMenu()
{
    QMenu *menu = nullptr;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && !menu) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    return menu;
}

QStringList labels(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

} // namespace

class TestSystemTray : public QObject {
    Q_OBJECT
    Host _host;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (the test runs under xvfb-run)");
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus (the suite runs inside dbus-run-session)");
        QVERIFY(_host.start());
    }

    // The icon appears with its picture and tooltip, follows their changes,
    // passes both clicks on, and leaves the area when destroyed.
    void iconInTheArea()
    {
        SystemTrayIcon icon;
        QVERIFY(icon.available());
        QVERIFY(!icon.pictureSizes().isEmpty());
        QSignalSpy pressed(&icon, &qv::TrayIcon::pressed);

        icon.setToolTip(DesktopShell::kTipOff);
        icon.setPicture(picture(Qt::gray));
        const QString item = _host.waitFor(QStringLiteral("item"));
        QVERIFY(!item.isEmpty());
        Host::Look seen = _host.look();
        QCOMPARE(seen.tip, DesktopShell::kTipOff);
        QCOMPARE(seen.pictures, QStringLiteral("16 22 32"));
        QCOMPARE(seen.status, QStringLiteral("Active"));

        icon.setToolTip(DesktopShell::kTipOn);
        QCOMPARE(_host.look().tip, DesktopShell::kTipOn);

        QVERIFY(_host.click(QStringLiteral("activate")));
        QTRY_COMPARE(pressed.count(), 1);
        QCOMPARE(pressed.last().at(0).value<Qt::MouseButton>(), Qt::LeftButton);
        QVERIFY(_host.click(QStringLiteral("context")));
        QTRY_COMPARE(pressed.count(), 2);
        QCOMPARE(pressed.last().at(0).value<Qt::MouseButton>(), Qt::RightButton);

        icon.destroy();
        QCOMPARE(_host.waitFor(QStringLiteral("gone")), item);
    }

    // The menu opens at the pointer with its entries in order, and an entry
    // runs its action; a new menu replaces the old one.
    void menuOpensAndRuns()
    {
        SystemTrayIcon icon;
        int chosen = 0;
        icon.setMenu({{QStringLiteral("Первый"), [&chosen] { chosen = 1; }},
                      {QString(), nullptr},
                      {QStringLiteral("Второй"), [&chosen] { chosen = 2; }}});
        icon.setMenu({{QStringLiteral("Один"), [&chosen] { chosen = 3; }},
                      {QString(), nullptr},
                      {QStringLiteral("Два"), [&chosen] { chosen = 4; }}});
        icon.popUpMenu();
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(labels(menu), (QStringList{QStringLiteral("Один"), QStringLiteral("—"), QStringLiteral("Два")}));
        menu->actions().constLast()->trigger();
        QCOMPARE(chosen, 4);
        menu->hide();
    }

    // The app on the real icon: the close button hides the window, the
    // icon's click brings it back, its right click opens the app's menu, and
    // the quit takes the icon out of the area and the window away.
    void windowLivesInTheTray()
    {
        TempPlatform platform{TempPlatform::Keychain::Memory};
        ShortTimings timings;
        qv::AppState state(std::make_unique<FakeEngine>());
        QPointer<QWidget> window = new QWidget;
        window->resize(480, 360);
        std::unique_ptr<DesktopShell> shell(DesktopShell::start(state, window));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(shell->closesToTray());
        const QString item = _host.waitFor(QStringLiteral("item"));
        QVERIFY(!item.isEmpty());
        const Host::Look seen = _host.look();
        QCOMPARE(seen.tip, DesktopShell::kTipOff);
        QVERIFY(!seen.pictures.isEmpty()); // the off picture, at the platform's sizes

        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(_host.click(QStringLiteral("activate")));
        QTRY_VERIFY(window->isVisible());

        QVERIFY(_host.click(QStringLiteral("context")));
        QMenu *menu = openMenu();
        QVERIFY(menu);
        // Nobody is signed in here, so the menu offers no connect.
        QCOMPARE(labels(menu), (QStringList{DesktopShell::kOpen, QStringLiteral("—"), DesktopShell::kQuit}));
        QSignalSpy done(shell.get(), &DesktopShell::quitDone);
        menu->actions().constLast()->trigger();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(window.isNull());
        QCOMPARE(_host.waitFor(QStringLiteral("gone")), item);
    }
};

QTEST_MAIN(TestSystemTray)
#include "test_system_tray.moc"
