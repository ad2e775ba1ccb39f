/*
 * Runs ensureGeoAssets() against a local HTTP server and a temporary directory to pin down when
 * the two geo files are downloaded, kept or refused. init() points the environment's support
 * directory and backend origin at these fixtures, a test then prepares files and server answers,
 * and the result is judged by the outcome, the files on disk and the recorded requests. Age is
 * simulated by setting modification times back, so no test has to wait. The environment override
 * must exist before the fixtures are written into it and is dropped after them.
 */
#include "base/environment.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

#include "platform/build_config.h"
#include "platform/network.h"
#include "platform/paths.h"
#include "vpn/geo_assets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A body made of one repeated byte tells by its content which file was served and by its length
// how much arrived.
QByteArray bodyOf(char fill, int size)
{
    return QByteArray(size, fill);
}

// Creates a file whose modification time lies the given number of hours back. A failed QVERIFY
// returns only from this helper; the calling test carries on, already marked as failed.
void writeFile(const QString &path, const QByteArray &content, std::chrono::hours age)
{
    // The parent directories have to be made here, since init() leaves the support directory
    // absent.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    // Written out first: a later flush would move the time again.
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-qint64(age.count()) * 3600),
                          QFileDevice::FileModificationTime));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that can't be opened distinct from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An origin where nothing listens.
QString closedOrigin()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. It must be read before close(), because a server
    // that isn't listening reports 0.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace

class GeoAssetsTest : public QObject {
    Q_OBJECT
private:
    std::optional<qv::EnvironmentOverride> env; // made first, restored last
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<qvtest::ShortTimings> _timings;
    std::unique_ptr<qvtest::RawHttpServer> _server;

    // The space in the name makes every test also cover paths with spaces.
    QString support() const { return _dir->filePath(QStringLiteral("support dir")); }
    QString geo(const QString &name = {}) const
    {
        return name.isEmpty() ? support() + QStringLiteral("/geo") : support() + QStringLiteral("/geo/") + name;
    }
    // Lists the request paths in the order they are recorded, so a comparison checks number and
    // order as well as names.
    QStringList targets() const
    {
        QStringList list;
        for (const auto &r : _server->requests)
            list << QString::fromUtf8(r.target);
        return list;
    }
    // Serves each remote file with a body of its own.
    void serveFiles(int size = 4096)
    {
        // The size is captured by value because the handler is called after serveFiles() has
        // returned.
        _server->setHandler([size](const qvtest::RawHttpServer::Request &r) {
            const char fill = r.target.contains("geosite") ? 's' : 'i';
            return qvtest::RawHttpServer::Response{200, bodyOf(fill, size), "application/octet-stream"};
        });
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so files and
    // recorded requests don't carry over.
    void init()
    {
        env.emplace();
        _dir = std::make_unique<QTemporaryDir>();
        _timings = std::make_unique<qvtest::ShortTimings>();
        _server = std::make_unique<qvtest::RawHttpServer>();
        // The support directory itself does not exist yet.
        (*env)->supportDirectory = support();
        (*env)->backendOrigin = _server->origin();
    }
    void cleanup()
    {
        // The server goes before the directory, and the environment last, so the override still
        // stands while the other fixtures are torn down.
        _server.reset();
        _timings.reset();
        _dir.reset();
        env.reset();
    }

    void emptyDirectoryGetsBothFiles()
    {
        serveFiles();
        auto [outcome, dir] = qvtest::runValue(qv::ensureGeoAssets());
        QVERIFY2(outcome.ok(), qPrintable(outcome.errorText()));
        QCOMPARE(*dir, geo());
        QCOMPARE(readFile(geo("geoip.dat")), bodyOf('i', 4096));
        QCOMPARE(readFile(geo("geosite.dat")), bodyOf('s', 4096));
        // geoip is requested before geosite. The remote names carry "-lite", the local ones don't.
        QCOMPARE(targets(), (QStringList{"/geo/geoip-lite.dat", "/geo/geosite-lite.dat"}));
        // The downloads must go out without authorization or installation headers; the name of an
        // offending header becomes the failure message.
        for (const auto &r : _server->requests)
            for (const char *ours : {"Authorization", "X-Install-Id", "x-hwid", "Content-Type"})
                QVERIFY2(r.header(ours).isEmpty(), ours);
        QVERIFY(!QFile::exists(geo("geoip.dat.tmp")));
        QVERIFY(!QFile::exists(geo("geosite.dat.tmp")));

        // Both fresh now: a second call asks for nothing.
        _server->requests.clear();
        QVERIFY(qvtest::runValue(qv::ensureGeoAssets()).first.ok());
        QVERIFY(_server->requests.isEmpty());
    }

    void ageByModificationTime_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("71 hours") << 71 << false;
        // By the time of the call a file set back 72 hours is already slightly older than that, so
        // this row lands on the stale side even if the limit itself still counts as fresh.
        QTest::newRow("72 hours") << 72 << true;
        QTest::newRow("a week") << 168 << true;
    }
    void ageByModificationTime()
    {
        QFETCH(int, hours);
        QFETCH(bool, fetched);
        serveFiles();
        writeFile(geo("geoip.dat"), "old ip", std::chrono::hours(hours));
        // One hour old in every row, so this file must stay untouched and any request for it would
        // break the comparison of targets.
        writeFile(geo("geosite.dat"), "old site", 1h);
        QVERIFY(qvtest::runValue(qv::ensureGeoAssets()).first.ok());
        QCOMPARE(targets(), fetched ? QStringList{"/geo/geoip-lite.dat"} : QStringList{});
        QCOMPARE(readFile(geo("geoip.dat")), fetched ? bodyOf('i', 4096) : QByteArray("old ip"));
        QCOMPARE(readFile(geo("geosite.dat")), QByteArray("old site"));
    }

