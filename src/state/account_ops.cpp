// The account operations the screens start: paying, a new personal link,
// unbinding a device and approving a television's code. Each asks the
// backend, reads the account again where it changed, and gives the screen
// what to show.
#include "state/app_state.h"

#include "platform/platform.h"
#include "state/account_view.h"
#include "state/backend_call.h"

#include <QUrl>
#include <algorithm>

namespace qv {

namespace {

const QString kPayOffline = QStringLiteral("Нет связи с сервером");
const QString kPageNotOpened = QStringLiteral("Не удалось открыть страницу оплаты");
// The rotation did not reach the backend: the old link still works.
const QString kRotateOffline = QStringLiteral("Нет связи с сервером. Ссылка не изменена");
const QString kRotated = QStringLiteral("Новая ссылка готова ✓");
// The link changed, but the account could not be read again.
const QString kRotatedNotRefreshed = QStringLiteral("Ссылка сменена — новая появится, когда вернётся связь");
const QString kUnbindOffline = QStringLiteral("Нет связи с сервером. Устройство не отключено");
// The unbind went through, but the list could not be read again.
const QString kUnbindNotRefreshed = QStringLiteral("Устройство отключено. Список обновится, когда вернётся связь");
// The unbind went through, and the account read afterwards still lists it.
const QString kUnbindStillListed =
    QStringLiteral("Устройство отключено, но пока остаётся в списке — он обновится позже");
const QString kApproveOffline = QStringLiteral("Нет связи с сервером. Попробуйте ещё раз");
const QString kApproved = QStringLiteral("Устройство подключено ✓");

// The payment page as the launcher may open it, or nothing for an address
// that must not be opened from an answer of the network: one without a
// scheme (a relative path, a \\host\share or //host/share network path), a
// drive letter taken for a scheme (C:\…), local files, and the script and
// search handlers. Every other scheme (the bank's or a wallet's
// app, Telegram) goes to the system's handler; a space or another character
// an address may not hold is percent-encoded.
std::optional<QUrl> paymentPage(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    static const QStringList refused = {
        QStringLiteral("file"),    QStringLiteral("javascript"), QStringLiteral("vbscript"), QStringLiteral("data"),
        QStringLiteral("ms-msdt"), QStringLiteral("search-ms"),  QStringLiteral("search"),   QStringLiteral("shell")};
    if (scheme.size() < 2 || refused.contains(scheme))
        return std::nullopt;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

QCoro::Task<std::optional<QString>> AppState::pay(QString tariff, qint64 devices, QString method)
{
    Json body = Json::object();
    body["tariff"] = toStd(tariff);
    body["devices"] = devices;
    body["method"] = toStd(method);
    const CallResult<Json> answer =
        co_await callBackend(this, _api->post(QStringLiteral("/pay"), std::move(body)), kPayOffline);
    if (answer.failure)
        co_return answer.failure;
    const std::optional<QString> url = textField(*answer.value, "url");
    if (!url)
        co_return kPayOffline;
    // The payment exists from here on: whether or not a page opens, the watch
    // runs, and a paid payment extends the subscription.
    std::optional<QString> failure;
    const std::optional<QUrl> page = paymentPage(*url);
    if (!page || !urlLauncher().open(*page))
        failure = kPageNotOpened;
    const Json *id = field(*answer.value, "payment_id");
    watchPayment(id ? account::textOrJson(*id) : QString());
    co_return failure;
}

QCoro::Task<QString> AppState::rotateLink()
{
    const std::optional<QString> failure =
        (co_await callBackend(this, _api->post(QStringLiteral("/link/rotate"), Json::object()), kRotateOffline))
            .failure;
    if (failure)
        co_return *failure;
    // The new link comes with the account.
    const std::optional<QString> unread = co_await callBackend(this, refreshMe(), kRotatedNotRefreshed);
    co_return unread ? kRotatedNotRefreshed : kRotated;
}

QCoro::Task<AppState::Unbind> AppState::unbindDevice(Device device)
{
    Json body = Json::object();
    body["id"] = parseJson(device.id);
    Unbind result;
    result.message =
        (co_await callBackend(this, _api->post(QStringLiteral("/devices/unbind"), body), kUnbindOffline)).failure;
    if (result.message)
        co_return result;
    // The row goes only when the account no longer lists the device.
    if (co_await callBackend(this, refreshMe(), kUnbindNotRefreshed)) {
        result.message = kUnbindNotRefreshed;
        co_return result;
    }
    const QList<Device> &listed = _account.subscription.devices;
    result.gone = std::none_of(listed.begin(), listed.end(), [&](const Device &d) { return d.key == device.key; });
    if (!result.gone)
        result.message = kUnbindStillListed;
    co_return result;
}

QCoro::Task<QString> AppState::approveTelevision(QString code)
{
    Json body = Json::object();
    body["code"] = toStd(code);
    const std::optional<QString> failure =
        (co_await callBackend(this, _api->post(QStringLiteral("/auth/tv/approve"), std::move(body)), kApproveOffline))
            .failure;
    co_return failure.value_or(kApproved);
}

} // namespace qv
