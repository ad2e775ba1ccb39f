#include "state/app_state.h"

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/build_config.h"
#include "platform/network.h"
#include "platform/platform.h"
#include "state/account_view.h"
#include "state/pricing.h"
#include "state/token_store.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <utility>

namespace qv {

namespace {
const QString kInstallId = QStringLiteral("install_id");
const QString kOnboarded = QStringLiteral("onboarded");
const QString kServer = QStringLiteral("server");
const QString kSmart = QStringLiteral("smart");
const QString kHintSeen = QStringLiteral("hint_seen");

// The states whose public lists are being loaded: a second load is not
// started while one is out.
QSet<const AppState *> &loadingPublic()
{
    static QSet<const AppState *> loading;
    return loading;
}

// Marks a state as loading for as long as it lives (a load's frame).
class LoadingPublic {
public:
    explicit LoadingPublic(const AppState *state)
        : _state(state)
    {
        loadingPublic().insert(state);
    }
    ~LoadingPublic() { loadingPublic().remove(_state); }
    LoadingPublic(const LoadingPublic &) = delete;
    LoadingPublic &operator=(const LoadingPublic &) = delete;

private:
    const AppState *_state;
};
// The "/me" requests of each state: how many were sent, and which one's
// answer `me` is. An answer is taken only when it was sent with the token
// held now and is newer than the answer `me` came from.
struct MeBook {
    quint64 sent = 0;
    quint64 taken = 0;
};

QHash<const AppState *, MeBook> &meBooks()
{
    static QHash<const AppState *, MeBook> books;
    return books;
}

// One "/me" request: the token it carries and its place among them.
struct MeRequest {
    std::optional<QString> token;
    quint64 serial = 0;
};

MeRequest sendingMe(const AppState &state, const std::optional<QString> &token)
{
    return MeRequest{token, ++meBooks()[&state].sent};
}

// The answer belongs to the account whose token it carried: after a
// sign-out, or a sign-in as someone else, it is another account's. And an
// answer to an older request never replaces a newer one's (a sync sent
// before an unbind that comes back after the unbind's refresh).
bool takesMe(const AppState &state, const std::optional<QString> &heldToken, const MeRequest &request)
{
    return state.loggedIn() && request.token && heldToken == request.token &&
           request.serial > meBooks().value(&state).taken;
}

void tookMe(const AppState &state, const MeRequest &request)
{
    meBooks()[&state].taken = request.serial;
}

} // namespace

QString makeInstallId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    return QString::fromLatin1(bytes.toHex());
}

AppState::AppState(std::unique_ptr<VpnEngine> engine, QObject *parent)
    : QObject(parent)
    , _engine(std::move(engine))
{
    if (!_engine)
        throw std::invalid_argument("AppState needs an engine");
    _chat.append(ChatMessage{kChatWelcome, false, {}});
}

AppState::~AppState()
{
    meBooks().remove(this);
    _cancelStats();
    QObject::disconnect(_activeSub);
}

// ------------------------------------------------------------------- getters

bool AppState::loggedIn() const
{
    return _api && _api->token.has_value() && !_signingIn;
}

const Json &AppState::sub() const
{
    return account::subscription(_me);
}

QString AppState::serverName() const
{
    return account::serverName(_countries, _server);
}

const PublicConfig &AppState::config() const
{
    static const PublicConfig defaults;
    return _publicConfig ? *_publicConfig : defaults;
}

qint64 AppState::periodDays() const
{
    return qv::periodDays(_account, _publicConfig);
}

qint64 AppState::priceOf(const Tariff &tariff, qint64 devices) const
{
    const DeviceBounds &bounds = config().devices;
    PayTerms terms;
    terms.base = bounds.baseDevices;
    terms.maxDevices = bounds.maxDevices;
    terms.devices = devices;
    terms.firstMonthPrice = _account.firstMonthPrice;
    terms.discountPercent = _account.discountPercent;
    return payTotal(tariff, terms);
}

void AppState::_setMe(std::optional<Json> me)
{
    _me = std::move(me);
    _account = _me ? account::read(*_me) : Account{};
}

// ------------------------------------------------------------------ start-up

