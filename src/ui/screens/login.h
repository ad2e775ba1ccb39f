#pragma once

// The sign-in screen: Telegram confirmation, the television code with its QR
// code and nearby beacon, the phone number with a one-time code, and the
// personal link.

#include "base/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QTimer;

namespace qv {

class Api;
class AppState;
class AuroraBackground;
class QvButton;
class TextLabel;

enum class _Mode { choose, telegramWait, phone, code, tv, link };
// "_Mode.choose", "_Mode.telegramWait", …
QString toString(_Mode mode);

class _ModeStage;
class _ErrorLine;
class _MoreSection;
class _MoreToggle;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(AppState &state, QWidget *parent = nullptr);
    ~LoginScreen() override;

    // ---- state, in declaration order (read by the screen's tests)
    _Mode _mode = _Mode::choose;
    bool _busy = false;
    bool _moreOpen = false;
    QString _error;
    std::optional<QString> _pollKey;
    std::optional<QString> _deviceCode;
    std::optional<QString> _approveUrl;
    std::optional<QString> _telegramUrl;
    QTimer *_pollTimer = nullptr;
    QLineEdit *_phoneInput;
    QLineEdit *_codeInput;
    QLineEdit *_linkInput;
    QString _codeNote;
    bool _polling = false;

    // ---- operations
    // One step of a flow that keeps the screen busy while `body` runs. A
    // backend refusal shows its message (then `onRefusal` runs), any other
    // failure the no-connection text; ends quietly when the screen is gone.
    QCoro::Task<> _busyStep(std::function<QCoro::Task<>()> body, std::function<void()> onRefusal = {});
    // Posts `body` to a sign-in endpoint and keeps the token of the answer.
    QCoro::Task<> _signIn(QString path, Json body);
    QCoro::Task<> _startDeviceLogin(bool tv);
    QCoro::Task<> _pollOnce();
    QCoro::Task<> _requestCode();
    QCoro::Task<> _verify();
    QCoro::Task<> _linkLogin(bool paste = false);
    void _back();
    // The error line that closes every mode's column.
    QWidget *_errorText();
    // The column of the current mode.
    QWidget *_body();
    Api &_api() const;

    // Sets the mode and shows its column.
    void _setMode(_Mode mode);

    // The widest the column may be for a window `width` pixels wide.
    static int columnWidthFor(int width);
    // The largest width class: television-sized windows.
    bool wide() const;

    // Texts the screen shows in its own words.
    static inline const QString kNoConnection = QStringLiteral("Нет связи с сервером. Проверьте интернет");
    static inline const QString kTelegramFailed =
        QStringLiteral("Не получилось открыть Telegram. Установите его или войдите по личной ссылке");
    static inline const QString kNoLink =
        QStringLiteral("Скопируйте личную ссылку в боте: «Мой аккаунт» — и вставьте сюда");
    static inline const QString kProfileFailed =
        QStringLiteral("Вход прошёл, но профиль не загрузился. Проверьте интернет и попробуйте ещё раз");

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();
    void _showMode(bool animate);
    void _stopPolling();
    void _startPolling(bool tv);
    void _tick();
    int _widthClass() const;

    AppState &_state;
    AuroraBackground *_aurora = nullptr;
    _ModeStage *_stage = nullptr;
    bool _firstShown = false;
    int _shownClass = -1;
    std::optional<_Mode> _shownMode;

    // Views of the column on screen that follow the state.
    QPointer<QvButton> _mainButton;
    QPointer<QvButton> _againButton;
    QPointer<_ErrorLine> _errorLine;
    QPointer<TextLabel> _notice;
    QPointer<TextLabel> _noteLabel;
    QPointer<_MoreSection> _more;
    QPointer<_MoreToggle> _moreToggle;
};

} // namespace qv
