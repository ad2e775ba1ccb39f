#include "state/app_state.h"

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/build_config.h"
#include "platform/network.h"
#include "platform/platform.h"
#include "state/token_store.h"

#include <QRandomGenerator>

namespace qv {

namespace {
const QString kInstallId = QStringLiteral("install_id");
const QString kOnboarded = QStringLiteral("onboarded");
const QString kServer = QStringLiteral("server");
const QString kSmart = QStringLiteral("smart");
const QString kHintSeen = QStringLiteral("hint_seen");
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
    _chat.append(ChatMessage{kChatWelcome, false, Json::array()});
}

AppState::~AppState()
{
    _cancelStats();
    QObject::disconnect(_activeSub);
}

// ------------------------------------------------------------------- getters

bool AppState::loggedIn() const
{
    return _api && _api->token.has_value();
}

Json AppState::sub() const
{
    return _me ? objectField(*_me, "subscription") : Json::object();
}

bool AppState::subActive() const
{
    return boolField(sub(), "active").value_or(false);
}

std::optional<QString> AppState::personalLink() const
{
    const Json s = sub();
    // "personal_link" wins when present; a value of another type counts as absent.
    if (auto link = textField(s, "personal_link"))
        return link;
    return textField(s, "link");
}

qint64 AppState::daysLeft() const
{
    return intField(sub(), "days_left").value_or(0);
}

QString AppState::serverName() const
{
    const QString automatic = QStringLiteral("Автовыбор");
    if (_server == QLatin1String("auto"))
        return automatic;
    const std::string id = _server.toStdString();
    for (const Json &entry : _countries) {
        const Json *entryId = field(entry, "id");
        if (entryId && entryId->is_string() && entryId->get_ref<const std::string &>() == id)
            return textField(entry, "country").value_or(automatic);
    }
    return automatic;
}

// ------------------------------------------------------------------ start-up

QCoro::Task<> AppState::init()
{
    Preferences &prefs = preferences();

    std::optional<QString> id = prefs.text(kInstallId);
    if (!id || id->isEmpty()) {
        id = makeInstallId();
        prefs.setText(kInstallId, *id);
        co_await prefs.flush();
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
    _api->onUnauthorized = [this] {
        if (_api && _api->token)
            spawn(_signedOut());
    };

    _api->token = co_await TokenStore::read();

    spawn(loadPublic());

    try {
        _isTelevision = (co_await deviceChannel().isTelevision()).value_or(false);
    } catch (...) {
        _isTelevision = false;
    }

    try {
        bool survived = false;
        survived = co_await _engine->isRunning();
        if (survived) {
            _status = VpnStatus::on;
            _listenStats();
        }
    } catch (...) {
    }

    if (_api->token) {
        bool unauthorized = false;
        try {
            co_await refreshMe();
        } catch (const ApiError &e) {
            unauthorized = e.status == 401;
        } catch (...) {
        }
        if (unauthorized)
            co_await _dropToken();
    }

    _ready = true;
    notify();
    _startSync();
}

QCoro::Task<> AppState::loadPublic()
{
    // Started without waiting: it must not outlive a state that a test (or a
    // shutdown) destroys while the request is out.
    QPointer<AppState> self(this);
    try {
        const Json servers = co_await _api->get(QStringLiteral("/servers"));
        if (!self)
            co_return;
        Json list = Json::array();
        // Each entry is viewed as a string-keyed map; anything else cannot be shown.
        for (const Json &entry : listField(servers, "countries")) {
            if (entry.is_object())
                list.push_back(entry);
        }
        _countries = std::move(list);
        Json config = co_await _api->get(QStringLiteral("/config"));
        if (!self)
            co_return;
        _publicConfig = std::move(config);
        notify();
    } catch (...) {
    }
}

QCoro::Task<> AppState::refreshMe()
{
    _me = co_await _api->get(QStringLiteral("/me"));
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
    QPointer<AppState> self(this);
    try {
        Json fresh = co_await _api->get(QStringLiteral("/me"));
        if (!self)
            co_return;
        if (loggedIn()) {
            // Same keys, values and key order give the same text.
            if (!_me || compactJson(*_me) != compactJson(fresh)) {
                _me = std::move(fresh);
                notify();
            }
        }
        ++_syncCount;
        if (_syncCount % 20 == 0)
            co_await loadPublic();
    } catch (...) {
    }
    if (self)
        _syncing = false;
}

// ------------------------------------------------------------------- sign-in

QCoro::Task<> AppState::saveToken(const Json &answer)
{
    const std::optional<QString> token = textField(answer, "token");
    if (!token || token->isEmpty())
        throw ApiError(0, QStringLiteral("bad_response"), kBadResponseMessage);
    _api->token = *token;
    try {
        co_await refreshMe();
    } catch (...) {
        _api->token.reset();
        throw;
    }
    co_await TokenStore::write(*token);
    _signedOutNotice.reset();
}

QCoro::Task<> AppState::_dropToken()
{
    if (_api)
        _api->token.reset();
    _me.reset();
    co_await TokenStore::remove();
}

QCoro::Task<> AppState::_signedOut()
{
    QPointer<AppState> self(this);
    const bool tunnelWasUp = _status != VpnStatus::off;
    if (tunnelWasUp)
        co_await disconnect();
    if (!self)
        co_return;
    co_await _dropToken();
    if (!self)
        co_return;
    _signedOutNotice = tunnelWasUp ? kNoticeTunnelOff : kNotice;
    notify();
}

QCoro::Task<> AppState::logout()
{
    if (_paymentTimer) {
        _paymentTimer->stop();
        _paymentTimer->deleteLater();
        _paymentTimer = nullptr;
    }
    _chat.clear();
    _chat.append(ChatMessage{kChatWelcome, false, Json::array()});
    _chatBusy = false;
    if (_status != VpnStatus::off)
        co_await disconnect();
    try {
        co_await _api->post(QStringLiteral("/auth/logout"));
    } catch (...) {
    }
    co_await _dropToken();
    notify();
}

// ------------------------------------------------------------ small requests

void AppState::openTab(int index)
{
    _pendingTab = index;
    notify();
}

void AppState::openSupport(const QString &text)
{
    _supportPrefill = text;
    openTab(2);
}

void AppState::_markHintSeen()
{
    if (_hintSeen)
        return;
    _hintSeen = true;
    try {
        preferences().setBoolean(kHintSeen, true);
        spawn(preferences().flush());
    } catch (...) {
    }
}

void AppState::beginPaymentWatchAndQuestionForTest(const QString &question)
{
    if (!_paymentTimer) {
        _paymentTimer = new QTimer(this);
        _paymentTimer->start(timings().syncPeriod);
    }
    _chat.append(ChatMessage{question, true, Json::array()});
    _chatBusy = true;
    notify();
}

QCoro::Task<> AppState::finishOnboarding()
{
    _onboarded = true;
    preferences().setBoolean(kOnboarded, true);
    notify();
    co_await preferences().flush();
}

} // namespace qv
