#pragma once

#include "api/api.h"
#include "base/json.h"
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

namespace qv {

// The one object that holds everything the screens show. Every change a
// screen can see ends with one `changed` signal; screens read the state and
// call its operations, and keep no copy of account data.
class AppState : public QObject {
    Q_OBJECT
public:
    // Without an engine the default one of the platform is made.
    explicit AppState(std::unique_ptr<VpnEngine> engine = nullptr, QObject *parent = nullptr);
    ~AppState() override;

    // ---- fields, in declaration order
    std::unique_ptr<VpnEngine> engine;
    std::unique_ptr<Api> api;
    bool ready = false;
    bool onboarded = false;
    std::optional<Json> me;
    Json countries = Json::array();
    std::optional<Json> publicConfig;
    VpnStatus status = VpnStatus::off;
    QString errorText;
    QString server = QStringLiteral("auto");
    QMetaObject::Connection _statsSub;
    QTimer *_syncTimer = nullptr;
    bool _syncing = false;
    int _syncCount = 0;
    std::optional<QString> signedOutNotice;
    bool smart = true;
    bool hintSeen = false;
    bool isTelevision = false;
    QTimer *paymentTimer = nullptr;
    bool paymentDone = false;
    QList<ChatMessage> chat;
    bool chatBusy = false;
    std::optional<QString> supportPrefill;
    int pendingTab = -1;
    VpnFix fix = VpnFix::retry;
    bool _reapplyPending = false;
    bool reconnecting = false;
    std::optional<QString> reconnectReason;
    bool networkStalled = false;
    int _stallCount = 0;
    bool _stallHandled = false;

    // The install id, read or made by init.
    QString installId;

    // ---- derived values
    bool loggedIn() const;
    Json sub() const;
    bool subActive() const;
    std::optional<QString> personalLink() const;
    qint64 daysLeft() const;
    QString serverName() const;

    // ---- operations
    QCoro::Task<> init();
    QCoro::Task<> loadPublic();
    QCoro::Task<> refreshMe();
    QCoro::Task<> sync();
    void _startSync();
    void _onActive(bool active);
    QCoro::Task<> saveToken(Json answer);
    QCoro::Task<> _dropToken();
    QCoro::Task<> _signedOut();
    QCoro::Task<> logout();
    void openTab(int index);
    void openSupport(const QString &text);
    void _markHintSeen();
    QCoro::Task<> finishOnboarding();

    // Connection: switching the tunnel on and off.
    QCoro::Task<> toggle();
    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> reconnect(std::optional<QString> reason = std::nullopt);
    QCoro::Task<> selectServer(QString id);
    QCoro::Task<> setSmartMode(bool on);
    QCoro::Task<> _applyToTunnel();
    void _listenStats();
    static std::unique_ptr<VpnEngine> _defaultEngine();

    // One notification to every listener.
    void notify() { emit changed(); }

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
    void _onStats(const VpnStats &sample);
    void _cancelStats();
    QCoro::Task<QString> _downloadServerConfig(QString link);
    QMetaObject::Connection _activeSub;
    quint64 _statsGeneration = 0; // samples of an older subscription are ignored
};

QString makeInstallId();

} // namespace qv