    void sizeFloor_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // One byte below the floor: the body is refused although the server answers 200.
        QTest::newRow("1023 bytes") << 1023 << false;
        QTest::newRow("1024 bytes") << 1024 << true;
    }
    void sizeFloor()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        serveFiles(size);
        auto [outcome, dir] = qvtest::runValue(qv::ensureGeoAssets());
        QCOMPARE(outcome.ok(), accepted);
        if (accepted) {
            QCOMPARE(readFile(geo("geoip.dat")).size(), size);
            QCOMPARE(readFile(geo("geosite.dat")).size(), size);
        } else {
            // The message carries the HTTP status even when the size was the reason, hence a
            // failure that ends in 200.
            QCOMPARE(outcome.errorText(), QStringLiteral("geo geoip-lite.dat: 200"));
            QVERIFY(!QFile::exists(geo("geoip.dat")));
            // The first refusal ends the run, so geosite is not requested.
            QCOMPARE(targets(), QStringList{"/geo/geoip-lite.dat"});
        }
    }

    void staleCopyKeptWhenRefreshFails_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("unreachable") << "unreachable";
        QTest::newRow("server error") << "500";
        QTest::newRow("no answer in time") << "silent";
    }
    void staleCopyKeptWhenRefreshFails()
    {
        QFETCH(QString, failure);
        // Must be set before the call. The silent row depends on it, as nothing else would end
        // that wait.
        _timings->t.geoTimeout = 150ms;
        if (failure == QLatin1String("unreachable"))
            (*env)->backendOrigin = closedOrigin();
        else if (failure == QLatin1String("500"))
            _server->answer(500, bodyOf('e', 4096));
        else
            _server->setHandler([](const auto &) {
                qvtest::RawHttpServer::Response r;
                r.silent = true;
                return r;
            });
        // At 2 hours this file is not due, which leaves geosite, at 100 hours, as the only one to
        // refresh.
        writeFile(geo("geoip.dat"), "fresh ip", 2h);
        writeFile(geo("geosite.dat"), "stale site", 100h);
        // Read back from disk instead of computed, since a file system may store times more
        // coarsely than the clock gives them.
        const QDateTime staleTime = QFileInfo(geo("geosite.dat")).lastModified();

        auto [outcome, dir] = qvtest::runValue(qv::ensureGeoAssets());
        QVERIFY2(outcome.ok(), qPrintable(outcome.errorText()));
        QCOMPARE(readFile(geo("geosite.dat")), QByteArray("stale site"));
        // The old time must survive a failed refresh; a newer one would make the stale copy pass
        // for fresh on the next call.
        QCOMPARE(QFileInfo(geo("geosite.dat")).lastModified(), staleTime);
    }

    void missingFirstFileStopsBeforeSecond_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << true << QStringLiteral("geo geoip-lite.dat: 404");
        // The message stays empty because this row checks the type of the error, not its text.
        QTest::newRow("unreachable") << false << QString();
    }
    void missingFirstFileStopsBeforeSecond()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        _server->answer(404, "not found");
        if (!reachable)
            (*env)->backendOrigin = closedOrigin();
        auto [outcome, dir] = qvtest::runValue(qv::ensureGeoAssets());
        // finished tells a reported error from a call that did not complete at all.
        QVERIFY(outcome.finished && !outcome.ok());
        if (reachable) {
            QCOMPARE(outcome.errorText(), message);
            QCOMPARE(targets(), QStringList{"/geo/geoip-lite.dat"});
        } else {
            QVERIFY(outcome.as<qv::NetworkError>());
        }
        QVERIFY(!QFile::exists(geo("geoip.dat")));
        QVERIFY(!QFile::exists(geo("geosite.dat")));
        // The directory is created even though the download fails.
        QVERIFY(QFileInfo(geo()).isDir());
    }

    void leftoverTmpIsOverwritten()
    {
        serveFiles();
        // The leftover is longer than the 4096-byte download, so appending to it or writing
        // without truncation would leave 'x' bytes that the comparison finds.
        writeFile(geo("geoip.dat.tmp"), bodyOf('x', 9000), 1h);
        QVERIFY(qvtest::runValue(qv::ensureGeoAssets()).first.ok());
        QCOMPARE(readFile(geo("geoip.dat")), bodyOf('i', 4096));
        QVERIFY(!QFile::exists(geo("geoip.dat.tmp")));
    }
};

// No widgets are involved; a QCoreApplication is enough for the event loop and the network.
QTEST_GUILESS_MAIN(GeoAssetsTest)
#include "test_geo_assets.moc"