QCoro::Task<> AppState::init()
{
    Preferences &prefs = preferences();

    std::optional<QString> id = prefs.text(kInstallId);
    if (!id || id->isEmpty()) {
        id = makeInstallId();
        prefs.setText(kInstallId, *id);
        try {
            co_await guarded(this, prefs.flush());
        } catch (const PreferencesError &) {
            // The id serves this run; the next start tries to keep one again.
        }
    }
    _installId = *id;

    _onboarded = prefs.boolean(kOnboarded).value_or(false);
    _server = prefs.text(kServer).value_or(QStringLiteral("auto"));
    if (_server.isEmpty())
        _server = QStringLiteral("auto");
    _smart = prefs.boolean(kSmart).value_or(true);
    _hintSeen = prefs.boolean(kHintSeen).value_or(false);

    if (_api)
        throw std::logic_error("AppState::init ran twice");
    _api = std::make_unique<Api>(apiBaseUrl(), _installId, &network());
    // A refused sign-in and the answer to a sign-out are ordinary errors;
    // every other 401 while a token is held is a forced sign-out.
    _api->onUnauthorized = [this] {
        if (_api && _api->token && _quietUnauthorized == 0)
            spawn(_signedOut());
    };

    _api->token = co_await guarded(this, TokenStore::read());

    spawn(loadPublic());

    try {
        const std::optional<bool> television = co_await guarded(this, deviceChannel().isTelevision());
        _isTelevision = television.value_or(false);
    } catch (const std::runtime_error &) {
        // A host without the channel.
        _isTelevision = false;
    }

    try {
        const bool survived = co_await guarded(this, _engine->isRunning());
        if (survived) {
            _status = VpnStatus::on;
            _listenStats();
        }
    } catch (const std::runtime_error &) {
        // The probe failed: the tunnel is taken as off.
    }

    if (_api->token) {
        bool unauthorized = false;
        try {
            co_await refreshMe();
        } catch (const ApiError &e) {
            unauthorized = e.status == 401;
        } catch (const TimeoutError &) {
        } catch (const NetworkError &) {
            // Offline: `me` stays none until a sync reaches the backend.
        }
        if (unauthorized)
            co_await guarded(this, _dropToken());
    }

    _ready = true;
    notify();
    _startSync();
}

QCoro::Task<> AppState::loadPublic()
{
    // Started without waiting: a state that a test (or a shutdown) destroys
    // while a request is out ends it quietly through guarded().
    const LoadingPublic loading(this);
    try {
        const Json servers = co_await guarded(this, _api->get(QStringLiteral("/servers")));
        _countries = account::countryList(account::countries(servers));
        const Json config = co_await guarded(this, _api->get(QStringLiteral("/config")));
        _publicConfig = account::config(config);
        notify();
    } catch (const ApiError &) {
    } catch (const TimeoutError &) {
    } catch (const NetworkError &) {
        // The lists stay as they were; the next reload tries again.
    }
}

QCoro::Task<> AppState::refreshMe()
{
    const MeRequest request = sendingMe(*this, _api->token);
    Json fresh = co_await guarded(this, _api->get(QStringLiteral("/me")));
    if (!takesMe(*this, _api->token, request))
        co_return;
    tookMe(*this, request);
    _setMe(std::move(fresh));
    notify();
}

// ---------------------------------------------------------------------- sync

void AppState::_startSync()
{
    if (_syncTimer) {
        _syncTimer->stop();
        _syncTimer->deleteLater();
    }
    _syncTimer = new QTimer(this);
    _syncTimer->setInterval(timings().syncPeriod);
    QObject::connect(_syncTimer, &QTimer::timeout, this, [this] { spawn(sync()); });
    _syncTimer->start();
    QObject::disconnect(_activeSub);
    _activeSub = QObject::connect(&AppActivity::instance(), &AppActivity::activeChanged, this,
                                  [this](bool active) { _onActive(active); });
}

void AppState::_onActive(bool active)
{
    if (active)
        spawn(sync());
}

QCoro::Task<> AppState::sync()
{
    if (_syncing || !loggedIn() || !AppActivity::instance().active())
        co_return;
    _syncing = true;
    std::exception_ptr unexpected;
    try {
        const MeRequest request = sendingMe(*this, _api->token);
        Json fresh = co_await guarded(this, _api->get(QStringLiteral("/me")));
        if (takesMe(*this, _api->token, request)) {
            tookMe(*this, request);
            // Same keys, values and key order give the same text.
            if (!_me || compactJson(*_me) != compactJson(fresh)) {
                _setMe(std::move(fresh));
                notify();
            }
        }
        ++_syncCount;
        if (_syncCount % 20 == 0)
            co_await loadPublic();
    } catch (const ApiError &) {
    } catch (const TimeoutError &) {
    } catch (const NetworkError &) {
        // Not counted; the next period tries again.
    } catch (const OwnerGone &) {
        throw;
    } catch (...) {
        // Anything else is a fault of the app: it goes to the error log
        // (through spawn), and the next period still runs.
        unexpected = std::current_exception();
    }
    _syncing = false;
    if (unexpected)
        std::rethrow_exception(unexpected);
}

