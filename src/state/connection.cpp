// Switching the tunnel on and off: connect, disconnect, reconnect on a stall
// or a change of country or mode, and the remedy offered when a connect fails.
#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/frame_clock.h"
#include "platform/download_request.h"
#include "platform/network.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "vpn/geo_assets.h"
#include "vpn/vpn_engine.h"
#include "vpn/xray_config.h"

#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

namespace qv {

namespace {

// The body as text: the charset its content type names, UTF-8 otherwise.
QString decodeBody(QNetworkReply *reply, const QByteArray &body)
{
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    for (const QByteArray &param : type.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray name = p.mid(8).trimmed();
            if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
                name = name.mid(1, name.size() - 2);
            QStringDecoder decoder(name.constData());
            if (decoder.isValid())
                return decoder.decode(body);
        }
    }
    return QString::fromUtf8(body);
}

} // namespace

QCoro::Task<> AppState::toggle()
{
    if (_status == VpnStatus::on)
        co_await disconnect();
    else
        co_await connect();
}

QCoro::Task<QString> AppState::_downloadServerConfig(QString link)
{
    const QUrl url(link + QStringLiteral("?format=xray"));
    // The link comes from the backend; only web addresses are fetched.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw ApiError(0, QStringLiteral("config"), kConfigFailed);
    QNetworkRequest request = downloadRequest(url);
    request.setRawHeader("x-hwid", _installId.toUtf8());
    // The install id goes to the link's own origin only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    ReplyPtr reply(network().get(request));
    HttpAnswer answer;
    try {
        answer = co_await guarded(this, readAnswer(reply.get(), timings().linkTimeout, kLinkAnswerLimit));
    } catch (const AnswerTooLargeError &e) {
        throw ApiError(e.status, QStringLiteral("config"), kConfigFailed);
    }
    if (answer.status != 200)
        throw ApiError(answer.status, QStringLiteral("config"), kConfigFailed);
    co_return decodeBody(reply.get(), answer.body);
}

namespace {

// Keeps animations awake for as long as a connect runs, whichever way it ends.
class ActivityHold {
public:
    ActivityHold() { AppActivity::instance().hold(); }
    ~ActivityHold() { AppActivity::instance().release(); }
    ActivityHold(const ActivityHold &) = delete;
    ActivityHold &operator=(const ActivityHold &) = delete;
};

} // namespace

