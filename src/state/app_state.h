#pragma once

#include "api/api.h"
#include "base/json.h"
#include "state/account_data.h"
#include "state/chat.h"
#include "state/vpn_status.h"
#include "vpn/vpn_engine.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qv {

// The one object that holds everything the screens show. Every change a
// screen can see ends with one `changed` signal; screens read the state and
// call its operations, and keep no copy of account data.
class AppState : public QObject {
    Q_OBJECT
public:
    // The engine is the platform's, chosen by `main` (tests hand in a double);
    // it is kept for the life of the state and must not be null.
    explicit AppState(std::unique_ptr<VpnEngine> engine, QObject *parent = nullptr);
    ~AppState() override;

    // ---- what the screens read, in declaration order
    VpnEngine &engine() const { return *_engine; }
    Api &api() const { return *_api; } // set once by init; not before
    bool ready() const { return _ready; }
    bool onboarded() const { return _onboarded; }
    // The account answer as it came (nothing while signed out), and what the
    // screens read of it.
    const std::optional<Json> &me() const { return _me; }
    const Account &account() const { return _account; }
    const QList<Country> &countries() const { return _countries; }
    const std::optional<PublicConfig> &publicConfig() const { return _publicConfig; }
    VpnStatus status() const { return _status; }
    const QString &errorText() const { return _errorText; }
    const QString &server() const { return _server; }
    const std::optional<QString> &signedOutNotice() const { return _signedOutNotice; }
    bool smart() const { return _smart; }
    bool hintSeen() const { return _hintSeen; }
    bool isTelevision() const { return _isTelevision; }
    bool paymentWatchRunning() const { return _paymentTimer != nullptr; }
    bool paymentDone() const { return _paymentDone; }
    const QList<ChatMessage> &chat() const { return _chat; }
    bool chatBusy() const { return _chatBusy; }
    const std::optional<QString> &supportPrefill() const { return _supportPrefill; }
    VpnFix fix() const { return _fix; }
    bool reconnecting() const { return _reconnecting; }
    const std::optional<QString> &reconnectReason() const { return _reconnectReason; }
    bool networkStalled() const { return _networkStalled; }
    // The install id, read or made by init.
    const QString &installId() const { return _installId; }

    // ---- derived values
    // A token is held and stored (during saveToken the app is still signed out).
    bool loggedIn() const;
    const Json &sub() const;
    bool subActive() const { return _account.subscription.active; }
    const std::optional<QString> &personalLink() const { return _account.subscription.personalLink; }
    qint64 daysLeft() const { return _account.subscription.daysLeft; }
    QString serverName() const;
    // The public configuration, or its defaults before it came.
    const PublicConfig &config() const;
    // The length of the current period in days, at least 1: the paid
    // period's length, the trial's on the trial, else 30; never less than the
    // days left.
    qint64 periodDays() const;
    // The price in whole roubles of `tariff` for `devices` devices, with the
    // account's own offers.
    qint64 priceOf(const Tariff &tariff, qint64 devices) const;

    // ---- operations
    QCoro::Task<> init();
    QCoro::Task<> loadPublic();
    QCoro::Task<> refreshMe();
    QCoro::Task<> sync();
    QCoro::Task<> saveToken(const Json &answer);
    QCoro::Task<> logout();
    // Prepares `text` as the next message of the support chat: the support
    // tab sends it when it shows (takeSupportPrefill).
    void prepareSupportMessage(const QString &text);
    QCoro::Task<> finishOnboarding();

    // Connection: switching the tunnel on and off.
    QCoro::Task<> toggle();
    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> reconnect(std::optional<QString> reason = std::nullopt);
    QCoro::Task<> selectServer(QString id);
    QCoro::Task<> setSmartMode(bool on);

    // Account operations: each asks the backend and gives what to show.
    // Asks for a payment of `tariff` for `devices` devices by `method` ("sbp"
    // or "crypto"), opens its page and watches it: nothing when the page
    // opened, else what went wrong.
    QCoro::Task<std::optional<QString>> pay(QString tariff, qint64 devices, QString method);
    // Asks for a new personal link and reads the account again: the words
    // that say how it went.
    QCoro::Task<QString> rotateLink();
    // Unbinds `device` and reads the account again: whether the list no
    // longer has it, and what to tell otherwise.
    struct Unbind {
        bool gone = false;
        std::optional<QString> message;
    };
    QCoro::Task<Unbind> unbindDevice(Device device);
    // Approves the sign-in of the device showing `code`: the words that say how it went.
    QCoro::Task<QString> approveTelevision(QString code);

