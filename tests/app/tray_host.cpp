// A notification area for tests: the desktop's side of the status-notifier
// protocol on the session bus, as a desktop panel speaks it. It takes the
// watcher's name, keeps the items that register, and follows commands read
// from its standard input, one per line:
//
//   look      prints the last item's tooltip title, its picture sizes and
//             its status ("tip …", "pictures 16 22 …", "status Active")
//   activate  a left click on the item
//   context   a right click on the item
//
// It prints "ready" once it holds the name, "item <service>" when an item
// registers, "gone <service>" when an item's service leaves the bus, and
// "done <command>" or "failed <command> <error>" after each command.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

// The watcher object the items register with.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit Watcher(QDBusConnection bus)
        : _bus(std::move(bus))
        , _gone(QString(), _bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&_gone, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &service) {
            _items.removeAll(service);
            _gone.removeWatchedService(service);
            say(QStringLiteral("gone ") + service);
            emit StatusNotifierItemUnregistered(service);
        });
    }

    QStringList items() const { return _items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The item's bus name, or its unique connection name when it registers
    // a path instead.
    QString lastItem() const { return _items.isEmpty() ? QString() : _items.last(); }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        const QString name = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        if (!_items.contains(name)) {
            _items.append(name);
            _gone.addWatchedService(name);
        }
        say(QStringLiteral("item ") + name);
        emit StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection _bus;
    QDBusServiceWatcher _gone;
    QStringList _items;
};

namespace {

QDBusMessage itemCall(const QString &service, const QString &interface, const QString &method,
                      const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, kItemPath, interface, method);
    call.setArguments(arguments);
    return call;
}

// Runs `call` without blocking the loop; `then` gets the answer.
template <typename Then> void ask(QDBusConnection &bus, const QDBusMessage &call, const QString &command, Then then)
{
    auto *watch = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watch, &QDBusPendingCallWatcher::finished, watch, [watch, command, then] {
        watch->deleteLater();
        const QDBusMessage answer = watch->reply();
        if (answer.type() == QDBusMessage::ErrorMessage) {
            say(QStringLiteral("failed %1 %2").arg(command, answer.errorMessage()));
            return;
        }
        then(answer);
    });
}

QDBusArgument propertyValue(const QDBusMessage &answer)
{
    return answer.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
}

// The ToolTip property, (s a(iiay) s s): icon name, pictures, title, text.
QString tooltipTitle(const QDBusArgument &tip)
{
    QString icon;
    QString title;
    QString text;
    tip.beginStructure();
    tip >> icon;
    tip.beginArray();
    while (!tip.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        tip.beginStructure();
        tip >> width >> height >> pixels;
        tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    return title;
}

// The IconPixmap property, a(iiay): the widths of the pictures.
QStringList pictureSizes(const QDBusArgument &pictures)
{
    QStringList sizes;
    pictures.beginArray();
    while (!pictures.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        pictures.beginStructure();
        pictures >> width >> height >> pixels;
        pictures.endStructure();
        sizes << QString::number(width);
    }
    pictures.endArray();
    return sizes;
}

void follow(QDBusConnection &bus, const Watcher &watcher, const QString &command)
{
    const QString item = watcher.lastItem();
    if (item.isEmpty()) {
        say(QStringLiteral("failed %1 no item").arg(command));
        return;
    }
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const auto get = [&](const QString &name) {
        return itemCall(item, properties, QStringLiteral("Get"), {kItemInterface, name});
    };
    if (command == QLatin1String("look")) {
        // Three questions, answered in order on the one connection.
        ask(bus, get(QStringLiteral("ToolTip")), command,
            [](const QDBusMessage &answer) { say(QStringLiteral("tip ") + tooltipTitle(propertyValue(answer))); });
        ask(bus, get(QStringLiteral("IconPixmap")), command, [](const QDBusMessage &answer) {
            say(QStringLiteral("pictures ") + pictureSizes(propertyValue(answer)).join(QLatin1Char(' ')));
        });
        ask(bus, get(QStringLiteral("Status")), command, [command](const QDBusMessage &answer) {
            say(QStringLiteral("status ") + answer.arguments().value(0).value<QDBusVariant>().variant().toString());
            say(QStringLiteral("done ") + command);
        });
    } else if (command == QLatin1String("activate") || command == QLatin1String("context")) {
        const QString method =
            command == QLatin1String("activate") ? QStringLiteral("Activate") : QStringLiteral("ContextMenu");
        ask(bus, itemCall(item, kItemInterface, method, {40, 10}), command,
            [command](const QDBusMessage &) { say(QStringLiteral("done ") + command); });
    } else {
        say(QStringLiteral("failed %1 unknown command").arg(command));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("tray-host: no session bus\n", stderr);
        return 2;
    }
    Watcher watcher(bus);
    if (!bus.registerObject(kWatcherPath, &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(kWatcherService)) {
        std::fprintf(stderr, "tray-host: cannot take %s: %s\n", qPrintable(kWatcherService),
                     qPrintable(bus.lastError().message()));
        return 2;
    }

    // Commands on standard input; its end ends the host.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString command = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!command.isEmpty())
                follow(bus, watcher, command);
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "tray_host.moc"
