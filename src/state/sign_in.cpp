/*
 * Runs the sign-in exchanges with the backend and keeps what a view needs to draw them. The
 * device, phone and link requests run inside _busyStep, which raises the busy flag and turns
 * failures into the error text. A device login goes on after its first request: it stores a poll
 * key and starts a timer, and pollOnce asks until the login is done, expires or is left. A
 * finished login ends in AppState::saveToken. The flow may be destroyed while a request is
 * waiting, so code that resumes checks a QPointer before it touches members.
 */
#include "state/sign_in.h"

#include "api/api.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "nearby/beacon.h"
#include "platform/platform.h"
#include "state/app_state.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <stdexcept>

namespace qv {

QString toString(LoginMode mode)
{
    switch (mode) {
    case LoginMode::choose:
        return QStringLiteral("_Mode.choose");
    case LoginMode::telegramWait:
        return QStringLiteral("_Mode.telegramWait");
    case LoginMode::phone:
        return QStringLiteral("_Mode.phone");
    case LoginMode::code:
        return QStringLiteral("_Mode.code");
    case LoginMode::tv:
        return QStringLiteral("_Mode.tv");
    case LoginMode::link:
        return QStringLiteral("_Mode.link");
    }
    return {};
}

namespace {

// The Telegram address comes from the backend: only web and Telegram
// addresses go to the launcher, never files or other handlers.
bool launchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("tg"));
}

// False covers an address that the strict parser or launchable() turns down, a launcher that
// reports failure and one that throws, so callers have one case to handle.
bool openAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!launchable(url))
        return false;
    try {
        return urlLauncher().open(url);
    } catch (const std::exception &) {
        return false;
    }
}

// A device-login start whose answer has no text "key".
class MissingKey : public std::runtime_error {
public:
    MissingKey()
        : std::runtime_error("device login without a key")
    {
    }
};

} // namespace