QCoro::Task<> AppState::connect()
{
    // Signed out there is no account to connect with (a tray menu or a
    // remedy chosen just before a sign-out).
    if (_status == VpnStatus::connecting || !loggedIn())
        co_return;
    // Each connect has an id. A connect started after this one (off and on
    // again while this one still downloads) supersedes it: this one then
    // changes nothing, whatever it finds when its waits end.
    const quint64 id = ++_connectId;
    auto superseded = [this, id] { return id != _connectId; };
    _status = VpnStatus::connecting;
    _errorText.clear();
    const ActivityHold hold;
    _markHintSeen();
    notify();

    std::exception_ptr failure;
    try {
        if (!_me || !subActive())
            co_await refreshMe();
        if (superseded())
            co_return;
        const std::optional<QString> link = personalLink();
        if (!link)
            throw ApiError(0, QStringLiteral("no_sub"), kNoSubscription);

        const QString serverConfig = co_await guarded(this, _downloadServerConfig(*link));
        if (superseded())
            co_return;

        // A server that left the list connects as automatic.
        std::optional<QString> country;
        if (_server != QLatin1String("auto")) {
            for (const Country &c : _countries) {
                if (c.idIsText && c.id == _server) {
                    country = c.country;
                    break;
                }
            }
        }

        const QString geoDir = co_await guarded(this, ensureGeoAssets());
        if (superseded())
            co_return;
        const QString config = buildXrayConfig(serverConfig, geoDir, country, _smart);
        co_await guarded(this, _engine->start(config));
        if (superseded())
            co_return; // the newer connect's own start has replaced this tunnel

        if (_status != VpnStatus::connecting) {
            // Switched off while connecting: the disconnect has notified.
            co_await guarded(this, _engine->stop());
            co_return;
        }
        _listenStats();
        _status = VpnStatus::on;
        notify();
        co_return;
    } catch (const OwnerGone &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (superseded())
        co_return;

    _status = VpnStatus::error;
    _fix = VpnFix::retry;
    _errorText = kConnectFailed;
    try {
        std::rethrow_exception(failure);
    } catch (const CountryUnavailable &) {
        _fix = VpnFix::country;
        _errorText = CountryUnavailable::text();
    } catch (const ApiError &e) {
        if (e.error == QLatin1String("no_sub") || e.status == 402 || e.status == 403)
            _fix = VpnFix::renew;
        _errorText = e.message;
    } catch (const VpnStartError &e) {
        _errorText = e.message;
    } catch (const TimeoutError &) {
    } catch (const NetworkError &) {
    } catch (const std::runtime_error &) {
        // A file or process failure: the connection failed like any other.
    } catch (...) {
        // A fault of the app: the connect ends as failed, and the fault is
        // written to the error log.
        reportUncaught(failure);
    }
    notify();
}

QCoro::Task<> AppState::disconnect()
{
    _status = VpnStatus::off;
    _networkStalled = false;
    notify();
    _cancelStats();

    bool stopFailed = false;
    try {
        co_await guarded(this, _engine->stop());
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::runtime_error &) {
        stopFailed = true;
    }
    if (!stopFailed)
        co_return;
    const bool stillUp = co_await guarded(this, _engine->isRunning());
    if (stillUp) {
        _status = VpnStatus::on;
        _listenStats();
        notify();
    }
}

QCoro::Task<> AppState::reconnect(std::optional<QString> reason)
{
    if (_status != VpnStatus::on) {
        co_await connect();
        co_return;
    }
    _reconnecting = true;
    _reconnectReason = std::move(reason);
    _cancelStats();
    _networkStalled = false;

    std::exception_ptr failure;
    try {
        co_await guarded(this, connect());
        if (_status == VpnStatus::error) {
            // Never show an error with a tunnel still running.
            try {
                const bool running = co_await guarded(this, _engine->isRunning());
                if (running)
                    co_await guarded(this, _engine->stop());
            } catch (const OwnerGone &) {
                throw;
            } catch (const std::runtime_error &) {
            }
        }
    } catch (const OwnerGone &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    _reconnecting = false;
    _reconnectReason.reset();
    notify();
    if (failure)
        std::rethrow_exception(failure);

    if (_reapplyPending) {
        _reapplyPending = false;
        if (_status == VpnStatus::on)
            co_await reconnect();
    }
}

QCoro::Task<> AppState::selectServer(QString id)
{
    _server = id;
    preferences().setText(QStringLiteral("server"), id);
    spawn(preferences().flush());
    notify();
    co_await _applyToTunnel();
}

QCoro::Task<> AppState::setSmartMode(bool on)
{
    _smart = on;
    preferences().setBoolean(QStringLiteral("smart"), on);
    spawn(preferences().flush());
    notify();
    co_await _applyToTunnel();
}

QCoro::Task<> AppState::_applyToTunnel()
{
    if (_reconnecting)
        _reapplyPending = true;
    else if (_status == VpnStatus::on)
        co_await reconnect();
}

void AppState::_cancelStats()
{
    QObject::disconnect(std::exchange(_statsSub, {}));
    ++_statsGeneration;
}

void AppState::_listenStats()
{
    _cancelStats();
    _networkStalled = false;
    _stallCount = 0;
    const quint64 generation = _statsGeneration;
    // Samples are handled from the event loop, never inside the engine's own
    // sampling, so what they start cannot re-enter it.
    _statsSub = QObject::connect(
        _engine.get(), &VpnEngine::stats, this,
        [this, generation](const VpnStats &sample) {
            if (generation == _statsGeneration)
                _onStats(sample);
        },
        Qt::QueuedConnection);
}

void AppState::_onStats(const VpnStats &sample)
{
    if (!sample.alive && _status == VpnStatus::on) {
        spawn(disconnect());
        return;
    }
    const bool wasStalled = _networkStalled;
    if (sample.bytesIn > 0) {
        _stallCount = 0;
        _networkStalled = false;
        _stallHandled = false;
    } else if (sample.bytesOut > 0) {
        ++_stallCount;
        if (_stallCount >= 3)
            _networkStalled = true;
    }
    if (_networkStalled && !wasStalled && !_stallHandled && !_reconnecting) {
        _stallHandled = true;
        spawn(reconnect(kStallReason));
        return;
    }
    if (_networkStalled != wasStalled)
        notify();
}

} // namespace qv
