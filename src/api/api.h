#pragma once

#include "base/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkRequest;

namespace qv {

// A refusal of the backend, or one raised by the app in its name. The message
// is Russian and ready to show; it is also the error's text form.
class ApiError : public std::exception {
public:
    ApiError(int status, QString error, QString message);
    const char *what() const noexcept override { return _what.c_str(); }

    int status;      // HTTP status; 0 when raised by the app
    QString error;   // short code: "bad_response", "error", "no_sub", "config", or the backend's
    QString message; // Russian text for the user

private:
    std::string _what;
};

inline const QString kBadResponseMessage = QStringLiteral("Что-то пошло не так. Попробуйте ещё раз");
inline const QString kGenericErrorMessage = QStringLiteral("Что-то пошло не так, попробуйте ещё раз");

using QueryItems = QList<std::pair<QString, QString>>;

// The client of the backend's JSON API: identifying headers, a time-out,
// the answer envelope, and one exception type for every refusal.
class Api {
public:
    Api(QString baseUrl, QString installId, QNetworkAccessManager *client);

    QCoro::Task<Json> get(QString path, QueryItems query = {});
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt,
                           std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Header name/value pairs for the next request, in the order they are sent.
    QList<std::pair<QByteArray, QByteArray>> _headers() const;
    // The envelope of an answer, or an ApiError. `sentToken` is the token the
    // request carried (the current one when not given).
    Json _handle(int status, const QByteArray &body);
    Json _handle(int status, const QByteArray &body, const std::optional<QString> &sentToken);

    const QString baseUrl;
    const QString installId;
    std::optional<QString> token;
    std::function<void()> onUnauthorized;

private:
    QCoro::Task<Json> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                           std::chrono::milliseconds timeout);
    QNetworkAccessManager *_client;
    // Tells a request whose answer comes back whether this client still
    // exists (its owner may have gone during the wait).
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

} // namespace qv
