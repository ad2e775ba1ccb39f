#pragma once

// The sign-in flows without their views: the mode shown, the texts typed,
// the pending device login and its polling, and the five requests that end
// in a sign-in token. `LoginScreen` shows a flow and calls its operations;
// tests drive a flow through the same operations and read its state.

#include "base/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace qv {

class Api;
class AppState;

// The modes of the sign-in screen, in this order.
enum class LoginMode { choose, telegramWait, phone, code, tv, link };
// "_Mode.choose", "_Mode.telegramWait", …
QString toString(LoginMode mode);

class SignInFlow : public QObject {
    Q_OBJECT
public:
    explicit SignInFlow(AppState &state, QObject *parent = nullptr);
    // Stops the poll timer and the beacon.
    ~SignInFlow() override;

    // ---- state
    LoginMode mode() const { return _mode; }
    bool busy() const { return _busy; }
    bool moreOpen() const { return _moreOpen; }
    const QString &error() const { return _error; }
    const std::optional<QString> &pollKey() const { return _pollKey; }
    const std::optional<QString> &deviceCode() const { return _deviceCode; }
    const std::optional<QString> &approveUrl() const { return _approveUrl; }
    const std::optional<QString> &telegramUrl() const { return _telegramUrl; }
    const QString &codeNote() const { return _codeNote; }
    bool polling() const { return _polling; }
    // The period of the poll timer, none while no timer runs.
    std::optional<std::chrono::milliseconds> pollPeriod() const;
    // The three texts as typed.
    const QString &phone() const { return _phone; }
    const QString &code() const { return _code; }
    const QString &link() const { return _link; }

    // ---- operations
    QCoro::Task<> startDeviceLogin(bool tv);
    QCoro::Task<> pollOnce();
    QCoro::Task<> requestCode();
    QCoro::Task<> verify();
    QCoro::Task<> linkLogin(bool paste = false);
    void back();
    void setMode(LoginMode mode);
    void toggleMore();
    // Opens the Telegram address of the start answer again, if there is one.
    void openTelegram();
    void setPhone(const QString &text);
    void setCode(const QString &text);
    void setLink(const QString &text);

    // A state to show without asking the backend: previews and the gallery.
    struct Preview {
        LoginMode mode = LoginMode::choose;
        bool moreOpen = false;
        QString error;
        std::optional<QString> deviceCode;
        std::optional<QString> approveUrl;
        std::optional<QString> telegramUrl;
        QString codeNote;
        QString phone;
        QString code;
        QString link;
    };
    void preview(const Preview &preview);

    // Texts the flow shows in its own words.
    static inline const QString kNoConnection = QStringLiteral("Нет связи с сервером. Проверьте интернет");
    static inline const QString kTelegramFailed =
        QStringLiteral("Не получилось открыть Telegram. Установите его или войдите по личной ссылке");
    static inline const QString kNoLink =
        QStringLiteral("Скопируйте личную ссылку в боте: «Мой аккаунт» — и вставьте сюда");
    static inline const QString kProfileFailed =
        QStringLiteral("Вход прошёл, но профиль не загрузился. Проверьте интернет и попробуйте ещё раз");

    // The personal link in a text: an http or https address up to the first
    // white space of any script (a no-break space included); else the whole
    // text, trimmed.
    static QString findLink(const QString &text);

signals:
    // Any of the state above changed.
    void changed();

private:
    // One step that keeps the flow busy while `body` runs. A backend refusal
    // shows its message (then `onRefusal` runs), a failed connection the
    // no-connection text.
    QCoro::Task<> _busyStep(std::function<QCoro::Task<>()> body, std::function<void()> onRefusal = {});
    // Posts `body` to a sign-in endpoint and keeps the token of the answer.
    QCoro::Task<> _signIn(QString path, Json body);
    void _startPolling(bool tv);
    void _stopPolling();
    void _tick();
    Api &_api() const;

    AppState &_state;
    LoginMode _mode = LoginMode::choose;
    bool _busy = false;
    bool _moreOpen = false;
    QString _error;
    std::optional<QString> _pollKey;
    std::optional<QString> _deviceCode;
    std::optional<QString> _approveUrl;
    std::optional<QString> _telegramUrl;
    QTimer *_pollTimer = nullptr;
    QString _phone;
    QString _code;
    QString _link;
    QString _codeNote;
    bool _polling = false;
};

} // namespace qv
