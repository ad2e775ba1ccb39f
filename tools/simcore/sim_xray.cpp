// Stand-in for the tunnel core on hosts without Windows. Started as
// "xray.exe run -c FILE", it reads the configuration at once, checks that it
// is a JSON object with a TUN inbound and that the geo files exist in
// $XRAY_LOCATION_ASSET, prints log lines, then brings up the adapter named by
// the inbound's settings "name": an entry of the shared state whose byte
// counters grow at every reading of the interface table, plus the routes of
// "autoSystemRoutingTable". SIGTERM or SIGINT end it cleanly (adapter removed,
// routes left for the clean-up script); after SIGKILL the adapter counts as
// gone because its owner is.
//
// Behaviour at start, from the environment:
//   QV_SIMCORE_FAIL=1              fail at once (exit code 23) after reading the configuration
//   QV_SIMCORE_EXIT_AFTER_MS=N     exit with code 1 N ms after start
//   QV_SIMCORE_ADAPTER_DELAY_MS=N  bring the adapter up after N ms (default 800); -1: never
//   QV_SIMCORE_DROP_AFTER_MS=N     remove the adapter N ms after it came up, keep running
//   QV_SIMCORE_STEP_IN=N           bytes in per table reading (default 48000)
//   QV_SIMCORE_STEP_OUT=N          bytes out per table reading (default 12000)
//   QV_SIMCORE_IGNORE_TERM=1       ignore SIGTERM (only SIGKILL ends it)
//
// At run time, commands written to <state>/control (one a line; the file is
// taken by the next poll, every 50 ms; write it under another name and rename
// it into place, so it is never read half-written):
//   stall                bytes out keep growing, none come in
//   idle                 nothing grows
//   flow [IN OUT]        traffic again (default steps, or the given ones)
//   reset                counters back to 0, as for a re-created adapter
//   drop                 remove the adapter, keep running
//   up                   bring the adapter (back) up
//   exit [CODE]          end with the code (default 1), adapter removed
//
// Example by hand:
//   QV_SIMCORE_STATE=/tmp/sim ./xray.exe run -c xray.json &
//   QV_SIMCORE_STATE=/tmp/sim ./netsh interface ipv4 show subinterfaces
//   echo stall > /tmp/sim/c && mv /tmp/sim/c /tmp/sim/control

#include "sim_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <csignal>
#include <cstdio>

using namespace simcore;

