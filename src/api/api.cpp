#include "api/api.h"

#include "base/async.h"
#include "base/environment.h"
#include "platform/network.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace qv {

ApiError::ApiError(int status, QString error, QString message)
    : status(status)
    , error(std::move(error))
    , message(std::move(message))
    , _what(this->message.toStdString())
{
}

Api::Api(QString baseUrl, QString installId, QNetworkAccessManager *client)
    : baseUrl(std::move(baseUrl))
    , installId(std::move(installId))
    , _client(client)
{
}

QList<std::pair<QByteArray, QByteArray>> Api::_headers() const
{
    QList<std::pair<QByteArray, QByteArray>> h{
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"X-Install-Id", installId.toUtf8()},
    };
    if (token)
        h.append({"Authorization", "Bearer " + token->toUtf8()});
    return h;
}

QCoro::Task<Json> Api::get(QString path, QueryItems query)
{
    QUrl url(baseUrl + path);
    if (!query.isEmpty()) {
        // Every reserved character is escaped: a "+" in a phone number must
        // not arrive as a space.
        QByteArray encoded;
        for (const auto &[key, value] : query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    Json answer = co_await send(QNetworkRequest(url), "GET", {}, timings().apiTimeout);
    co_return answer;
}

QCoro::Task<Json> Api::post(QString path, std::optional<Json> body, std::optional<std::chrono::milliseconds> timeout)
{
    const QUrl url(baseUrl + path);
    const std::string text = body ? body->dump() : std::string("{}");
    Json answer = co_await send(QNetworkRequest(url), "POST", QByteArray::fromStdString(text),
                                timeout.value_or(timings().apiTimeout));
    co_return answer;
}

QCoro::Task<Json> Api::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                            std::chrono::milliseconds timeout)
{
    // Headers are read when the request is built: a request made before a
    // sign-out still carries the old token.
    for (const auto &[name, value] : _headers())
        request.setRawHeader(name, value);
    const std::optional<QString> sentToken = token;
    // The token and the install id never leave the backend's origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    const std::weak_ptr<const bool> alive = _alive;
    ReplyPtr reply(verb == "GET" ? _client->get(request) : _client->sendCustomRequest(request, verb, body));
    HttpAnswer answer;
    try {
        answer = co_await readAnswer(reply.get(), timeout, kApiAnswerLimit);
    } catch (const AnswerTooLargeError &e) {
        if (alive.expired())
            throw OwnerGone();
        throw ApiError(e.status, QStringLiteral("bad_response"), kBadResponseMessage);
    }
    // The client went while the answer was out: nobody is left to handle it.
    if (alive.expired())
        throw OwnerGone();
    co_return _handle(answer.status, answer.body, sentToken);
}

Json Api::_handle(int status, const QByteArray &body)
{
    return _handle(status, body, token);
}

Json Api::_handle(int status, const QByteArray &body, const std::optional<QString> &sentToken)
{
    Json envelope;
    try {
        envelope = parseJson(std::string_view(body.constData(), size_t(body.size())));
    } catch (const JsonParseError &) {
        throw ApiError(status, QStringLiteral("bad_response"), kBadResponseMessage);
    }
    if (!envelope.is_object())
        throw ApiError(status, QStringLiteral("bad_response"), kBadResponseMessage);

    const auto ok = envelope.find("ok");
    if (ok != envelope.end() && ok->is_boolean() && ok->get<bool>())
        return envelope;

    // Only a refusal of the token held now signs out: a late 401 for a token
    // replaced meanwhile by a new sign-in changes nothing.
    if (status == 401 && token && sentToken == token && onUnauthorized)
        onUnauthorized();

    // "as text": a non-string value is written out as its JSON text; an
    // empty text says nothing and reads as absent.
    auto asText = [&](const char *key) -> std::optional<QString> {
        const Json *v = field(envelope, key);
        if (!v)
            return std::nullopt;
        QString text = v->is_string() ? toQString(v->get_ref<const std::string &>()) : toQString(compactJson(*v));
        if (text.isEmpty())
            return std::nullopt;
        return text;
    };
    throw ApiError(status, asText("error").value_or(QStringLiteral("error")),
                   asText("message").value_or(kGenericErrorMessage));
}

} // namespace qv
