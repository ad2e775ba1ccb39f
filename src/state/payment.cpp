// The watch of a payment made outside the app: the status is asked for
// periodically until the backend reports it paid.

#include "base/async.h"
#include "base/environment.h"
#include "platform/network.h"
#include "state/app_state.h"

namespace qv {

// One watched payment, kept with its timer.
struct AppState::PaymentWatch {
    QString id;
    int checks = 0;         // checks started
    bool inFlight = false;  // a status check is out
    bool cancelled = false; // replaced or signed out: a late answer changes nothing
};

void AppState::watchPayment(const QString &paymentId)
{
    _stopPaymentWatch();
    auto watch = std::make_shared<PaymentWatch>();
    watch->id = paymentId;
    _paymentWatch = watch;
    _paymentTimer = new QTimer(this);
    _paymentTimer->setInterval(timings().paymentPeriod);
    QObject::connect(_paymentTimer, &QTimer::timeout, this, [this, watch] { spawn(_checkPayment(watch)); });
    _paymentTimer->start();
}

bool AppState::takePaymentDone()
{
    const bool done = _paymentDone;
    _paymentDone = false;
    return done;
}

void AppState::_stopPaymentWatch()
{
    if (_paymentWatch)
        _paymentWatch->cancelled = true;
    _paymentWatch.reset();
    if (_paymentTimer) {
        _paymentTimer->stop();
        _paymentTimer->deleteLater();
        _paymentTimer = nullptr;
    }
}

QCoro::Task<> AppState::_checkPayment(std::shared_ptr<PaymentWatch> watch)
{
    // A tick that finds the last check still out is neither counted nor queued.
    if (watch->cancelled || watch->inFlight)
        co_return;
    if (++watch->checks > timings().paymentChecks) {
        // Ends silently: the client never decides that a payment failed.
        _stopPaymentWatch();
        co_return;
    }
    watch->inFlight = true;
    bool paid = false;
    try {
        QueryItems query;
        query.append(std::pair(QStringLiteral("id"), watch->id));
        const Json answer = co_await guarded(this, _api->get(QStringLiteral("/pay/status"), std::move(query)));
        // Only the boolean true counts: not "true", not 1.
        const Json *value = field(answer, "paid");
        paid = value && value->is_boolean() && value->get<bool>();
    } catch (const ApiError &) {
    } catch (const TimeoutError &) {
    } catch (const NetworkError &) {
        // The next tick asks again.
    }
    watch->inFlight = false;
    if (!paid || watch->cancelled)
        co_return;
    _stopPaymentWatch();
    const std::optional<QString> token = _api->token;
    bool refreshed = false;
    try {
        co_await refreshMe();
        refreshed = true;
    } catch (const ApiError &) {
    } catch (const TimeoutError &) {
    } catch (const NetworkError &) {
        // The watch has ended; the regular sync shows the new days later.
    }
    // Signed out (or in as someone else) during the refresh: nothing to announce.
    if (!refreshed || !loggedIn() || _api->token != token)
        co_return;
    _paymentDone = true;
    notify();
}

} // namespace qv
