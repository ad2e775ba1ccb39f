#include "vpn/geo_assets.h"

#include "base/environment.h"
#include "platform/build_config.h"
#include "platform/download_request.h"
#include "platform/network.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace qv {

namespace {

using namespace std::chrono_literals;

// A file younger than this is left alone.
constexpr std::chrono::milliseconds kMaxAge = 72h;
// A smaller body is never a real data file, whatever the status says.
constexpr qsizetype kMinSize = 1024;

struct GeoFile {
    const char *remote; // under "/geo/" of the backend host
    const char *local;  // the name the core reads from its asset directory
};
constexpr GeoFile kFiles[] = {{"geoip-lite.dat", "geoip.dat"}, {"geosite-lite.dat", "geosite.dat"}};

[[noreturn]] void fileError(const QString &what, const QString &path, const QString &why)
{
    throw std::runtime_error(QStringLiteral("%1 %2: %3").arg(what, path, why).toStdString());
}

// Writes the body beside the target as ".tmp" and moves it over the target in
// one step, so the old copy is never half-written.
void replaceFile(const QString &path, const QByteArray &body)
{
    const QString tmpPath = path + QStringLiteral(".tmp");
    {
        QFile tmp(tmpPath);
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fileError(QStringLiteral("не удалось записать"), tmpPath, tmp.errorString());
        if (tmp.write(body) != body.size() || !tmp.flush())
            fileError(QStringLiteral("не удалось записать"), tmpPath, tmp.errorString());
    }
    // QFile::rename refuses an existing target; the standard rename replaces it
    // atomically (MoveFileEx with replace on Windows).
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(tmpPath.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error)
        fileError(QStringLiteral("не удалось заменить"), path, QString::fromStdString(error.message()));
}

QCoro::Task<> download(QString remote, QString path)
{
    // A one-off request with no headers of the app's own, for the file as
    // it is (uncompressed, so a cut-off one shows as cut).
    const QNetworkRequest request = downloadRequest(QUrl(backendOrigin() + QStringLiteral("/geo/") + remote));
    ReplyPtr reply(network().get(request));
    // A cut-off body fails as a network error, as does a compressed one;
    // one past the limit is refused while it arrives. None is written
    // anywhere.
    const HttpAnswer answer = co_await readAnswer(reply.get(), timings().geoTimeout, kGeoAnswerLimit);
    const QByteArray &body = answer.body;
    if (answer.status != 200 || body.size() < kMinSize)
        throw std::runtime_error(("geo " + remote + ": " + QString::number(answer.status)).toStdString());
    replaceFile(path, body);
}

} // namespace

QCoro::Task<QString> ensureGeoAssets()
{
    const QString dir = supportDirectory() + QStringLiteral("/geo");
    if (!QDir().mkpath(dir))
        fileError(QStringLiteral("не удалось создать папку"), dir, QStringLiteral("нет доступа"));

    for (const GeoFile &file : kFiles) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(file.local);
        const QFileInfo info(path);
        if (info.exists() && info.lastModified().msecsTo(QDateTime::currentDateTime()) < qint64(kMaxAge.count()))
            continue;

        std::exception_ptr failure;
        try {
            co_await download(QLatin1String(file.remote), path);
        } catch (...) {
            failure = std::current_exception();
        }
        // A stale copy is better than none; a missing file stops everything.
        if (failure && !QFileInfo::exists(path))
            std::rethrow_exception(failure);
    }
    co_return dir;
}

} // namespace qv
