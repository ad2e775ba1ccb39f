// instance-probe NAME [--hold]: claims NAME as the app does at start and
// prints "first" or "second". With --hold the first stays, printing "show"
// for every later launch that asks it to come forward.
#include "app/single_instance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    qv::SingleInstance instance(args[1]);
    const bool first = instance.claim();
    std::printf("%s\n", first ? "first" : "second");
    std::fflush(stdout);
    if (!first || !args.contains(QStringLiteral("--hold")))
        return first ? 0 : 1;
    QObject::connect(&instance, &qv::SingleInstance::activationRequested, [] {
        std::printf("show\n");
        std::fflush(stdout);
    });
    return app.exec();
}