    // Support
    // Sends one message to the support bot and appends its answer, or a bot
    // message that says what went wrong. A blank text, or one sent while a
    // request is in flight, is dropped.
    QCoro::Task<> sendSupport(QString text);
    // Hands the message that prepareSupportMessage prepared to the support tab, once.
    std::optional<QString> takeSupportPrefill() { return std::exchange(_supportPrefill, std::nullopt); }
    static inline const QString kSupportOffline =
        QStringLiteral("Нет связи с сервером. Проверьте интернет и напишите ещё раз.");

    // Payment
    // Watches one payment: a status check every paymentPeriod (a tick that
    // finds the last check still out does nothing and is not counted), until
    // the backend answers "paid": true (then `me` is refreshed and
    // paymentDone set), paymentChecks checks have run, another watch replaces
    // it or the user signs out. Returns at once.
    void watchPayment(const QString &paymentId);
    // Reads and clears paymentDone (the shell's announcement), without a notification.
    bool takePaymentDone();

    static inline const QString kNoticeTunnelOff =
        QStringLiteral("Вход завершён на другом устройстве или истёк — VPN выключен. Войдите снова");
    static inline const QString kNotice = QStringLiteral("Вход завершён на другом устройстве или истёк. Войдите снова");

    static inline const QString kNoSubscription =
        QStringLiteral("Нет активной подписки — продлите её во вкладке «Подписка»");
    static inline const QString kConfigFailed = QStringLiteral("Не удалось получить настройки VPN, попробуйте ещё раз");
    static inline const QString kConnectFailed =
        QStringLiteral("Не получилось подключиться. Проверьте интернет и попробуйте ещё раз");
    static inline const QString kStallReason = QStringLiteral("Сеть сменилась — переподключаемся");

signals:
    void changed();

private:
    // One notification to every listener.
    void notify() { emit changed(); }

    void _setMe(std::optional<Json> me);
    void _startSync();
    void _onActive(bool active);
    QCoro::Task<> _dropToken();
    QCoro::Task<> _signedOut();
    void _markHintSeen();
    QCoro::Task<> _applyToTunnel();
    void _listenStats();
    void _onStats(const VpnStats &sample);
    void _cancelStats();
    QCoro::Task<QString> _downloadServerConfig(QString link);
    struct PaymentWatch;
    QCoro::Task<> _checkPayment(std::shared_ptr<PaymentWatch> watch);
    void _stopPaymentWatch();

    // ---- fields, in declaration order
    std::unique_ptr<VpnEngine> _engine;
    std::unique_ptr<Api> _api;
    bool _ready = false;
    bool _onboarded = false;
    std::optional<Json> _me;
    Account _account; // read from _me whenever it changes (_setMe)
    QList<Country> _countries;
    std::optional<PublicConfig> _publicConfig;
    VpnStatus _status = VpnStatus::off;
    QString _errorText;
    QString _server = QStringLiteral("auto");
    QMetaObject::Connection _statsSub;
    QTimer *_syncTimer = nullptr;
    bool _syncing = false;
    int _syncCount = 0;
    std::optional<QString> _signedOutNotice;
    bool _smart = true;
    bool _hintSeen = false;
    bool _isTelevision = false;
    QTimer *_paymentTimer = nullptr;
    std::shared_ptr<PaymentWatch> _paymentWatch; // the watch _paymentTimer drives
    bool _paymentDone = false;
    QList<ChatMessage> _chat;
    bool _chatBusy = false;
    std::optional<QString> _supportPrefill;
    quint64 _supportRequest = 0; // the newest support request; a sign-out drops older answers
    VpnFix _fix = VpnFix::retry;
    bool _reapplyPending = false;
    bool _reconnecting = false;
    std::optional<QString> _reconnectReason;
    bool _networkStalled = false;
    int _stallCount = 0;
    bool _stallHandled = false;

    QString _installId;
    bool _signingIn = false;    // saveToken has set the token and not stored it yet
    int _quietUnauthorized = 0; // requests whose 401 is their own error, not a sign-out
    // Counts the user's sign-ins and sign-outs: a forced sign-out still
    // stopping the tunnel when one happens is overtaken by it.
    quint64 _accountChanges = 0;
    quint64 _connectId = 0; // the newest connect; an older one changes nothing
    QMetaObject::Connection _activeSub;
    quint64 _statsGeneration = 0; // samples of an older subscription are ignored
};

QString makeInstallId();

} // namespace qv
