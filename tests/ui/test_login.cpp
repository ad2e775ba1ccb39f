#include "api/api.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "nearby/beacon.h"
#include "platform/ble_peripheral.h"
#include "platform/build_config.h"
#include "platform/network.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/fake_engine.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"
#include "ui/screens/login/login_screen.h"
#include "ui/theme.h"
#include "ui/widgets/button.h"
#include "ui/widgets/code_cells.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/thin_scroll_bar.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QtTest>

using namespace qv;
using namespace qvtest;

namespace {

// A signed-out app on a backend, and its sign-in screen on show.
struct Rig {
    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    std::shared_ptr<RecordingBlePeripheral> ble = std::make_shared<RecordingBlePeripheral>();
    // Made in the constructor body and not in the member list, because the services it starts with
    // have to be in place first.
    std::unique_ptr<AppState> state;
    // Some tests delete the screen themselves. QPointer turns null then, and the delete in the
    // destructor does nothing instead of freeing it twice.
    QPointer<LoginScreen> screen;

    // The order matters: timings, origin and fake services are set first, as the app state is
    // created and started on top of them; the screen comes last and takes the started state by
    // reference. A constructor can't return a failure, so a failed start or a window that never
    // shows ends the run with qFatal.
    explicit Rig(const QString &origin, QSize size = QSize(600, 900), bool television = false)
    {
        // Because the two periods differ, pollPeriod() tells which one the flow chose: 80 ms while
        // waiting for Telegram, 120 ms while showing a television code.
        timings.t.loginPoll = 80ms;
        timings.t.tvLoginPoll = 120ms;
        platform.services.blePeripheral = ble;
        env->backendOrigin = origin;
        AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Resumed);
        platform.services.deviceChannel = std::make_shared<qv::FakeDeviceChannel>(
            television ? qv::FakeDeviceChannel::Answer::True : qv::FakeDeviceChannel::Answer::False);
        state = std::make_unique<AppState>(std::make_unique<FakeEngine>());
        if (!run(state->init()).ok())
            qFatal("init failed");
        // The public lists of the start have been asked for and answered.
        QTRY_COMPARE(qv::EventWait::waiting(), 0);
        screen = new LoginScreen(*state);
        screen->resize(size);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen))
            qFatal("the screen did not show");
    }
    // Against a server of fixed answers, which records only what the screen sends.
    explicit Rig(RawHttpServer &raw, QSize size = QSize(600, 900), bool television = false)
        : Rig(raw.origin(), size, television)
    {
        // This works because the constructor it delegates to has already waited for the start-up
        // requests to be answered. Tests compare requests.size() with exact numbers such as 1,
        // which a late start-up request would spoil.
        raw.requests.clear();
    }
    // The screen refers to the app state, so it goes first; the 50 ms let work it left on the
    // event loop finish while the state still exists. The lifecycle is put back to resumed because
    // a test may end paused.
    ~Rig()
    {
        delete screen;
        spin(50ms);
        state.reset();
        AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Resumed);
    }
    // The flow belongs to the screen: the pointer is good only until the screen is deleted, so
    // read nothing through it after `delete rig.screen`.
    SignInFlow *flow() const { return &screen->flow(); }
    RecordingUrlLauncher &launcher() { return static_cast<RecordingUrlLauncher &>(*platform.services.urlLauncher); }
    MemoryClipboard &clipboard() { return static_cast<MemoryClipboard &>(*platform.services.clipboard); }

    // Finds by exact text, and takes only a button that isn't hidden inside the screen. That
    // matters while one column gives way to the next, or when the other ways are folded away. Null
    // when there is none, so callers that use the result directly have to be sure that the button
    // is there.
    QvButton *button(const QString &text) const
    {
        for (QvButton *b : screen->findChildren<QvButton *>())
            if (b->text() == text && b->isVisibleTo(screen))
                return b;
        return nullptr;
    }
    // Sends a real click to the middle of the button. True means only that the button was there,
    // not that the click did anything: the rejected-code test taps «Войти» with five digits and
    // then checks that no request went out.
    bool tap(const QString &text)
    {
        QvButton *b = button(text);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        return true;
    }
    // Like button(), but by object name and type. A null name matches any object, so
    // `shown<CodeCells>(QString())` searches by type alone.
    template <typename T = QWidget> T *shown(const QString &name) const
    {
        for (T *w : screen->findChildren<T *>(name))
            if (w->isVisibleTo(screen))
                return w;
        return nullptr;
    }
    // None stands both for an empty store and for a failed read, so `!storedToken()` can't tell
    // the two apart.
    std::optional<QString> storedToken()
    {
        auto [o, v] = runValue(TokenStore::read());
        return o.ok() && v ? *v : std::nullopt;
    }
};

// The stand-in service with a signed-out app in front of it.
struct DevRig : Rig {
    // One service for the whole test program, started at the first call; the static flag makes
    // start() run once however many rigs are built. Tests therefore share its state, and the
    // DevRig constructor resets it.
    static DevServer &server()
    {
        static DevServer s;
        static const bool started = s.start();
        if (!started)
            qFatal("the stand-in service did not start");
        return s;
    }
    explicit DevRig(QSize size = QSize(600, 900), bool television = false)
        : Rig(server().origin(), size, television)
    {
        // The reset follows the base class's start-up, so the test body begins on a freshly reset
        // service, and checks such as count(...) being 0 can use absolute numbers.
        server().request("POST", "/dev/reset");
    }
    // The HTTP status is dropped. Parsing runs with exceptions off, so an answer that isn't JSON
    // comes back as a discarded value, and the trouble shows up only where the caller reads a
    // field.
    Json dev(const QByteArray &verb, const QString &path, const QByteArray &body = {})
    {
        const auto [status, answer] = server().request(verb, path, body);
        return Json::parse(answer.toStdString(), nullptr, false);
    }
    // Opens an address the app handed out, as the Telegram app or a phone would.
    int visit(const QString &address)
    {
        // Keeps the path and query and sends them to the local service, whatever host the address
        // names: one that ends in /tv?code=123456 is asked for as just that. Returns the HTTP
        // status.
        const QUrl url(address);
        const QString target = url.path() + (url.hasQuery() ? QStringLiteral("?") + url.query() : QString());
        return server().request("GET", target).first;
    }
    // Keys are the verb and the path, as in "POST /api/app/v1/auth/phone/verify". A request never
    // made has no entry, which counts as 0 here.
    int count(const std::string &what)
    {
        const Json counts = dev("GET", QStringLiteral("/dev/counts"))["counts"];
        return counts.contains(what) ? counts[what].get<int>() : 0;
    }
    // Television sign-in polls through this same path, so the count serves both ways of waiting.
    int polls() { return count("GET /api/app/v1/auth/telegram/poll"); }
};

Json envelope(const QByteArray &body)
{
    return Json::parse(body.toStdString());
}

} // namespace

