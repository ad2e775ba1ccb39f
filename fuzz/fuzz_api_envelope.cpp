// Any status and body as an API answer: the envelope handling returns an
// object with "ok" true or throws ApiError with a non-empty message, and a
// 401 signs out only while the token that was sent is held.
#include "api/api.h"
#include "base/environment.h"
#include "platform/network.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The fuzzer drives the envelope alone; the network is never used.
namespace qv {
QNetworkAccessManager &network()
{
    std::abort();
}
QCoro::Task<HttpAnswer> readAnswer(QNetworkReply *, std::chrono::milliseconds, qint64)
{
    std::abort();
    co_return HttpAnswer{};
}
void ReplyDeleter::operator()(QNetworkReply *) const
{
    std::abort();
}
} // namespace qv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int status = (int(data[0]) << 8 | data[1]) % 600;
    const uint8_t flags = data[2];
    const QByteArray body(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));

    qv::Api api(QStringLiteral("http://127.0.0.1:1/api/app/v1"), QStringLiteral("install"), nullptr);
    if (flags & 1)
        api.token = QStringLiteral("CURRENT");
    const std::optional<QString> sent = (flags & 2) ? std::optional<QString>(QStringLiteral("OLD")) : api.token;
    int signOuts = 0;
    api.onUnauthorized = [&] { ++signOuts; };
    try {
        const qv::Json envelope = api._handle(status, body, sent);
        const auto ok = envelope.find("ok");
        if (!envelope.is_object() || ok == envelope.end() || !ok->is_boolean() || !ok->get<bool>())
            std::abort();
    } catch (const qv::ApiError &e) {
        if (e.message.isEmpty() || e.error.isEmpty() || e.status != status)
            std::abort();
    }
    const bool mayRefuse = status == 401 && api.token && sent == api.token;
    if (signOuts > (mayRefuse ? 1 : 0))
        std::abort();
    return 0;
}
