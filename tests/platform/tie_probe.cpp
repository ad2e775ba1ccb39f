// tie-probe: starts a copy of itself ("tie-probe --child", which only
// waits) tied to this process, prints the child's process id and waits to
// be killed. tie-probe --child: waits a minute and ends.
#include "platform/end_requests.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child"))) {
        QThread::sleep(60);
        return 0;
    }
    QProcess child;
    qv::endWithThisProcess(child);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    if (!child.waitForStarted(10000))
        return 1;
    std::printf("%lld\n", static_cast<long long>(child.processId()));
    std::fflush(stdout);
    return app.exec();
}
