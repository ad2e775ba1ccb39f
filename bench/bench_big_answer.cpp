// bench-big-answer: what a huge "/me" answer costs the app.
//
// A child process serves one answer of about 200 MB (a JSON envelope padded
// with many small objects) on 127.0.0.1; this process fetches it through the
// API client on its event loop, the way the account sync does, and reports:
//   - the peak resident memory of this process;
//   - the longest gap between two ticks of a 1 ms timer while the request
//     ran (the longest time the UI could not paint or take input);
//   - how the request ended and after how long.
// Run a Release build:
//   build-rel/bin/bench-big-answer [megabytes] [nolength]
// "nolength" leaves out Content-Length (the body ends when the server closes),
// so any limit must be enforced while the body arrives.

#include "api/api.h"
#include "platform/network.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Serves every connection the same padded answer, then closes it.
[[noreturn]] void serve(int listener, long long megabytes, bool announce)
{
    const std::string item = R"({"id":"abcdefgh","n":12345,"on":true},)";
    std::string chunk;
    while (chunk.size() < (1 << 20))
        chunk += item;
    const long long chunks = megabytes;
    const std::string head = R"({"ok":true,"account":{"id":1},"pad":[)";
    const std::string tail = R"({"id":"end"}]})";
    const long long length = (long long)(head.size() + tail.size()) + chunks * (long long)chunk.size();
    for (;;) {
        const int s = accept(listener, nullptr, nullptr);
        if (s < 0)
            continue;
        char buf[4096];
        (void)!read(s, buf, sizeof buf);
        const std::string length_line = announce ? "Content-Length: " + std::to_string(length) + "\r\n" : std::string();
        const std::string header =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + length_line + "Connection: close\r\n\r\n" + head;
        bool ok = write(s, header.data(), header.size()) == ssize_t(header.size());
        for (long long i = 0; ok && i < chunks; ++i)
            ok = write(s, chunk.data(), chunk.size()) == ssize_t(chunk.size());
        if (ok)
            (void)!write(s, tail.data(), tail.size());
        close(s);
    }
}

QCoro::Task<> fetch(qv::Api &api, QString &outcome)
{
    try {
        const qv::Json answer = co_await api.get(QStringLiteral("/me"));
        outcome = QStringLiteral("taken whole (%1 top-level keys)").arg(answer.size());
    } catch (const qv::ApiError &e) {
        outcome = QStringLiteral("ApiError %1 %2").arg(e.status).arg(e.error);
    } catch (const std::exception &e) {
        outcome = QStringLiteral("failed: %1").arg(QString::fromUtf8(e.what()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const bool announce = !(argc > 2 && std::strcmp(argv[2], "nolength") == 0);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        std::perror("listen");
        return 1;
    }
    const pid_t child = fork();
    if (child == 0)
        serve(listener, megabytes, announce);
    close(listener);

    QCoreApplication app(argc, argv);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));
    qv::Api api(origin, QStringLiteral("bench-install"), &qv::network());

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    ticker.start();

    QString outcome;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await fetch(api, outcome);
        done = true;
        QCoreApplication::quit();
    };
    QCoro::Task<> task = run();
    if (!done)
        app.exec();
    const qint64 total = clock.elapsed();
    const qint64 finalGap = clock.elapsed() - lastTick;
    longestGap = std::max(longestGap, finalGap);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("answer:        %lld MB%s\n", megabytes, announce ? "" : ", no Content-Length");
    std::printf("outcome:       %s after %lld ms\n", qPrintable(outcome), (long long)total);
    std::printf("peak RSS:      %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    std::printf("longest stall: %lld ms\n", (long long)longestGap);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 0;
}
