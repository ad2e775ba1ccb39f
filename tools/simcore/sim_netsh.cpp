// Stand-in for "netsh interface ipv4 show subinterfaces": prints the table in
// netsh's own layout (blank line, header, dashes, CRLF line ends) with a few
// fixed interfaces of the host and every live adapter of the shared state.
// Each reading advances a live adapter's counters by its steps, so readings
// taken in turn show a known growth. An adapter whose core is gone is removed.
//
//   QV_SIMCORE_NETSH_DELAY_MS=N   take N ms before answering, as a busy system would
//
// Every run appends "<start ms> <end ms>" to <state>/netsh.log.

#include "sim_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>

using namespace simcore;

namespace {

QByteArray row(const QString &mtu, const QString &media, qint64 in, qint64 out, const QString &name)
{
    return QString::asprintf("%6s  %15s  %9lld  %9lld  ", qPrintable(mtu), qPrintable(media), in, out).toUtf8() +
           name.toUtf8() + "\r\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString command = app.arguments().mid(1).join(QLatin1Char(' ')).toLower();
    if (command != QLatin1String("interface ipv4 show subinterfaces")) {
        const QByteArray text = "The following command was not found: " + command.toUtf8() + ".\r\n";
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 1;
    }

    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    if (const qint64 delay = envInt("QV_SIMCORE_NETSH_DELAY_MS", 0); delay > 0)
        QThread::msleep(static_cast<unsigned long>(delay));

    QByteArray out = "\r\n   MTU  MediaSenseState   Bytes In  Bytes Out  Interface\r\n"
                     "------  ---------------  ---------  ---------  -------------\r\n";
    out += row(QStringLiteral("4294967295"), QStringLiteral("1"), 0, 0, QStringLiteral("Loopback Pseudo-Interface 1"));
    {
        StateLock lock;
        for (Adapter a : readAdapters()) {
            if (!processAlive(a.pid)) {
                removeAdapter(a.name);
                continue;
            }
            a.bytesIn += a.stepIn;
            a.bytesOut += a.stepOut;
            writeAdapter(a);
            out += row(QString::number(a.mtu), QStringLiteral("1"), a.bytesIn, a.bytesOut, a.name);
        }
    }
    out += row(QStringLiteral("1500"), QStringLiteral("1"), 2466213698, 158722048, QStringLiteral("Ethernet"));
    out += row(QStringLiteral("1500"), QStringLiteral("5"), 0, 0, QStringLiteral("Wi-Fi"));
    out += row(QStringLiteral("1500"), QStringLiteral("1"), 48211, 91234, QStringLiteral("vEthernet (Default Switch)"));
    out += "\r\n";
    {
        StateLock lock;
        QFile log(QDir(stateDirectory()).filePath(QStringLiteral("netsh.log")));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(QByteArray::number(startedAt) + ' ' + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) +
                      '\n');
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