namespace {

volatile std::sig_atomic_t g_terminate = 0;

void onSignal(int)
{
    g_terminate = 1;
}

void logLine(const char *level, const QString &text)
{
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")).toUtf8() +
                            " [" + level + "] " + text.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void errorLine(const QString &text)
{
    const QByteArray line = text.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

class Core : public QObject {
public:
    QString adapterName;
    qint64 mtu = 1500;
    QStringList routes;
    qint64 stepIn = envInt("QV_SIMCORE_STEP_IN", 48000);
    qint64 stepOut = envInt("QV_SIMCORE_STEP_OUT", 12000);
    bool adapterUp = false;

    void bringUp(bool keepCounters)
    {
        StateLock lock;
        Adapter a;
        if (keepCounters)
            if (auto old = readAdapter(adapterName); old && old->pid == currentProcessId())
                a = *old;
        a.name = adapterName;
        a.pid = currentProcessId();
        a.mtu = mtu;
        a.stepIn = stepIn;
        a.stepOut = stepOut;
        writeAdapter(a);
        QStringList lines = readRoutes();
        for (const QString &prefix : std::as_const(routes)) {
            const QString line = prefix + QLatin1Char('\t') + adapterName;
            if (!lines.contains(line))
                lines.append(line);
        }
        writeRoutes(lines);
        adapterUp = true;
        logLine("Info", QStringLiteral("tun: adapter %1 is up (mtu %2), routes %3")
                            .arg(adapterName)
                            .arg(mtu)
                            .arg(routes.join(QStringLiteral(", "))));
        const qint64 dropAfter = envInt("QV_SIMCORE_DROP_AFTER_MS", -1);
        if (dropAfter >= 0)
            QTimer::singleShot(int(dropAfter), this, [this] { drop(); });
    }

    void drop()
    {
        if (!adapterUp)
            return;
        StateLock lock;
        if (auto a = readAdapter(adapterName); a && a->pid == currentProcessId())
            removeAdapter(adapterName);
        adapterUp = false;
        logLine("Warning", QStringLiteral("tun: adapter %1 removed").arg(adapterName));
    }

    void setSteps(qint64 in, qint64 out)
    {
        stepIn = in;
        stepOut = out;
        StateLock lock;
        if (auto a = readAdapter(adapterName); a && a->pid == currentProcessId()) {
            a->stepIn = in;
            a->stepOut = out;
            writeAdapter(*a);
        }
    }

    void finish(int code)
    {
        drop();
        logLine("Info", QStringLiteral("core: stopped"));
        std::fflush(stdout);
        ::_exit(code);
    }

    void poll()
    {
        if (g_terminate)
            finish(0);
        // Taken by a rename first: a command written meanwhile lands in a
        // new file for the next poll instead of being removed unread.
        const QDir dir(stateDirectory());
        const QString taken = dir.filePath(QStringLiteral("control.%1").arg(currentProcessId()));
        if (!QFile::exists(dir.filePath(QStringLiteral("control"))) ||
            !QFile::rename(dir.filePath(QStringLiteral("control")), taken))
            return;
        QFile control(taken);
        if (!control.open(QIODevice::ReadOnly))
            return;
        const QStringList lines = QString::fromUtf8(control.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        control.close();
        control.remove();
        for (const QString &line : lines) {
            const QStringList words = line.simplified().split(QLatin1Char(' '));
            const QString command = words.value(0).toLower();
            logLine("Debug", QStringLiteral("control: %1").arg(line.simplified()));
            if (command == QLatin1String("stall")) {
                setSteps(0, stepOut > 0 ? stepOut : envInt("QV_SIMCORE_STEP_OUT", 12000));
            } else if (command == QLatin1String("idle")) {
                setSteps(0, 0);
            } else if (command == QLatin1String("flow")) {
                setSteps(words.size() > 1 ? words.at(1).toLongLong() : envInt("QV_SIMCORE_STEP_IN", 48000),
                         words.size() > 2 ? words.at(2).toLongLong() : envInt("QV_SIMCORE_STEP_OUT", 12000));
            } else if (command == QLatin1String("reset")) {
                StateLock lock;
                if (auto a = readAdapter(adapterName); a && a->pid == currentProcessId()) {
                    a->bytesIn = 0;
                    a->bytesOut = 0;
                    writeAdapter(*a);
                }
            } else if (command == QLatin1String("drop")) {
                drop();
            } else if (command == QLatin1String("up")) {
                bringUp(true);
            } else if (command == QLatin1String("exit")) {
                finish(words.size() > 1 ? words.at(1).toInt() : 1);
            } else {
                logLine("Warning", QStringLiteral("control: unknown command %1").arg(command));
            }
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3 || args.at(0) != QLatin1String("run") || args.at(1) != QLatin1String("-c")) {
        errorLine(QStringLiteral("usage: xray.exe run -c CONFIG.json"));
        return 2;
    }

    logLine("Info", QStringLiteral("Xray stand-in core (pid %1) reading %2").arg(currentProcessId()).arg(args.at(2)));
    QFile file(args.at(2));
    if (!file.open(QIODevice::ReadOnly)) {
        errorLine(QStringLiteral("Failed to start: cannot read config %1: %2").arg(args.at(2), file.errorString()));
        return 23;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Closed at once, as the real core does: on Windows an open file cannot
    // be removed, and the engine removes the configuration once it is read.
    file.close();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        errorLine(QStringLiteral("Failed to start: config is not a JSON object: %1").arg(parseError.errorString()));
        return 23;
    }

    Core core;
    for (const QJsonValue &inbound : doc.object().value(QStringLiteral("inbounds")).toArray()) {
        const QJsonObject o = inbound.toObject();
        if (o.value(QStringLiteral("protocol")).toString() != QLatin1String("tun"))
            continue;
        const QJsonObject settings = o.value(QStringLiteral("settings")).toObject();
        core.adapterName = settings.value(QStringLiteral("name")).toString();
        core.mtu = settings.value(QStringLiteral("mtu")).toInteger(1500);
        for (const QJsonValue &r : settings.value(QStringLiteral("autoSystemRoutingTable")).toArray())
            core.routes.append(r.toString());
        break;
    }
    if (core.adapterName.isEmpty()) {
        errorLine(QStringLiteral("Failed to start: no tun inbound with a settings name in the config"));
        return 23;
    }

    const QString assetDir = qEnvironmentVariable("XRAY_LOCATION_ASSET", QCoreApplication::applicationDirPath());
    for (const char *name : {"geoip.dat", "geosite.dat"}) {
        const QString path = QDir(assetDir).filePath(QLatin1String(name));
        if (!QFileInfo::exists(path)) {
            errorLine(QStringLiteral("Failed to start: open %1: no such file or directory").arg(path));
            return 23;
        }
    }
    if (qEnvironmentVariableIntValue("QV_SIMCORE_FAIL") == 1) {
        errorLine(QStringLiteral("Failed to start: simulated failure (QV_SIMCORE_FAIL)"));
        return 23;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, qEnvironmentVariableIntValue("QV_SIMCORE_IGNORE_TERM") == 1 ? SIG_IGN : onSignal);
    logLine("Warning", QStringLiteral("core: Xray stand-in started, assets in %1").arg(assetDir));

    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, &core, [&core] { core.poll(); });
    poller.start(50);

    const qint64 exitAfter = envInt("QV_SIMCORE_EXIT_AFTER_MS", -1);
    if (exitAfter >= 0)
        QTimer::singleShot(int(exitAfter), &core, [&core] {
            errorLine(QStringLiteral("core: simulated exit (QV_SIMCORE_EXIT_AFTER_MS)"));
            core.finish(1);
        });
    const qint64 adapterDelay = envInt("QV_SIMCORE_ADAPTER_DELAY_MS", 800);
    if (adapterDelay >= 0)
        QTimer::singleShot(int(adapterDelay), &core, [&core] { core.bringUp(false); });
    else
        logLine("Warning", QStringLiteral("tun: adapter creation disabled (QV_SIMCORE_ADAPTER_DELAY_MS=-1)"));

    return app.exec();
}