// ------------------------------------------------------------------- sign-in

namespace {

// A token goes into a header as it is: printable ASCII without spaces only.
bool isSoundToken(const QString &token)
{
    if (token.isEmpty())
        return false;
    for (QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

} // namespace

QCoro::Task<> AppState::saveToken(const Json &answer)
{
    // `answer` is read before the first wait only: the caller's value may not
    // outlive it.
    const std::optional<QString> token = textField(answer, "token");
    if (!token || !isSoundToken(*token))
        throw ApiError(0, QStringLiteral("bad_response"), kBadResponseMessage);

    // Until the token is stored the app stays signed out (no sync, no shell),
    // and a 401 of the first "/me" is the sign-in's own error.
    _signingIn = true;
    _api->token = *token;
    const MeRequest request = sendingMe(*this, _api->token);
    Json fresh;
    std::exception_ptr refused;
    ++_quietUnauthorized;
    try {
        fresh = co_await guarded(this, _api->get(QStringLiteral("/me")));
    } catch (const OwnerGone &) {
        throw;
    } catch (...) {
        refused = std::current_exception();
    }
    --_quietUnauthorized;
    if (refused) {
        _api->token.reset();
        _signingIn = false;
        std::rethrow_exception(refused);
    }
    co_await guarded(this, TokenStore::write(*token));
    ++_accountChanges;
    tookMe(*this, request);
    _setMe(std::move(fresh));
    _signedOutNotice.reset();
    _signingIn = false;
    notify();
    // The lists asked for at start may have been refused (a token that had
    // died meanwhile) or not reached: without them there is no connect.
    if (!_publicConfig && !loadingPublic().contains(this))
        spawn(loadPublic());
}

QCoro::Task<> AppState::_dropToken()
{
    if (_api)
        _api->token.reset();
    _setMe(std::nullopt);
    co_await TokenStore::remove();
}

QCoro::Task<> AppState::_signedOut()
{
    const quint64 changes = _accountChanges;
    const bool tunnelWasUp = _status != VpnStatus::off;
    if (tunnelWasUp)
        co_await guarded(this, disconnect());
    // Meanwhile the user signed out (no notice for that), or signed in
    // again (whose token stays).
    if (changes != _accountChanges)
        co_return;
    co_await guarded(this, _dropToken());
    if (changes != _accountChanges)
        co_return;
    _signedOutNotice = tunnelWasUp ? kNoticeTunnelOff : kNotice;
    notify();
}

QCoro::Task<> AppState::logout()
{
    // The user's own sign-out: no notice of a forced one that came just
    // before it, nor of one still underway.
    ++_accountChanges;
    _signedOutNotice.reset();
    _stopPaymentWatch();
    _chat.clear();
    _chat.append(ChatMessage{kChatWelcome, false, {}});
    _chatBusy = false;
    if (_status != VpnStatus::off)
        co_await guarded(this, disconnect());
    // The backend's answer does not matter: the sign-out happens either way,
    // and a 401 here is no forced sign-out.
    ++_quietUnauthorized;
    try {
        co_await guarded(this, _api->post(QStringLiteral("/auth/logout")));
    } catch (const ApiError &) {
    } catch (const TimeoutError &) {
    } catch (const NetworkError &) {
    }
    --_quietUnauthorized;
    co_await guarded(this, _dropToken());
    notify();
}

// ------------------------------------------------------------ small requests

void AppState::prepareSupportMessage(const QString &text)
{
    _supportPrefill = text;
    notify();
}

void AppState::_markHintSeen()
{
    if (_hintSeen)
        return;
    _hintSeen = true;
    try {
        preferences().setBoolean(kHintSeen, true);
        spawn(preferences().flush());
    } catch (const PreferencesError &) {
        // Shown again on the next start at worst.
    }
}

QCoro::Task<> AppState::finishOnboarding()
{
    _onboarded = true;
    preferences().setBoolean(kOnboarded, true);
    notify();
    co_await preferences().flush();
}

} // namespace qv