QString SignInFlow::findLink(const QString &text)
{
    // \s with Unicode properties: any white space, the no-break ones included.
    static const QRegularExpression pattern(QStringLiteral("https?://\\S+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // Takes the first match. Without one the trimmed text is returned, so the result is empty just
    // when the text is blank, which linkLogin uses to report a missing link.
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(0) : text.trimmed();
}

SignInFlow::SignInFlow(AppState &state, QObject *parent)
    : QObject(parent)
    , _state(state)
{
    connect(&AppActivity::instance(), &AppActivity::activeChanged, this, [this](bool active) {
        // Back in front (say, after confirming in Telegram): ask at once.
        if (active && _pollKey)
            spawn(pollOnce());
    });
}

SignInFlow::~SignInFlow()
{
    // Takes nothing from the flow, so it may finish after the flow is gone.
    spawn(stopAdvertisingCode());
    _stopPolling();
}

Api &SignInFlow::_api() const
{
    return _state.api();
}

std::optional<std::chrono::milliseconds> SignInFlow::pollPeriod() const
{
    if (!_pollTimer)
        return std::nullopt;
    return std::chrono::milliseconds(_pollTimer->interval());
}

// Changes the mode alone: a pending device login goes on polling and the error stays. back() is
// the operation that ends a login.
void SignInFlow::setMode(LoginMode mode)
{
    if (mode == _mode)
        return;
    _mode = mode;
    emit changed();
}

void SignInFlow::toggleMore()
{
    _moreOpen = !_moreOpen;
    emit changed();
}

void SignInFlow::openTelegram()
{
    if (_telegramUrl)
        openAddress(*_telegramUrl);
}

void SignInFlow::setPhone(const QString &text)
{
    // An unchanged text emits nothing, so a view that writes its text back on changed() does not
    // loop. setCode and setLink keep the same rule.
    if (text == _phone)
        return;
    _phone = text;
    emit changed();
}

void SignInFlow::setCode(const QString &text)
{
    if (text == _code)
        return;
    _code = text;
    emit changed();
}

void SignInFlow::setLink(const QString &text)
{
    if (text == _link)
        return;
    _link = text;
    emit changed();
}

// Leaves the poll key, the timer and the busy flag alone, so showing a preview starts no polling.
// changed() comes once, after the last field is set.
void SignInFlow::preview(const Preview &preview)
{
    _mode = preview.mode;
    _moreOpen = preview.moreOpen;
    _error = preview.error;
    _deviceCode = preview.deviceCode;
    _approveUrl = preview.approveUrl;
    _telegramUrl = preview.telegramUrl;
    _codeNote = preview.codeNote;
    _phone = preview.phone;
    _code = preview.code;
    _link = preview.link;
    emit changed();
}

void SignInFlow::_stopPolling()
{
    // Deleting null does nothing, so this may be called with no timer running. The pointer is then
    // cleared because pollPeriod() takes a non-null one for a live timer.
    delete _pollTimer;
    _pollTimer = nullptr;
}

void SignInFlow::_startPolling(bool tv)
{
    // A repeated start replaces the old timer; otherwise two would tick side by side.
    _stopPolling();
    _pollTimer = new QTimer(this);
    _pollTimer->setInterval(tv ? timings().tvLoginPoll : timings().loginPoll);
    connect(_pollTimer, &QTimer::timeout, this, &SignInFlow::_tick);
    _pollTimer->start();
}

void SignInFlow::_tick()
{
    // The timer goes on in the background; only a front app asks.
    if (AppActivity::instance().active())
        spawn(pollOnce());
}

// `body` is taken by value so that it lives in this coroutine's frame: a lambda coroutine reaches
// its captures through the closure object, which must last until the step ends.
QCoro::Task<> SignInFlow::_busyStep(std::function<QCoro::Task<>()> body, std::function<void()> onRefusal)
{
    QPointer<SignInFlow> self(this);
    _busy = true;
    _error.clear();
    emit changed();
    std::optional<QString> failure;
    bool refused = false;
    std::exception_ptr unexpected;
    try {
        auto step = body();
        co_await std::move(step);
    } catch (const ApiError &e) {
        failure = e.message;
        refused = true;
    } catch (const std::runtime_error &) {
        // No connection, the time-out, an answer that is not what it should be.
        failure = kNoConnection;
    } catch (...) {
        // Held back until the busy flag is lowered below; thrown on from here, it would leave the
        // flow busy for good.
        unexpected = std::current_exception();
    }
    if (self) {
        if (failure) {
            _error = *failure;
            if (refused && onRefusal)
                onRefusal();
        }
        // The error and the effects of onRefusal are in place before this, so one changed() shows
        // the whole outcome.
        _busy = false;
        emit changed();
    }
    if (unexpected)
        std::rethrow_exception(unexpected); // to the error log, through spawn
}

// Catches nothing itself: a refusal or lost connection travels up to _busyStep, which words it for
// the user.
QCoro::Task<> SignInFlow::_signIn(QString path, Json body)
{
    QPointer<SignInFlow> self(this);
    AppState *state = &_state;
    auto request = _api().post(path, body);
    const Json answer = co_await std::move(request);
    if (!self)
        co_return;
    auto saving = state->saveToken(answer);
    co_await std::move(saving);
}

QCoro::Task<> SignInFlow::startDeviceLogin(bool tv)
{
    QPointer<SignInFlow> self(this);
    auto step = _busyStep([this, self, tv]() -> QCoro::Task<> {
        auto request = _api().post(QStringLiteral("/auth/telegram/start"), Json::object());
        const Json answer = co_await std::move(request);
        if (!self)
            co_return;
        const std::optional<QString> key = textField(answer, "key");
        // Checked before any member changes, so an unusable answer leaves the earlier login data
        // as it was. MissingKey is a runtime_error, so _busyStep shows the no-connection text.
        if (!key)
            throw MissingKey();
        _pollKey = key;
        _telegramUrl = textField(answer, "url");
        _deviceCode = textField(answer, "code");
        _approveUrl = textField(answer, "approve_url");
        _mode = tv ? LoginMode::tv : LoginMode::telegramWait;
        if (tv && _deviceCode)
            spawn(advertiseCode(*_deviceCode));
        _startPolling(tv);
        // Failing to open Telegram does not stop the login: polling already runs. The text set
        // here survives because _busyStep clears the error before the body and overwrites it only
        // on an exception.
        if (!tv && _telegramUrl && !openAddress(*_telegramUrl))
            _error = kTelegramFailed;
    });
    co_await std::move(step);
}

QCoro::Task<> SignInFlow::pollOnce()
{
    // The timer and the return to the front can both call this; the flag lets one request run at a
    // time.
    if (!_pollKey || _polling)
        co_return;
    QPointer<SignInFlow> self(this);
    AppState *state = &_state;
    _polling = true;
    // A copy, because back() or a new start may replace the member during the wait; comparing the
    // two afterwards reveals a stale answer.
    const QString key = *_pollKey;
    std::optional<Json> answer;
    std::optional<int> refusedStatus;
    QString message;
    try {
        const QueryItems query{{QStringLiteral("key"), key}};
        auto request = _api().get(QStringLiteral("/auth/telegram/poll"), query);
        answer = co_await std::move(request);
    } catch (const ApiError &e) {
        refusedStatus = e.status;
        message = e.message;
    } catch (const std::runtime_error &) {
        // A passing failure: the next tick asks again.
    }
    if (!self)
        co_return;
    if (_pollKey != key) {
        // An answer for a login the user has left: it changes nothing.
        _polling = false;
        co_return;
    }
    // Other refusals leave the timer and key in place, so the next tick asks again without showing
    // an error.
    if (refusedStatus == 410) {
        // The device login has expired; the user goes back and starts again.
        _stopPolling();
        _pollKey.reset();
        _error = message;
    } else if (answer && boolField(*answer, "done").value_or(false)) {
        // The key has served its purpose once the login is done, so a failed save below shows an
        // error and is not retried by polling.
        _stopPolling();
        _pollKey.reset();
        std::optional<QString> failure;
        try {
            auto saving = state->saveToken(*answer);
            co_await std::move(saving);
        } catch (const ApiError &e) {
            failure = e.message;
        } catch (const std::runtime_error &) {
            failure = kProfileFailed;
        }
        if (!self)
            co_return;
        if (failure)
            _error = *failure;
    }
    _polling = false;
    emit changed();
}

QCoro::Task<> SignInFlow::requestCode()
{
    QPointer<SignInFlow> self(this);
    auto step = _busyStep([this, self]() -> QCoro::Task<> {
        Json body = Json::object();
        body["phone"] = toStd(_phone);
        auto request = _api().post(QStringLiteral("/auth/phone/request"), body);
        const Json answer = co_await std::move(request);
        if (!self)
            co_return;
        // A missing or unknown channel falls through to the SMS text.
        const std::optional<QString> channel = textField(answer, "channel");
        if (channel == QStringLiteral("telegram_code"))
            _codeNote = QStringLiteral("Код пришёл в Telegram от «Verification Codes»");
        else if (channel == QStringLiteral("telegram"))
            _codeNote = QStringLiteral("Код пришёл в Telegram от бота Quorvel");
        else
            _codeNote = QStringLiteral("Код отправили по SMS");
        _mode = LoginMode::code;
    });
    co_await std::move(step);
}

QCoro::Task<> SignInFlow::verify()
{
    // An incomplete code is ignored without an error, so calling this while the user is still
    // typing does no harm. A lost connection keeps the code for another attempt; only a refusal
    // clears it.
    if (_code.size() != 6)
        co_return;
    Json body = Json::object();
    body["phone"] = toStd(_phone);
    body["code"] = toStd(_code);
    // A refused code is cleared for the next try.
    auto step = _busyStep([this, body] { return _signIn(QStringLiteral("/auth/phone/verify"), body); },
                          [this] { _code.clear(); });
    co_await std::move(step);
}

QCoro::Task<> SignInFlow::linkLogin(bool paste)
{
    if (_busy)
        co_return;
    if (paste) {
        QString clip;
        try {
            clip = clipboard().text().trimmed();
        } catch (const std::exception &) {
            // An unreadable clipboard counts as an empty one, and the link already typed is used
            // instead.
            clip.clear();
        }
        if (!clip.isEmpty())
            _link = clip;
    }
    const QString link = findLink(_link);
    if (link.isEmpty()) {
        // No request is made here, so _busyStep is not involved and changed() has to be emitted by
        // hand.
        _error = kNoLink;
        emit changed();
        co_return;
    }
    Json body = Json::object();
    body["link"] = toStd(link);
    auto step = _busyStep([this, body] { return _signIn(QStringLiteral("/auth/link"), body); });
    co_await std::move(step);
}

void SignInFlow::back()
{
    spawn(stopAdvertisingCode());
    _stopPolling();
    // Besides ending the login, this makes pollOnce drop an answer still on its way, since its
    // copy of the key no longer matches.
    _pollKey.reset();
    _mode = LoginMode::choose;
    _error.clear();
    emit changed();
}

} // namespace qv

#include "moc_sign_in.cpp"