class TestSignIn : public QObject {
    Q_OBJECT

    // Motion settings for the whole test, restored after it however it ends.
    std::optional<qv::EnvironmentOverride> motion;

private slots:
    void initTestCase()
    {
        // Set once for the class, not per test: with reduced motion on, the tests needn't wait out
        // animations. The one test about animation lays its own override on top.
        motion.emplace();
        (*motion)->reducedMotion = true;
    }

    // ------------------------------------------------------------- Telegram

    void telegramConfirmationSignsIn()
    {
        // Follows the whole path: the start answer brings a key and an address, the launcher
        // records the address, visiting it confirms the login, and a later poll picks up the
        // token. Afterwards the period and the key must both be gone, or the timer would go on
        // asking about a finished login.
        DevRig rig;
        QCOMPARE(toString(rig.flow()->mode()), toString(LoginMode::choose));
        QVERIFY(rig.tap(QStringLiteral("Войти через Telegram")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        QCOMPARE(rig.launcher().opened.size(), 1);
        QVERIFY(rig.flow()->error().isEmpty());
        QCOMPARE(rig.flow()->pollPeriod(), std::optional(80ms));
        QVERIFY(rig.button(QStringLiteral("Открыть Telegram ещё раз"))->hasTap());
        // The user presses «Войти» in the bot.
        QCOMPARE(rig.visit(rig.launcher().opened.first().toString()), 200);
        QTRY_VERIFY(rig.state->loggedIn());
        QTRY_VERIFY(rig.storedToken());
        QCOMPARE(rig.storedToken(), rig.state->api().token);
        QVERIFY(!rig.flow()->pollPeriod());
        QVERIFY(!rig.flow()->pollKey());
    }

    // An expired login ends the polling but keeps the waiting column, now with a message. Going
    // back clears that message, and a second start must hand out a different address, since the
    // first one belongs to the expired key.
    void pollAnswered410StopsPolling()
    {
        DevRig rig;
        QVERIFY(rig.tap(QStringLiteral("Войти через Telegram")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        rig.dev("POST", QStringLiteral("/dev/expire-login"), "{}");
        QTRY_COMPARE(rig.flow()->error(), QStringLiteral("Время на вход истекло — начните вход заново"));
        QCOMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        QVERIFY(!rig.flow()->pollPeriod());
        QVERIFY(!rig.flow()->pollKey());
        QCOMPARE(rig.shown<QWidget>(QStringLiteral("errorLine"))->height() > 0, true);
        const int polls = rig.polls();
        // 300 ms is more than three periods of 80 ms, so a timer still running would raise the
        // count.
        spin(300ms);
        QCOMPARE(rig.polls(), polls);
        // Back and again: a new key.
        const QUrl first = rig.launcher().opened.first();
        QVERIFY(rig.tap(QStringLiteral("Назад")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::choose));
        QVERIFY(rig.flow()->error().isEmpty());
        QTRY_VERIFY(rig.button(QStringLiteral("Войти через Telegram")));
        QVERIFY(rig.tap(QStringLiteral("Войти через Telegram")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        QCOMPARE(rig.launcher().opened.size(), 2);
        QVERIFY(rig.launcher().opened.last() != first);
    }

    void noPollsInBackground()
    {
        DevRig rig;
        rig.timings.t.loginPoll = 60ms;
        QVERIFY(rig.tap(QStringLiteral("Войти через Telegram")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Paused);
        QVERIFY(!AppActivity::instance().active());
        spin(100ms); // a poll sent before the pause has its answer
        const int before = rig.polls();
        // With a 60 ms period, these 400 ms would see about six polls if the timer ignored the
        // pause.
        spin(400ms);
        QCOMPARE(rig.polls(), before);
    }

    // Coming back to the front asks once at once: the app becoming active
    // again, or its window (the app stays active while another
    // application's window is in front, say the Telegram app's).
    void onePollOnReturn_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("app resumed") << false;
        QTest::newRow("window active again") << true;
    }
    void onePollOnReturn()
    {
        QFETCH(bool, window);
        DevRig rig;
        rig.timings.t.loginPoll = 10s; // only the return asks
        QVERIFY(rig.tap(QStringLiteral("Войти через Telegram")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        QWidget other;
        if (window) {
            other.resize(200, 200);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            // Guards the meaning of this row: the screen's window is in the background while the
            // app as a whole counts as active, so only the window change can cause the poll.
            QVERIFY(!rig.screen->isActiveWindow());
            QVERIFY(AppActivity::instance().active());
        } else {
            AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Paused);
        }
        spin(50ms);
        const int before = rig.polls();
        if (window) {
            rig.screen->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(rig.screen));
        } else {
            AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Resumed);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.polls(), before + 1, 2000);
        // Waiting on after the expected poll shows that the return asks once, not twice, say for
        // both the app and its window.
        spin(200ms);
        QCOMPARE(rig.polls(), before + 1);
    }

    void pollsGoOnUntilDone()
    {
        DevRig rig;
        QVERIFY(rig.tap(QStringLiteral("Войти через Telegram")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        QTRY_VERIFY(rig.polls() >= 3);
        QVERIFY(!rig.state->loggedIn());
        QVERIFY(rig.flow()->pollKey());
        QVERIFY(rig.flow()->error().isEmpty());
    }

    // ---------------------------------------------------------------- phone

    void phoneCodeSignsIn_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("note");
        QTest::newRow("telegram_code") << QStringLiteral("+7 900 123-45-60")
                                       << QStringLiteral("Код пришёл в Telegram от «Verification Codes»");
        QTest::newRow("telegram") << QStringLiteral("+7 900 123-45-65")
                                  << QStringLiteral("Код пришёл в Telegram от бота Quorvel");
        QTest::newRow("sms") << QStringLiteral("+7 900 123-45-68") << QStringLiteral("Код отправили по SMS");
    }
    // Goes the way of a user: open the other ways, choose the phone, type the number, press Enter,
    // then type the code. Both the flow's note and the label on screen are compared, because the
    // label may appear later than the mode changes.
    void phoneCodeSignsIn()
    {
        QFETCH(QString, phone);
        QFETCH(QString, note);
        DevRig rig;
        QTest::mouseClick(rig.shown<QWidget>(QStringLiteral("moreToggle")), Qt::LeftButton);
        QVERIFY(rig.flow()->moreOpen());
        QTRY_VERIFY(rig.button(QStringLiteral("По номеру телефона")));
        QVERIFY(rig.tap(QStringLiteral("По номеру телефона")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::phone));
        auto *input = rig.shown<QLineEdit>(QStringLiteral("phoneInput"));
        QVERIFY(input);
        QTest::keyClicks(input, phone);
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::code));
        QCOMPARE(rig.flow()->codeNote(), note);
        QTRY_VERIFY(rig.shown<TextLabel>(QStringLiteral("codeNote")));
        QCOMPARE(rig.shown<TextLabel>(QStringLiteral("codeNote"))->text(), note);
        // toPercentEncoding turns the leading + into %2B; left bare, a query parser may read it as
        // a space and the number wouldn't be found.
        const QString code = QString::fromStdString(
            rig.dev("GET", QStringLiteral("/dev/last-code?phone=") + QUrl::toPercentEncoding(phone))["code"]
                .get<std::string>());
        auto *cells = rig.shown<QLineEdit>(QStringLiteral("codeInput"));
        QVERIFY(cells);
        // The sixth digit signs in without a tap.
        QTest::keyClicks(cells, code);
        QTRY_VERIFY(rig.state->loggedIn());
        QTRY_VERIFY(rig.storedToken());
    }

    void phoneAsTypedAndNoteWithoutChannel_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("note");
        QTest::newRow("no channel") << QByteArray("{\"ok\":true}") << QStringLiteral("Код отправили по SMS");
        QTest::newRow("other channel") << QByteArray("{\"ok\":true,\"channel\":\"pigeon\"}")
                                       << QStringLiteral("Код отправили по SMS");
        QTest::newRow("null channel") << QByteArray("{\"ok\":true,\"channel\":null}")
                                      << QStringLiteral("Код отправили по SMS");
    }
    void phoneAsTypedAndNoteWithoutChannel()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, note);
        RawHttpServer raw;
        raw.answer(200, answer);
        Rig rig(raw);
        rig.flow()->setMode(LoginMode::phone);
        // Spaces, brackets and letters stay as typed: the field doesn't filter them, and the
        // request below has to carry the same text, blanks at both ends included.
        QTest::keyClicks(rig.shown<QLineEdit>(QStringLiteral("phoneInput")), QStringLiteral(" 8(900)abc "));
        QVERIFY(rig.tap(QStringLiteral("Получить код")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::code));
        QCOMPARE(rig.flow()->codeNote(), note);
        QCOMPARE(raw.requests.size(), 1);
        QCOMPARE(envelope(raw.requests[0].body)["phone"].get<std::string>(), std::string(" 8(900)abc "));
    }

    // After a refused number the user stays on the field, and busy has to be off again for a
    // second try. The error is waited for first, since the mode is `phone` from the start and
    // would prove nothing by itself.
    void badPhoneStaysWithMessage()
    {
        DevRig rig;
        rig.flow()->setMode(LoginMode::phone);
        QTest::keyClicks(rig.shown<QLineEdit>(QStringLiteral("phoneInput")), QStringLiteral("123"));
        QVERIFY(rig.tap(QStringLiteral("Получить код")));
        QTRY_VERIFY(!rig.flow()->error().isEmpty());
        QCOMPARE(rig.flow()->error(), QStringLiteral("Проверьте номер телефона — например, +7 900 123-45-67"));
        QCOMPARE(toString(rig.flow()->mode()), toString(LoginMode::phone));
        QVERIFY(!rig.flow()->busy());
    }

    // Follows one wrong code from typing to refusal. Five digits send nothing, even with a tap on
    // the button; the sixth sends exactly one request; the refusal then empties the cells and
    // moves typing back to cell 0, without leaving the code column.
    void rejectedCodeEmptiesCells()
    {
        DevRig rig;
        rig.flow()->setMode(LoginMode::phone);
        QTest::keyClicks(rig.shown<QLineEdit>(QStringLiteral("phoneInput")), QStringLiteral("+79001234561"));
        QVERIFY(rig.tap(QStringLiteral("Получить код")));
        QTRY_VERIFY(!rig.flow()->busy());
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::code));
        const std::string real =
            rig.dev("GET", QStringLiteral("/dev/last-code?phone=%2B79001234561"))["code"].get<std::string>();
        // Picks a code sure to be wrong: normally 000000, but 111111 if the service happened to
        // give out 000000.
        const QString wrong = real == "000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        auto *input = rig.shown<QLineEdit>(QStringLiteral("codeInput"));
        QTest::keyClicks(input, wrong.left(5));
        QCOMPARE(rig.flow()->busy(), false);
        QVERIFY(rig.tap(QStringLiteral("Войти"))); // five digits: nothing is sent
        spin(100ms);
        QCOMPARE(rig.count("POST /api/app/v1/auth/phone/verify"), 0);
        QTest::keyClicks(input, wrong.right(1));
        QTRY_VERIFY(!rig.flow()->error().isEmpty());
        QCOMPARE(rig.count("POST /api/app/v1/auth/phone/verify"), 1);
        QVERIFY(input->text().isEmpty());
        QCOMPARE(rig.shown<CodeCells>(QString())->nextCell(), 0);
        QVERIFY(!rig.state->loggedIn());
        QCOMPARE(toString(rig.flow()->mode()), toString(LoginMode::code));
        // "Другой номер" keeps the number.
        QVERIFY(rig.tap(QStringLiteral("Другой номер")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::phone));
        QCOMPARE(rig.shown<QLineEdit>(QStringLiteral("phoneInput"))->text(), QStringLiteral("+79001234561"));
    }

    // ----------------------------------------------------------------- link

    void linkFromPastedMessage()
    {
        // The clipboard holds a whole message with spaces around it. The field shows that message
        // trimmed, while the login has to find the address inside it, or the service wouldn't know
        // the link.
        DevRig rig;
        const QString link =
            QString::fromStdString(rig.dev("GET", QStringLiteral("/dev/link?account=demo"))["link"].get<std::string>());
        rig.clipboard().value = QStringLiteral("  Ваша ссылка: ") + link + QStringLiteral(" — не передавайте её  ");
        QVERIFY(rig.tap(QStringLiteral("Войти по личной ссылке")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::link));
        QTRY_VERIFY(rig.button(QStringLiteral("Вставить ссылку")));
        QVERIFY(rig.tap(QStringLiteral("Вставить ссылку")));
        QTRY_VERIFY(rig.state->loggedIn());
        QTRY_VERIFY(rig.storedToken());
        QCOMPARE(rig.shown<QLineEdit>(QStringLiteral("linkInput"))->text(), rig.clipboard().value.trimmed());
    }

    void linkSent_data()
    {
        // The rule behind the rows: an address with a lower-case http or https scheme is cut out
        // of the text up to the next white space, and no-break spaces end it too. Without one, the
        // trimmed text goes out whole, so "  abc " gives "abc". Pasting replaces the field only if
        // the clipboard holds more than blanks.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("sent"); // empty: nothing is sent
        QTest::newRow("address among words") << QStringLiteral("ссылка https://q.example/sub/abc?x=1 вот") << QString()
                                             << QStringLiteral("https://q.example/sub/abc?x=1");
        QTest::newRow("no address") << QStringLiteral("  abc ") << QString() << QStringLiteral("abc");
        QTest::newRow("upper-case scheme is not an address")
            << QStringLiteral("HTTPS://Q.EXAMPLE/x y") << QString() << QStringLiteral("HTTPS://Q.EXAMPLE/x y");
        QTest::newRow("empty clipboard keeps the field")
            << QStringLiteral("http://h/sub/1") << QStringLiteral("   ") << QStringLiteral("http://h/sub/1");
        QTest::newRow("clipboard replaces the field")
            << QStringLiteral("old") << QStringLiteral("new https://h/n") << QStringLiteral("https://h/n");
        QTest::newRow("nothing at all") << QString() << QStringLiteral("") << QString();
        QTest::newRow("address before a no-break space") << QStringLiteral("ссылка https://q.example/s/1\u00A0вот")
                                                         << QString() << QStringLiteral("https://q.example/s/1");
        QTest::newRow("address before a narrow no-break space")
            << QStringLiteral("https://q.example/s/2\u202Fвот") << QString() << QStringLiteral("https://q.example/s/2");
    }
    void linkSent()
    {
        QFETCH(QString, field);
        QFETCH(QString, clipboard);
        QFETCH(QString, sent);
        RawHttpServer raw;
        raw.answer(403, "{\"ok\":false,\"error\":\"bad_link\",\"message\":\"Ссылка не подошла\"}");
        Rig rig(raw);
        rig.clipboard().value = clipboard;
        rig.flow()->setMode(LoginMode::link);
        rig.shown<QLineEdit>(QStringLiteral("linkInput"))->insert(field);
        // These three rows press the paste button, the others the go button. The names are matched
        // as text, so renaming a row above without changing this list makes it press the other
        // button.
        const bool paste = QTest::currentDataTag() == QLatin1String("empty clipboard keeps the field") ||
                           QTest::currentDataTag() == QLatin1String("clipboard replaces the field") ||
                           QTest::currentDataTag() == QLatin1String("nothing at all");
        if (paste)
            QVERIFY(rig.tap(QStringLiteral("Вставить ссылку")));
        else
            QTest::mouseClick(rig.shown<QWidget>(QStringLiteral("linkGo")), Qt::LeftButton);
        if (sent.isEmpty()) {
            QTRY_COMPARE(rig.flow()->error(), SignInFlow::kNoLink);
            spin(100ms);
            QVERIFY(raw.requests.isEmpty());
            return;
        }
        QTRY_COMPARE(rig.flow()->error(), QStringLiteral("Ссылка не подошла"));
        QCOMPARE(raw.requests.size(), 1);
        QCOMPARE(QString::fromStdString(envelope(raw.requests[0].body)["link"].get<std::string>()), sent);
        QVERIFY(!rig.flow()->busy());
        QCOMPARE(toString(rig.flow()->mode()), toString(LoginMode::link));
    }

    void linkSubmitWithEnter()
    {
        DevRig rig;
        const QString link =
            QString::fromStdString(rig.dev("GET", QStringLiteral("/dev/link?account=demo"))["link"].get<std::string>());
        rig.flow()->setMode(LoginMode::link);
        auto *input = rig.shown<QLineEdit>(QStringLiteral("linkInput"));
        QTest::keyClicks(input, link);
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_VERIFY(rig.state->loggedIn());
    }

    // ------------------------------------------------------------------- tv

    void televisionCodeSignsIn_data()
    {
        QTest::addColumn<bool>("canAdvertise");
        QTest::addColumn<bool>("manufacturer");
        QTest::newRow("service form") << true << false;
        QTest::newRow("manufacturer-data form") << true << true;
        QTest::newRow("no peripheral role") << false << false;
    }
    void televisionCodeSignsIn()
    {
        // Walks the television login from the toggle to the stored token, and compares what the
        // label shows, what the QR code holds and what is advertised with the one device code. The
        // row without a peripheral role must get just as far, since advertising is only an extra.
        QFETCH(bool, canAdvertise);
        QFETCH(bool, manufacturer);
        DevRig rig;
        rig.ble->caps = {canAdvertise, manufacturer};
        QTest::mouseClick(rig.shown<QWidget>(QStringLiteral("moreToggle")), Qt::LeftButton);
        QTRY_VERIFY(rig.button(QStringLiteral("Это телевизор — войти по коду")));
        QVERIFY(rig.tap(QStringLiteral("Это телевизор — войти по коду")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::tv));
        QVERIFY(rig.launcher().opened.isEmpty());
        const QString code = *rig.flow()->deviceCode();
        QCOMPARE(code.size(), 6);
        QCOMPARE(rig.flow()->pollPeriod(), std::optional(120ms));
        QTRY_VERIFY(rig.shown<TextLabel>(QStringLiteral("deviceCode")));
        QCOMPARE(rig.shown<TextLabel>(QStringLiteral("deviceCode"))->text(), code.left(3) + " " + code.right(3));
        QWidget *qr = rig.shown<QWidget>(QStringLiteral("qrCode"));
        QVERIFY(qr);
        QCOMPARE(qr->property("qrText").toString(), *rig.flow()->approveUrl());
        QCOMPARE(qr->accessibleName(), QStringLiteral("qr code"));
        QCOMPARE(qr->size(), QSize(190, 190));
        QVERIFY(rig.shown<TextLabel>(QStringLiteral("tvInstruction"))->text().contains(QUrl(backendOrigin()).host()));
        // The two forms carry the code differently: as bytes in the manufacturer data, or as a
        // service UUID made from the code together with the local name, "QV-" and the code.
        if (!canAdvertise) {
            QVERIFY(rig.ble->started.isEmpty());
        } else if (manufacturer) {
            QTRY_VERIFY(rig.ble->advertising);
            QCOMPARE(rig.ble->advertising->manufacturerData->bytes, nearbyPayload(code));
        } else {
            QTRY_VERIFY(rig.ble->advertising);
            QCOMPARE(rig.ble->advertising->serviceUuids, QStringList{nearbyUuid(code)});
            QCOMPARE(*rig.ble->advertising->localName, QStringLiteral("QV-") + code);
        }
        // A phone approves the code.
        QCOMPARE(rig.visit(*rig.flow()->approveUrl()), 200);
        QTRY_VERIFY(rig.state->loggedIn());
        QTRY_VERIFY(rig.storedToken());
    }

    void televisionStartsByItselfAndBackStops()
    {
        // The device channel answers that this is a television, so the rig alone leads to the
        // code, without a tap. Going back then has to undo what that start set going: the
        // advertising, the poll timer and the key.
        DevRig rig(QSize(1920, 1080), true);
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::tv));
        QTRY_VERIFY(rig.ble->advertising);
        QWidget *qr = rig.shown<QWidget>(QStringLiteral("qrCode"));
        QVERIFY(qr);
        QCOMPARE(qr->size(), QSize(300, 300));
        QCOMPARE(rig.shown<TextLabel>(QStringLiteral("deviceCode"))->style().size, 76.0);
        QCOMPARE(rig.shown<TextLabel>(QStringLiteral("tvInstruction"))->style().size, 22.0);
        QVERIFY(rig.tap(QStringLiteral("Назад")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::choose));
        QTRY_VERIFY(!rig.ble->advertising);
        QVERIFY(!rig.flow()->pollPeriod());
        QVERIFY(!rig.flow()->pollKey());
        const int polls = rig.polls();
        spin(300ms);
        QCOMPARE(rig.polls(), polls);
    }

    // Widths come in pairs around the two limits. From 899 to 900 just the column widens, from 420
    // to 560; from 1599 to 1600 it widens to 760, and the QR code and both texts grow as well.
    void sizesByWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("qr");
        QTest::addColumn<qreal>("code");
        QTest::addColumn<qreal>("instruction");
        QTest::newRow("600") << 600 << 420 << 190 << 44.0 << 15.0;
        QTest::newRow("899") << 899 << 420 << 190 << 44.0 << 15.0;
        QTest::newRow("900") << 900 << 560 << 190 << 44.0 << 15.0;
        QTest::newRow("1599") << 1599 << 560 << 190 << 44.0 << 15.0;
        QTest::newRow("1600") << 1600 << 760 << 300 << 76.0 << 22.0;
    }
    void sizesByWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(int, column);
        QFETCH(int, qr);
        QFETCH(qreal, code);
        QFETCH(qreal, instruction);
        RawHttpServer raw;
        raw.answer(200, "{\"ok\":true,\"key\":\"k\",\"code\":\"123456\",\"approve_url\":\"http://h/tv?code=123456\"}");
        Rig rig(raw, QSize(width, 1000));
        QCOMPARE(rig.shown<QWidget>(QStringLiteral("modeStage"))->width(), column);
        QVERIFY(run(rig.flow()->startDeviceLogin(true)).ok());
        QTRY_VERIFY(rig.shown<QWidget>(QStringLiteral("qrCode")));
        QCOMPARE(rig.shown<QWidget>(QStringLiteral("qrCode"))->width(), qr);
        QCOMPARE(rig.shown<TextLabel>(QStringLiteral("deviceCode"))->style().size, code);
        QCOMPARE(rig.shown<TextLabel>(QStringLiteral("tvInstruction"))->style().size, instruction);
    }

    // --------------------------------------------------- odd start answers

    void startAnswers_data()
    {
        // The rows show which parts of a start answer the login can do without. The key is a must:
        // with none, or with a number in its place, the flow returns to choosing with the
        // no-connection message. A missing address, approve address or code leaves the wait
        // running and takes away just what needs it.
        QTest::addColumn<bool>("tv");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("launcherSucceeds");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("opened");
        QTest::addColumn<bool>("qr");
        QTest::addColumn<bool>("code");
        const QString none;
        const QString tg = SignInFlow::kTelegramFailed;
        QTest::newRow("no url") << false << QByteArray("{\"ok\":true,\"key\":\"k\"}") << true << "_Mode.telegramWait"
                                << none << 0 << false << false;
        QTest::newRow("null url") << false << QByteArray("{\"ok\":true,\"key\":\"k\",\"url\":null}") << true
                                  << "_Mode.telegramWait" << none << 0 << false << false;
        // The launcher is tried once and says no, so the count is 1. The two rows after it expect
        // 0, because an address that can't be parsed and a file address are turned down before the
        // launcher sees them.
        QTest::newRow("launcher says no") << false << QByteArray("{\"ok\":true,\"key\":\"k\",\"url\":\"tg://x\"}")
                                          << false << "_Mode.telegramWait" << tg << 1 << false << false;
        QTest::newRow("unparseable url") << false << QByteArray("{\"ok\":true,\"key\":\"k\",\"url\":\"http://[oops\"}")
                                         << true << "_Mode.telegramWait" << tg << 0 << false << false;
        QTest::newRow("file address") << false
                                      << QByteArray("{\"ok\":true,\"key\":\"k\",\"url\":\"file:///etc/passwd\"}")
                                      << true << "_Mode.telegramWait" << tg << 0 << false << false;
        QTest::newRow("no key") << false << QByteArray("{\"ok\":true,\"url\":\"tg://x\"}") << true << "_Mode.choose"
                                << SignInFlow::kNoConnection << 0 << false << false;
        QTest::newRow("numeric key") << true << QByteArray("{\"ok\":true,\"key\":5,\"code\":\"123456\"}") << true
                                     << "_Mode.choose" << SignInFlow::kNoConnection << 0 << false << false;
        QTest::newRow("tv without approve_url") << true << QByteArray("{\"ok\":true,\"key\":\"k\",\"code\":\"123456\"}")
                                                << true << "_Mode.tv" << none << 0 << false << true;
        QTest::newRow("tv without code") << true
                                         << QByteArray("{\"ok\":true,\"key\":\"k\",\"approve_url\":\"http://h/tv\"}")
                                         << true << "_Mode.tv" << none << 0 << true << false;
        QTest::newRow("refusal") << true << QByteArray("{\"ok\":false,\"error\":\"busy\",\"message\":\"Сервис занят\"}")
                                 << true << "_Mode.choose" << QStringLiteral("Сервис занят") << 0 << false << false;
    }
    void startAnswers()
    {
        QFETCH(bool, tv);
        QFETCH(QByteArray, answer);
        QFETCH(bool, launcherSucceeds);
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(int, opened);
        QFETCH(bool, qr);
        QFETCH(bool, code);
        // Polls get a plain not-done answer, so the wait set up by the row stays as it is while
        // the checks run. Anything else, the app's own start-up requests among them, receives the
        // row's answer, with status 503 when it's a refusal.
        RawHttpServer raw([answer](const RawHttpServer::Request &r) {
            RawHttpServer::Response res;
            if (r.target.startsWith("/api/app/v1/auth/telegram/poll")) {
                res.body = "{\"ok\":true,\"done\":false}";
            } else {
                res.body = answer;
                res.status = answer.contains("\"ok\":false") ? 503 : 200;
            }
            return res;
        });
        Rig rig(raw);
        rig.launcher().succeed = launcherSucceeds;
        QVERIFY(run(rig.flow()->startDeviceLogin(tv)).ok());
        QCOMPARE(toString(rig.flow()->mode()), mode);
        QCOMPARE(rig.flow()->error(), error);
        QCOMPARE(rig.launcher().opened.size(), opened);
        QVERIFY(!rig.flow()->busy());
        QCOMPARE(bool(rig.flow()->pollPeriod()), mode != QLatin1String("_Mode.choose"));
        QTRY_COMPARE(bool(rig.shown<QWidget>(QStringLiteral("qrCard"))), qr);
        QCOMPARE(bool(rig.shown<QWidget>(QStringLiteral("deviceCode"))), code);
        if (mode == QLatin1String("_Mode.telegramWait")) {
            QvButton *again = rig.button(QStringLiteral("Открыть Telegram ещё раз"));
            // The button needs an address given as text. The search finds one even when it can't
            // be parsed, but not when the field is null or missing, and then the button must do
            // nothing.
            QCOMPARE(again->hasTap(), answer.contains("\"url\":\""));
        }
        if (mode == QLatin1String("_Mode.tv")) {
            QVERIFY(rig.button(QStringLiteral("Назад")));
            // The beacon carries the device code, so without a code nothing is advertised, even
            // though the QR code is shown.
            QCOMPARE(bool(rig.ble->advertising), code);
        }
    }

    // ------------------------------------------------ profile after confirm

    void confirmedButProfileFailed_data()
    {
        QTest::addColumn<bool>("silentMe");
        QTest::addColumn<QString>("error");
        QTest::newRow("no answer") << true << SignInFlow::kProfileFailed;
        QTest::newRow("refusal") << false << QStringLiteral("Сервис занят");
    }
    // The poll brings a token, yet the profile request that follows it fails. The token must not
    // be kept in that case: nothing is stored, the app stays signed out, and polling is over
    // although the waiting column remains.
    void confirmedButProfileFailed()
    {
        QFETCH(bool, silentMe);
        QFETCH(QString, error);
        // Everything but start and poll lands in the last two branches, the profile request
        // included. A silent answer never comes, so that row ends through the timeout.
        RawHttpServer raw([silentMe](const RawHttpServer::Request &r) {
            RawHttpServer::Response res;
            if (r.target.startsWith("/api/app/v1/auth/telegram/start"))
                res.body = "{\"ok\":true,\"key\":\"k\",\"url\":\"tg://x\"}";
            else if (r.target.startsWith("/api/app/v1/auth/telegram/poll"))
                res.body = "{\"ok\":true,\"done\":true,\"token\":\"tok\"}";
            else if (silentMe)
                res.silent = true;
            else {
                res.status = 503;
                res.body = "{\"ok\":false,\"error\":\"busy\",\"message\":\"Сервис занят\"}";
            }
            return res;
        });
        Rig rig(raw);
        // Shortened after the app has started; the silent row then fails in about 300 ms, well
        // within the 3 s allowed below.
        rig.timings.t.apiTimeout = 300ms;
        QVERIFY(run(rig.flow()->startDeviceLogin(false)).ok());
        QTRY_COMPARE_WITH_TIMEOUT(rig.flow()->error(), error, 3000);
        QCOMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        QVERIFY(!rig.flow()->pollPeriod());
        QVERIFY(!rig.flow()->pollKey());
        QVERIFY(!rig.flow()->polling());
        QVERIFY(!rig.state->loggedIn());
        QVERIFY(!rig.storedToken());
    }

    // A broken poll answer is taken as passing trouble, unlike a 410: no message appears, and the
    // key and the timer stay. The recorded requests begin with the start call, so four of them
    // stand for that call and three failed polls.
    void passingPollFailuresAreSilent()
    {
        RawHttpServer raw([](const RawHttpServer::Request &r) {
            RawHttpServer::Response res;
            if (r.target.startsWith("/api/app/v1/auth/telegram/start")) {
                res.body = "{\"ok\":true,\"key\":\"k\"}";
            } else {
                res.status = 500;
                res.body = "<html>oops</html>";
                res.contentType = "text/html";
            }
            return res;
        });
        Rig rig(raw);
        QVERIFY(run(rig.flow()->startDeviceLogin(false)).ok());
        QTRY_VERIFY(raw.requests.size() >= 4);
        QVERIFY(rig.flow()->error().isEmpty());
        QVERIFY(rig.flow()->pollKey());
        QVERIFY(rig.flow()->pollPeriod());
    }

    // ----------------------------------------------------- after disposal

    void answersAfterDisposalChangeNothing_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::newRow("start") << QStringLiteral("start");
        QTest::newRow("link") << QStringLiteral("link");
        QTest::newRow("phone request") << QStringLiteral("request");
        QTest::newRow("verify") << QStringLiteral("verify");
        QTest::newRow("poll") << QStringLiteral("poll");
    }
    void answersAfterDisposalChangeNothing()
    {
        QFETCH(QString, flow);
        // One body holds the fields of several kinds of answer, so a flow that went on would find
        // what it needs. The 250 ms delay keeps the request out while the screen is deleted; the
        // start call answers without delay, because the poll row has to finish it first.
        RawHttpServer raw([](const RawHttpServer::Request &r) {
            RawHttpServer::Response res;
            res.delayMs = 250;
            res.body = "{\"ok\":true,\"key\":\"k\",\"url\":\"tg://"
                       "x\",\"code\":\"123456\",\"channel\":\"sms\",\"done\":true,\"token\":\"tok\"}";
            if (r.target.startsWith("/api/app/v1/me"))
                res.body = "{\"ok\":true,\"subscription\":{\"active\":true}}";
            if (r.target.startsWith("/api/app/v1/auth/telegram/start"))
                res.delayMs = 0;
            return res;
        });
        Rig rig(raw);
        if (flow == QLatin1String("start")) {
            qv::spawn(rig.flow()->startDeviceLogin(true));
        } else if (flow == QLatin1String("link")) {
            rig.flow()->setLink(QStringLiteral("https://h/x"));
            qv::spawn(rig.flow()->linkLogin());
        } else if (flow == QLatin1String("request")) {
            qv::spawn(rig.flow()->requestCode());
        } else if (flow == QLatin1String("verify")) {
            rig.flow()->setCode(QStringLiteral("123456")); // no cells on screen: nothing starts
            qv::spawn(rig.flow()->verify());
        } else {
            QVERIFY(run(rig.flow()->startDeviceLogin(false)).ok());
            qv::spawn(rig.flow()->pollOnce());
        }
        // Without a request really under way, the checks at the end would pass for the wrong
        // reason.
        QVERIFY(rig.flow()->busy() || rig.flow()->polling());
        delete rig.screen;
        // Long enough for two delayed answers in a row, 250 ms for the token and 250 ms for the
        // profile, had the login gone on.
        spin(600ms);
        QVERIFY(!rig.state->loggedIn());
        QVERIFY(!rig.storedToken());
        QVERIFY(!rig.ble->advertising);
    }

    void disposalStopsTimerAndBeacon()
    {
        RawHttpServer raw;
        raw.answer(200, "{\"ok\":true,\"key\":\"k\",\"code\":\"123456\",\"done\":false}");
        Rig rig(raw);
        QVERIFY(run(rig.flow()->startDeviceLogin(true)).ok());
        QTRY_VERIFY(rig.ble->advertising);
        delete rig.screen;
        QTRY_VERIFY(!rig.ble->advertising);
        const auto before = raw.requests.size();
        spin(400ms);
        QCOMPARE(raw.requests.size(), before);
    }

    // A poll for a key the user has left (back and a new start) that
    // answers late changes nothing of the new login.
    void latePollAnswerForAnOldKeyChangesNothing()
    {
        // Counts the starts, so the first login gets key k1 and the second k2. The handler holds a
        // copy of the shared pointer, which keeps the counter alive as long as the handler is.
        auto starts = std::make_shared<int>(0);
        RawHttpServer raw([starts](const RawHttpServer::Request &r) {
            RawHttpServer::Response res;
            if (r.target.startsWith("/api/app/v1/auth/telegram/start")) {
                ++*starts;
                res.body = "{\"ok\":true,\"key\":\"k" + QByteArray::number(*starts) + "\"}";
            } else if (r.target.contains("key=k1")) {
                // The expired answer for k1 comes 300 ms late, after the user has gone back and
                // started again. Taken at face value, it would end the login for k2.
                res.delayMs = 300;
                res.status = 410;
                res.body = "{\"ok\":false,\"error\":\"expired\",\"message\":\"Время на вход истекло\"}";
            } else {
                res.body = "{\"ok\":true,\"done\":false}";
            }
            return res;
        });
        Rig rig(raw);
        rig.timings.t.loginPoll = 10s;
        QVERIFY(run(rig.flow()->startDeviceLogin(false)).ok());
        qv::spawn(rig.flow()->pollOnce());
        QVERIFY(rig.flow()->polling());
        rig.flow()->back();
        QVERIFY(run(rig.flow()->startDeviceLogin(false)).ok());
        QCOMPARE(rig.flow()->pollKey(), std::optional(QStringLiteral("k2")));
        QTRY_VERIFY(!rig.flow()->polling());
        spin(100ms);
        QCOMPARE(rig.flow()->pollKey(), std::optional(QStringLiteral("k2")));
        QVERIFY(rig.flow()->error().isEmpty());
        QVERIFY(rig.flow()->pollPeriod());
        QCOMPARE(toString(rig.flow()->mode()), toString(LoginMode::telegramWait));
        // The new key is polled.
        QVERIFY(run(rig.flow()->pollOnce()).ok());
        QVERIFY(raw.requests.last().target.contains("key=k2"));
    }

    // The television column fits the default window, with the expiry
    // message in view: the QR card's glow takes no room; the scroll bar is
    // the app's own.
    void televisionFitsTheDefaultWindow()
    {
        // Every request but the start is answered as expired, so a single poll brings up the error
        // line and the checks run with the message taking its room.
        RawHttpServer raw([](const RawHttpServer::Request &r) {
            RawHttpServer::Response res;
            if (r.target.startsWith("/api/app/v1/auth/telegram/start")) {
                res.body =
                    "{\"ok\":true,\"key\":\"k\",\"code\":\"482913\",\"approve_url\":\"http://h/tv?code=482913\"}";
            } else {
                res.status = 410;
                res.body = "{\"ok\":false,\"error\":\"expired\",\"message\":\"Время на вход истекло — начните "
                           "вход заново\"}";
            }
            return res;
        });
        Rig rig(raw, QSize(1120, 760));
        QVERIFY(run(rig.flow()->startDeviceLogin(true)).ok());
        QVERIFY(run(rig.flow()->pollOnce()).ok());
        QVERIFY(!rig.flow()->error().isEmpty());
        auto *scroll = rig.screen->findChild<QScrollArea *>(QStringLiteral("loginScroll"));
        QVERIFY(qobject_cast<ThinScrollBar *>(scroll->verticalScrollBar()));
        QTRY_VERIFY(rig.shown<QWidget>(QStringLiteral("errorLine"))->height() > 20);
        QTest::qWait(50); // the layout settles
        // A maximum of 0 means there's nothing to scroll. The loop below asks the same of three
        // widgets one by one, in the viewport's coordinates, since a widget can be cut off even
        // where the scroll bar has no range.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QWidget *viewport = scroll->viewport();
        for (QWidget *w :
             {static_cast<QWidget *>(rig.button(QStringLiteral("Назад"))),
              rig.shown<QWidget>(QStringLiteral("errorLine")), rig.shown<QWidget>(QStringLiteral("qrCard"))}) {
            QVERIFY(w);
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            QVERIFY2(viewport->rect().contains(r), qPrintable(w->objectName()));
        }
        // The card is the QR code and its white margin, nothing more.
        QCOMPARE(rig.shown<QWidget>(QStringLiteral("qrCard"))->size(), QSize(190 + 28, 190 + 28));
    }

    // Keyboard focus: never on the scroll area, on the new column's first
    // control after a mode change, in reading order, and kept by a button
    // that turns busy.
    void focusFollowsTheColumn()
    {
        RawHttpServer raw([](const RawHttpServer::Request &) {
            RawHttpServer::Response res;
            res.silent = true;
            return res;
        });
        Rig rig(raw);
        // QApplication::focusWidget() is null unless one of the app's windows is active, so the
        // window has to be in front first.
        rig.screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.screen));
        QCOMPARE(rig.screen->findChild<QScrollArea *>(QStringLiteral("loginScroll"))->focusPolicy(), Qt::NoFocus);
        QTRY_COMPARE(QApplication::focusWidget(), rig.button(QStringLiteral("Войти через Telegram")));
        // Digits typed right after entering the phone mode land in the field.
        rig.flow()->setMode(LoginMode::phone);
        QTRY_COMPARE(QApplication::focusWidget(), rig.shown<QWidget>(QStringLiteral("phoneInput")));
        // Keys go to whatever holds the focus, not to the field by name; that's what shows that
        // the focus really arrived.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("+7900"));
        QCOMPARE(rig.flow()->phone(), QStringLiteral("+7900"));
        // Tab in reading order through the link column.
        rig.flow()->setMode(LoginMode::link);
        QvButton *paste = rig.button(QStringLiteral("Вставить ссылку"));
        QTRY_COMPARE(QApplication::focusWidget(), paste);
        QList<QWidget *> visited;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
        }
        QCOMPARE(visited,
                 (QList<QWidget *>{rig.shown<QWidget>(QStringLiteral("linkInput")),
                                   rig.shown<QWidget>(QStringLiteral("linkGo")), rig.button(QStringLiteral("Назад"))}));
        // A busy button keeps the focus.
        rig.flow()->setLink(QStringLiteral("https://h/x"));
        paste->setFocus();
        // A button that disabled itself while busy would lose the focus, as Qt moves it on from a
        // disabled widget. That would throw a keyboard user off the control just used.
        QTest::keyClick(paste, Qt::Key_Return);
        QVERIFY(rig.flow()->busy());
        QVERIFY(paste->busy());
        QCOMPARE(QApplication::focusWidget(), paste);
    }

    // Assistive technology: the toggle tells whether the other ways are
    // open, headings are headings, the emblem and the emoji are decoration.
    void accessibleRolesAndStates()
    {
        RawHttpServer raw;
        raw.answer(200, "{\"ok\":true,\"key\":\"k\",\"done\":false}");
        Rig rig(raw);
        QWidget *toggle = rig.shown<QWidget>(QStringLiteral("moreToggle"));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(toggle);
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(a->state().expandable);
        QVERIFY(!a->state().expanded);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(QAccessible::queryAccessibleInterface(toggle)->state().expanded);
        TextLabel *welcome = nullptr;
        for (TextLabel *t : rig.screen->findChildren<TextLabel *>())
            if (t->text() == QStringLiteral("Добро пожаловать"))
                welcome = t;
        QVERIFY(welcome);
        QCOMPARE(QAccessible::queryAccessibleInterface(welcome)->role(), QAccessible::Heading);
        QWidget *hero = rig.shown<QWidget>(QStringLiteral("heroSlot"))->findChildren<QWidget *>().value(0);
        QVERIFY(hero);
        // For assistive technology the invisible state means the picture is passed over, although
        // it's drawn on the screen.
        QVERIFY(QAccessible::queryAccessibleInterface(hero)->state().invisible);
        QVERIFY(run(rig.flow()->startDeviceLogin(false)).ok());
        QTRY_VERIFY(rig.screen->findChild<QvEmoji *>());
        QVERIFY(QAccessible::queryAccessibleInterface(rig.screen->findChild<QvEmoji *>())->state().invisible);
        for (TextLabel *t : rig.screen->findChildren<TextLabel *>())
            if (t->text() == QStringLiteral("Подтвердите вход\nв Telegram"))
                QCOMPARE(QAccessible::queryAccessibleInterface(t)->role(), QAccessible::Heading);
    }

    // ------------------------------------------------------------- screen

    void signedOutNoticeOnlyInChoose()
    {
        DevRig rig;
        QVERIFY(!rig.shown<TextLabel>(QStringLiteral("signedOutNotice")));
        // Signed in, then the backend refuses the token: the forced sign-out's notice.
        const Json token = rig.dev("POST", "/dev/session", R"({"account":"demo"})")["token"];
        // Signs in past the login screen with a token the service made, then has the service
        // withdraw it. The app learns of that at the sync() below, whose refusal signs it out and
        // leaves the notice.
        QVERIFY(run(rig.state->saveToken(Json{{"token", token}})).ok());
        rig.dev("POST", "/dev/revoke", QByteArray::fromStdString(Json{{"token", token}}.dump()));
        QVERIFY(run(rig.state->sync()).ok());
        QTRY_VERIFY(rig.state->signedOutNotice());
        QVERIFY(rig.shown<TextLabel>(QStringLiteral("signedOutNotice")));
        QCOMPARE(rig.shown<TextLabel>(QStringLiteral("signedOutNotice"))->text(), AppState::kNotice);
        QVERIFY(rig.tap(QStringLiteral("Войти по личной ссылке")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::link));
        // The notice belongs to the choose column and isn't used up by leaving it: it comes back
        // with «Назад» and is cleared by the next sign-in.
        QTRY_VERIFY(!rig.shown<TextLabel>(QStringLiteral("signedOutNotice")));
        QVERIFY(rig.tap(QStringLiteral("Назад")));
        QTRY_VERIFY(rig.shown<TextLabel>(QStringLiteral("signedOutNotice")));
        // The next sign-in clears it.
        const Json again = rig.dev("POST", "/dev/session", R"({"account":"demo"})")["token"];
        QVERIFY(run(rig.state->saveToken(Json{{"token", again}})).ok());
        QVERIFY(!rig.state->signedOutNotice());
        QVERIFY(!rig.shown<TextLabel>(QStringLiteral("signedOutNotice")));
    }

    // With a silent server the first start stays out until the timeout, and the user moves about
    // meanwhile. One busy state covers the flow, so the paste button in another column shows it
    // too. The other ways, once opened, are still open on return, and the late failure puts its
    // message on the choose column.
    void busyButtonAndOtherWaysSurviveModes()
    {
        RawHttpServer raw([](const RawHttpServer::Request &) {
            RawHttpServer::Response res;
            res.silent = true;
            return res;
        });
        Rig rig(raw);
        QTest::mouseClick(rig.shown<QWidget>(QStringLiteral("moreToggle")), Qt::LeftButton);
        QVERIFY(rig.flow()->moreOpen());
        QVERIFY(rig.tap(QStringLiteral("Войти через Telegram")));
        QVERIFY(rig.flow()->busy());
        QVERIFY(rig.button(QStringLiteral("Войти через Telegram"))->busy());
        // The ghost buttons stay active while the start is out.
        QVERIFY(rig.tap(QStringLiteral("Войти по личной ссылке")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::link));
        QVERIFY(rig.button(QStringLiteral("Вставить ссылку"))->busy());
        QVERIFY(rig.tap(QStringLiteral("Назад")));
        QTRY_COMPARE(toString(rig.flow()->mode()), toString(LoginMode::choose));
        QTRY_VERIFY(rig.button(QStringLiteral("По номеру телефона")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.flow()->busy(), false, 4000);
        QCOMPARE(rig.flow()->error(), SignInFlow::kNoConnection);
        QCOMPARE(toString(rig.flow()->mode()), toString(LoginMode::choose));
    }

    void crossFadeAndErrorLineAnimate()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = false;
        RawHttpServer raw;
        raw.answer(200, "{\"ok\":true,\"channel\":\"sms\"}");
        {
            // The inner block destroys the rig, and with it the animated widgets, before reduced
            // motion is switched back on.
            Rig rig(raw);
            auto *stage = rig.shown<QWidget>(QStringLiteral("modeStage"));
            rig.flow()->setMode(LoginMode::link);
            QVERIFY(rig.shown<QWidget>(QStringLiteral("_Mode.link")));
            // The glow of a button in the new column (drawn outside the
            // column) fades in with it.
            QvButton *paste = rig.button(QStringLiteral("Вставить ссылку"));
            QVERIFY(paste);
            // Read straight after the mode change, before the fade has got far, so the value is
            // still below a half. The old column exists until the fade is over and is then
            // deleted, which is why the wait looks for its absence.
            QVERIFY(Decor::inheritedOpacity(paste, nullptr) < 0.5);
            QTRY_VERIFY(stage->findChild<QWidget *>(QStringLiteral("_Mode.choose")) == nullptr);
            QTRY_COMPARE(Decor::inheritedOpacity(paste, nullptr), 1.0);
            // The link field is empty, so the flow fails by itself with a message and the error
            // line begins to open. It has to start under 20 pixels and grow past them; a line that
            // appeared at full height would fail here.
            QVERIFY(run(rig.flow()->linkLogin()).ok());
            auto *line = rig.shown<QWidget>(QStringLiteral("errorLine"));
            QVERIFY(line->height() < 20);
            QTRY_VERIFY(line->height() > 20);
        }
        env->reducedMotion = true;
    }
};

QTEST_MAIN(TestSignIn)
#include "test_login.moc"
