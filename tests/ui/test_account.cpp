// The subscription and profile tabs and the devices list, on real widgets
// against the stand-in service.

#include "base/async.h"
#include "base/frame_clock.h"
#include "state/account_view.h"
#include "state/app_state.h"
#include "state/pricing.h"
#include "state/token_store.h"
#include "support/fake_engine.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"
#include "ui/root.h"
#include "ui/screens/account/account.h"
#include "ui/screens/account/devices_section.h"
#include "ui/screens/account/link_card.h"
#include "ui/screens/account/profile_tab.h"
#include "ui/screens/account/subscription_tab.h"
#include "ui/screens/home/home_tab.h"
#include "ui/screens/servers/servers.h"
#include "ui/screens/shell/shell.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/button.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/status_pill.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/toast.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QUrl>
#include <QtTest>

using namespace qv;
using namespace qvtest;

namespace {

// Function-local statics give one service for the whole process. It starts on the first call, and
// later calls return the same object. Its state is therefore shared by the tests, which is why a
// Rig using it begins with a reset. A failed start aborts the run, because every rig on this
// service would fail in turn.
DevServer &server()
{
    static DevServer s;
    static const bool started = s.start();
    if (!started)
        qFatal("the stand-in service did not start");
    return s;
}

Json dev(const QByteArray &verb, const QString &path, const Json &body = Json::object())
{
    const auto [status, answer] = server().request(verb, path, QByteArray::fromStdString(body.dump()));
    return Json::parse(answer.toStdString(), nullptr, false);
}

// The keys are the verb and the path joined by a space, such as "POST /api/app/v1/link/rotate". An
// address that was not asked for may have no entry, so a missing key reads as 0. The tests compare
// exact totals, which depends on the reset at the start of a Rig.
int count(const char *what)
{
    const Json counts = dev("GET", QStringLiteral("/dev/counts"))["counts"];
    return counts.contains(what) ? counts[what].get<int>() : 0;
}

// A server of the test's own, for answers the stand-in service does not give.
struct OwnServer {
    QString origin;
};

// A signed-in app and one view of the account screens in a window.
template <typename View> struct Rig {
    // This and the next two members are declared before the state, so they are destroyed after it.
    // The app reads the environment, the platform services and the timings while it runs, so keep
    // this order.
    qv::EnvironmentOverride env;
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    std::unique_ptr<AppState> state;
    QString token;
    QWidget *window = nullptr;
    // A child of the window, which owns it. Both raw pointers are dead once the destructor has
    // deleted the window.
    View *view = nullptr;

    // `me` replaces the account answer, `config` the public configuration
    // (both before the app starts).
    explicit Rig(const QString &account = QStringLiteral("demo"), std::optional<Json> me = std::nullopt,
                 std::optional<Json> config = std::nullopt, QSize size = QSize(600, 900))
    {
        // The order of these steps matters. The reset drops what an earlier test left behind, the
        // session then yields the token, setMe() needs that token, and the app starts last so that
        // its first reads already see the replaced answers.
        dev("POST", QStringLiteral("/dev/reset"));
        token = QString::fromStdString(
            dev("POST", QStringLiteral("/dev/session"), Json{{"account", account.toStdString()}})["token"]);
        if (me)
            setMe(*me);
        if (config)
            dev("POST", QStringLiteral("/dev/config-body"), Json{{"body", *config}});
        start(server().origin(), size);
    }
    // The same against `own`, which answers the account and the
    // configuration itself; the token is "tok".
    explicit Rig(const OwnServer &own, QSize size = QSize(600, 900))
    {
        // The shared service is neither reset nor asked here, so count() says nothing about a rig
        // built this way. Such tests look at the requests or flags of their own server instead.
        // That server must be declared before the rig, so that it is still there while the app
        // shuts down.
        token = QStringLiteral("tok");
        start(own.origin, size);
    }
    // Brings the app up in the order it depends on: environment and timings, the stored token, the
    // state and its init, the public configuration, and last the window with the view. Because the
    // view comes last, it is built with account and tariffs already known, and tests can read its
    // prices without waiting.
    void start(const QString &origin, QSize size)
    {
        env->backendOrigin = origin;
        // Keeps animations out of tests that are not about them. The two count-up tests switch
        // this back off once the rig is built.
        env->reducedMotion = true;
        timings.t.syncPeriod = 60s; // the tests say when the account is read again
        // The payment watch asks again after this period. At 30 ms several polls fit easily into
        // the time a QTRY macro waits, which is five seconds by default.
        timings.t.paymentPeriod = 30ms;
        // The activity object is a singleton that outlives a rig, so the foreground state is set
        // here explicitly instead of being inherited from whatever ran before.
        AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Resumed);
        // The token has to be in the store before the state's init runs, since init finds the
        // sign-in there. Without it loggedIn() would be false below.
        if (!run(TokenStore::write(token)).ok())
            qFatal("token not stored");
        state = std::make_unique<AppState>(std::make_unique<FakeEngine>());
        // Setup failures use qFatal because a QVERIFY in a helper returns from the helper alone,
        // and the test body would go on with a null window and view.
        if (!run(state->init()).ok() || !state->loggedIn())
            qFatal("init failed");
        // A finished init does not mean that the public configuration has arrived, so it is
        // awaited separately before the view is made.
        QTRY_VERIFY(state->publicConfig().has_value());
        window = new QWidget;
        // The view's constructor receives nothing but its parent window, so the state must be
        // attached to that window before the view is created.
        AppScope::attach(window, *state);
        window->resize(size);
        view = new View(window);
        view->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            qFatal("the window did not show");
    }
    // The widgets go first because they use the state. The short spin lets work that is still
    // queued in the event loop finish, and then the state goes, before the members it relies on
    // are destroyed in reverse order of declaration.
    ~Rig()
    {
        delete window;
        spin(30ms);
        state.reset();
    }
    // The answer travels as a string that itself holds JSON, hence the dump inside the body; the
    // configuration is passed as nested JSON instead. The app does not notice the change until it
    // reads the account again, so a test follows this with refresh().
    void setMe(const Json &me)
    {
        dev("POST", QStringLiteral("/dev/me-body"), Json{{"token", token.toStdString()}, {"body", me.dump()}});
    }
    // Blocks until the account has been read again and says whether that worked. With the sync
    // period at 60 seconds, this is how a test decides the moment of a re-read.
    bool refresh() { return run(state->refreshMe()).ok(); }
    // The casts here and in clipboard() are unchecked. They hold as long as TempPlatform installs
    // the recording launcher and the memory clipboard as its services.
    RecordingUrlLauncher &launcher() { return static_cast<RecordingUrlLauncher &>(*platform.services.urlLauncher); }
    MemoryClipboard &clipboard() { return static_cast<MemoryClipboard &>(*platform.services.clipboard); }
    // Null when the window has no dialog. A dialog that is closing still counts while its widget
    // exists, so waiting for !modal() waits until the widget has been destroyed, not just until it
    // is hidden.
    Modal *modal() const { return window->findChild<Modal *>(); }
    // The text button of the open dialog.
    TextButton *dialogButton(const QString &text) const
    {
        // Null is an ordinary answer while the dialog is not built yet, so callers can poll this
        // in QTRY_VERIFY before they click. The search stays inside the dialog and the text must
        // match exactly.
        Modal *m = modal();
        if (!m)
            return nullptr;
        for (TextButton *b : m->findChildren<TextButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Read from the accessible name, so the tests check what a screen reader would be told as
    // well. Without a toast this is an empty string.
    QString toastText() const { return currentToast() ? currentToast()->accessibleName() : QString(); }
};

// The event is delivered to this very widget and not to whatever lies on top at that point, so a
// control scrolled out of view can be clicked too.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Builds an account answer around the given subscription; a test puts in just the fields it is
// about. Entries of `extra` are set at the top level and replace a key of the same name as a
// whole, "subscription" included, without merging into it.
Json accountAnswer(const Json &sub, const Json &extra = Json::object())
{
    Json me = {{"ok", true},
               {"account", {{"name", "Алексей"}, {"title", "@alexey_q"}, {"kind", "telegram"}}},
               {"subscription", sub}};
    for (const auto &[k, v] : extra.items())
        me[k] = v;
    return me;
}

// The crypto flag is a Json and not a bool so that a row can pass the text "true" and check that
// it does not count as true.
Json config(const Json &tariffs, const Json &devices = Json{{"base", 2}, {"max", 10}, {"month_price", 50}},
            const Json &crypto = true)
{
    return Json{{"ok", true}, {"tariffs", tariffs}, {"devices", devices}, {"crypto_enabled", crypto}};
}

// Prices are for the whole period. 3m costs 499, which is 166 a month after rounding down 166.33,
// and an extra device there costs 120 for the three months instead of 3 × 50. The 1m entry has a
// monthly price equal to its price, 199.
const Json kTariffs = Json::array(
    {{{"code", "1m"}, {"name", "1 месяц"}, {"price", 199}, {"device_price", 50}, {"per_month", 199}, {"days", 30}},
     {{"code", "3m"}, {"name", "3 месяца"}, {"price", 499}, {"device_price", 120}, {"per_month", 166}, {"days", 90}}});

} // namespace

// Lets std::optional<Json> be a column of a data table and be read with QFETCH. The macro has to
// stand at global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(std::optional<Json>)

class TestAccount : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- pricing shown

    void periodDays_data()
    {
        // The answers are columns of JSON text, which keeps a row readable; the test parses them.
        // The rows fix the order in which sources for the period are tried, and the limits put on
        // the result.
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("config");
        QTest::addColumn<qint64>("days");
        // Neither answer gives a trial length, so the trial counts as 3 days. The 2 days left are
        // fewer than that and do not change it.
        QTest::newRow("trial with nothing") << R"({"tariff":"Пробный период","days_left":2})"
                                            << "{}"
                                            << "{}" << 3LL;
        // Both answers name a length here, and the account's 7 wins over the 5 of the
        // configuration. The next row drops the account's value, and the 5 is used.
        QTest::newRow("trial from me") << R"({"tariff":"Пробный период"})"
                                       << R"({"trial_days":7})"
                                       << R"({"test_days":5})" << 7LL;
        QTest::newRow("trial from config") << R"({"tariff":"Пробный период"})"
                                           << "{}"
                                           << R"({"test_days":5})" << 5LL;
        // More days left than the tariff has, as after paying early: the period grows to 45, so
        // the share of days left cannot pass 1.
        QTest::newRow("45 left of 30") << R"({"days_left":45,"addon":{"tariff_days":30}})"
                                       << "{}"
                                       << "{}" << 45LL;
        // A fractional length is cut, not rounded: 90.7 becomes 90. The 10 days left are below it
        // and have no effect.
        QTest::newRow("paid period") << R"({"days_left":10,"addon":{"tariff_days":90.7}})"
                                     << "{}"
                                     << "{}" << 90LL;
        // Neither a trial nor a tariff length is known, so the period falls back to 30 days.
        QTest::newRow("no tariff") << R"({"days_left":3})"
                                   << "{}"
                                   << "{}" << 30LL;
        // The period is at least 1 even when the service says 0. The bar divides the days left by
        // it.
        QTest::newRow("zero period") << R"({"addon":{"tariff_days":0}})"
                                     << "{}"
                                     << "{}" << 1LL;
    }
    void periodDays()
    {
        QFETCH(QString, sub);
        QFETCH(QString, me);
        QFETCH(QString, config);
        QFETCH(qint64, days);
        // The subscription is placed into the account answer, and both texts then go through the
        // app's own readers, so the parsing of missing and fractional fields is tested along with
        // the rule.
        Json answer = Json::parse(me.toStdString());
        answer["subscription"] = Json::parse(sub.toStdString());
        // The qv:: in front is needed: inside this class the plain name is the test slot, and
        // `config` is the local text column.
        QCOMPARE(qv::periodDays(qv::account::read(answer), qv::account::config(Json::parse(config.toStdString()))),
                 days);
    }

    void deviceIcons_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("icon");
        QTest::newRow("Samsung TV") << "Samsung TV" << int(Icon::Television);
        QTest::newRow("Телевизор") << "Телевизор в спальне" << int(Icon::Television);
        // The label holds a word of both kinds, so this row fails if the laptop words are looked
        // for before the television ones.
        QTest::newRow("tv before pc") << "PC with TV tuner" << int(Icon::Television);
        QTest::newRow("Windows PC") << "Windows PC" << int(Icon::Laptop);
        QTest::newRow("MacBook") << "MacBook Air" << int(Icon::Laptop);
        QTest::newRow("Ноутбук") << "Ноутбук" << int(Icon::Laptop);
        QTest::newRow("iPad") << "iPad mini" << int(Icon::Tablet);
        QTest::newRow("Планшет") << "Планшет" << int(Icon::Tablet);
        QTest::newRow("iPhone") << "iPhone 15" << int(Icon::Phone);
        // A label that tells nothing gets the phone icon.
        QTest::newRow("empty") << "" << int(Icon::Phone);
    }
    void deviceIcons()
    {
        QFETCH(QString, label);
        QFETCH(int, icon);
        QCOMPARE(int(deviceIcon(label)), icon);
    }

    // ------------------------------------------------------------ subscription tab

    void subscriptionStates_data()
    {
        // A row pairs an account answer and a configuration with everything the tab should show
        // for them. `primary` is the look of the SBP button, `canPay` whether the pay buttons
        // react, and `perMonthLines` the number of monthly price labels on all cards together.
        QTest::addColumn<std::optional<Json>>("me");
        QTest::addColumn<std::optional<Json>>("cfg");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QColor>("pillColor");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sbp");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("canPay");
        QTest::addColumn<int>("cards");
        QTest::addColumn<bool>("payCard");
        QTest::addColumn<bool>("slider");
        QTest::addColumn<int>("perMonthLines");
        QTest::addColumn<bool>("crypto");
        const Json active10 = accountAnswer({{"active", true}, {"days_left", 10}, {"tariff", "1 месяц"}});
        const Json active3 = accountAnswer({{"active", true}, {"days_left", 3}});
        const Json active1 = accountAnswer({{"active", true}, {"days_left", 1}});
        const Json inactive = accountAnswer({{"active", false}, {"days_left", 0}});
        // Amounts are joined to the rouble sign by a no-break space. An ordinary space in an
        // expected text would look the same in the output and still fail.
        const QString nb = QString(QChar(0x00A0));
        // The calm state: with 10 days left the pill is green and the SBP button is a ghost. The
        // account has no discount here, so 1m shows its full 199. Two cards carry one monthly line
        // between them; 1m's monthly price equals its price.
        QTest::newRow("10 days") << std::optional(active10) << std::optional(config(kTariffs)) << "Активна" << okGreen
                                 << "10"
                                 << "дней"
                                 << "Оплатить 199" + nb + "₽ через СБП" << false << true << 2 << true << true
                                 << 1 << true;
        // At 3 days the pill keeps its text but turns amber, and the SBP button becomes the
        // primary one. The day word changes with the number by Russian plural rules: 10 дней, 3
        // дня, 1 день and 0 дней across the rows.
        QTest::newRow("3 days") << std::optional(active3) << std::optional(config(kTariffs)) << "Активна" << warnAmber
                                << "3"
                                << "дня"
                                << "Оплатить 199" + nb + "₽ через СБП" << true << true << 2 << true << true
                                << 1 << true;
        QTest::newRow("1 day") << std::optional(active1) << std::optional(config(kTariffs)) << "Активна" << warnAmber
                               << "1"
                               << "день"
                               << "Оплатить 199" + nb + "₽ через СБП" << true << true << 2 << true << true
                               << 1 << true;
        // An ended subscription can still be paid for, so everything about paying is the same as
        // with 1 day left. The pill and, as checked at the end of the test, the empty bar differ.
        QTest::newRow("inactive") << std::optional(inactive) << std::optional(config(kTariffs)) << "Не активна"
                                  << badRed << "0"
                                  << "дней"
                                  << "Оплатить 199" + nb + "₽ через СБП" << true << true << 2 << true << true
                                  << 1 << true;
        // With nothing to sell, the SBP button loses its amount and both pay buttons stop
        // reacting. The cards and the pay card are gone, while the slider and the crypto button
        // stay visible.
        QTest::newRow("empty tariff list")
            << std::optional(active10) << std::optional(config(Json::array())) << "Активна" << okGreen << "10"
            << "дней"
            << "Оплатить через СБП" << false << false << 0 << false << true << 0 << true;
        // When max equals base there is no extra device to choose, so the slider is hidden. The
        // same row passes crypto as the text "true", and the crypto button must stay hidden.
        QTest::newRow("max equal to base")
            << std::optional(active10) << std::optional(config(kTariffs, Json{{"base", 2}, {"max", 2}}, "true"))
            << "Активна" << okGreen << "10"
            << "дней"
            << "Оплатить 199" + nb + "₽ через СБП" << false << true << 2 << true << false << 1 << false;
    }
    void subscriptionStates()
    {
        QFETCH(std::optional<Json>, me);
        QFETCH(std::optional<Json>, cfg);
        QFETCH(QString, pill);
        QFETCH(QColor, pillColor);
        QFETCH(QString, days);
        QFETCH(QString, word);
        QFETCH(QString, sbp);
        QFETCH(bool, primary);
        QFETCH(bool, canPay);
        QFETCH(int, cards);
        QFETCH(bool, payCard);
        QFETCH(bool, slider);
        QFETCH(int, perMonthLines);
        QFETCH(bool, crypto);
        // Both answers are in place before the app starts, so this tests the first build of the
        // tab and not an update of it.
        Rig<SubscriptionTab> rig(QStringLiteral("demo"), me, cfg);
        SubscriptionTab *tab = rig.view;
        QCOMPARE(tab->statusPill()->label(), pill);
        QCOMPARE(tab->statusPill()->color(), pillColor);
        QTRY_COMPARE(tab->daysShown(), days);
        QCOMPARE(tab->daysWordShown(), word);
        QCOMPARE(tab->sbpButton()->text(), sbp);
        QCOMPARE(toString(tab->sbpButton()->kind()), toString(primary ? ButtonKind::primary : ButtonKind::ghost));
        QCOMPARE(tab->sbpButton()->hasTap(), canPay);
        // Only the boolean true offers crypto.
        QCOMPARE(tab->cryptoButton()->isVisibleTo(tab), crypto);
        // Reacting to a tap does not depend on being visible: in the last row the crypto button is
        // hidden and still has its tap.
        QCOMPARE(tab->cryptoButton()->hasTap(), canPay);
        QCOMPARE(tab->tariffCards().size(), cards);
        QCOMPARE(tab->payCard()->isVisibleTo(tab), payCard);
        QCOMPARE(tab->slider()->isVisibleTo(tab), slider);
        int perMonth = 0;
        for (Glass *card : tab->tariffCards())
            perMonth += card->findChildren<TextLabel *>(QStringLiteral("perMonth")).size();
        QCOMPARE(perMonth, perMonthLines);
        if (!slider) {
            // Without a slider no extra devices can be chosen.
            tab->setDevices(5);
            QVERIFY(!tab->findChild<TextLabel *>(QStringLiteral("payExtra"))->isVisibleTo(tab));
        }
        // The bar is checked in this state because an inactive subscription must show no remaining
        // share at all, not a small one.
        if (pill == QLatin1String("Не активна"))
            QCOMPARE(tab->barShown(), 0.0);
    }

    void pricesFollowTheDeviceChoice()
    {
        // demo: 10 % discount. 1m: 199 → 179; 4 devices: 299 → 269.
        Rig<SubscriptionTab> rig;
        SubscriptionTab *tab = rig.view;
        const QString nb = QString(QChar(0x00A0));
        QCOMPARE(tab->tariff(), QStringLiteral("1m"));
        QCOMPARE(tab->tariffCards()[0]->selected(), true);
        QCOMPARE(tab->sbpButton()->text(), "Оплатить 179" + nb + "₽ через СБП");
        // The label names the days after paying: the 17 the demo account has left plus the 30 of
        // the 1m tariff make 47.
        QCOMPARE(tab->payCard()->label(),
                 QStringLiteral("К оплате 179 рублей. Подписка будет действовать ещё 47 дней. Без автосписаний."));
        // The pay card is one node: its texts are not read separately.
        QAccessibleInterface *pay = QAccessible::queryAccessibleInterface(tab->payCard());
        QCOMPARE(pay->text(QAccessible::Name), tab->payCard()->label());
        for (int i = 0; i < pay->childCount(); ++i)
            QVERIFY2(pay->child(i)->text(QAccessible::Name).isEmpty(),
                     qPrintable(pay->child(i)->text(QAccessible::Name)));
        // Two steps up by keyboard.
        tab->slider()->setFocus();
        // The slider starts at the 2 devices included in the tariff. Right and PageUp move it by
        // one each, 2 to 3 to 4, so PageUp is no bigger step here.
        QTest::keyClick(tab->slider(), Qt::Key_Right);
        QTest::keyClick(tab->slider(), Qt::Key_PageUp);
        QCOMPARE(tab->devices(), 4.0);
        QCOMPARE(tab->sbpButton()->text(), "Оплатить 269" + nb + "₽ через СБП");
        auto *extra = tab->findChild<TextLabel *>(QStringLiteral("payExtra"));
        QVERIFY(extra->isVisibleTo(tab));
        // The line gives the surcharge before the discount: 2 extra devices × 50 = 100, although
        // the button's total of 269 is already reduced.
        QCOMPARE(extra->text(), "В том числе дополнительные устройства (2): +100" + nb + "₽");
        // A click at the end of the track: the most devices.
        QTest::mouseClick(tab->slider(), Qt::LeftButton, {}, QPoint(tab->slider()->width() - 2, 20));
        QCOMPARE(tab->devices(), 10.0);
        // At the maximum a further step is swallowed, and the choice stays at 10.
        QTest::keyClick(tab->slider(), Qt::Key_PageUp);
        QCOMPARE(tab->devices(), 10.0);
        // Another tariff by click: 3m for 10 devices = 499 + 8 × 120 = 1459, less 10 % = 1313.
        click(tab->tariffCards()[1]);
        QCOMPARE(tab->tariff(), QStringLiteral("3m"));
        QVERIFY(!tab->tariffCards()[0]->selected());
        QCOMPARE(tab->sbpButton()->text(), "Оплатить 1313" + nb + "₽ через СБП");
        // The note follows the chosen tariff: 120 is the price of an extra device for all of 3m,
        // where 1m would say 50.
        QCOMPARE(tab->findChild<TextLabel *>(QStringLiteral("deviceNote"))->text(),
                 "В тариф входит 2, каждое следующее — +120" + nb + "₽ на этом тарифе");
    }

    void daysCountUpAndFollowTheAccount()
    {
        Rig<SubscriptionTab> rig;
        rig.env->reducedMotion = false; // the tab is shown already: this counts from its first show on
        SubscriptionTab *tab = rig.view;
        // Hidden before the new answer arrives, so that the change reaches a tab nobody sees and
        // is applied without an animation.
        tab->hide();
        rig.setMe(accountAnswer({{"active", true}, {"days_left", 20}, {"addon", {{"tariff_days", 30}}}}));
        QVERIFY(rig.refresh());
        // Hidden, it does not move: the values are simply there.
        QCOMPARE(tab->daysShown(), QStringLiteral("20"));
        // Showing the tab a second time must not start the count from zero again; the number stays
        // at 20 until the next change.
        tab->show();
        // Shown again, a change moves from where the number is, over 1.1 seconds.
        rig.setMe(accountAnswer({{"active", true}, {"days_left", 50}, {"addon", {{"tariff_days", 90}}}}));
        QVERIFY(rig.refresh());
        // Read straight after the refresh, while the animation has barely begun. The value must
        // already lie on the way from 20 to 50: below 20 would mean a restart from zero, and 50
        // would mean a jump.
        const int first = tab->daysShown().toInt();
        QVERIFY2(first >= 20 && first < 50, qPrintable(tab->daysShown()));
        // The bar starts from 20/30, about 0.667, and moves down to 50/90, about 0.556, because
        // the period grows as well. It must not rise above its start on the way.
        QVERIFY(tab->barShown() < 0.67);
        QTRY_COMPARE_WITH_TIMEOUT(tab->daysShown(), QStringLiteral("50"), 4000);
        QTRY_COMPARE(tab->barShown(), 50.0 / 90.0);
    }

    void firstShowCountsUpFromZero()
    {
        // The rig shows its own view with reduced motion on, so a first show that animates needs
        // another tab. The profile tab serves to carry the signed-in state, and the subscription
        // tab is created after motion is allowed.
        Rig<ProfileTab> rig; // a signed-in app; the tab under test is made here
        rig.env->reducedMotion = false;
        // On the stack after the rig, so the window and the tab in it are destroyed before the
        // state they use.
        QWidget window;
        AppScope::attach(&window, *rig.state);
        auto *tab = new SubscriptionTab(&window);
        window.resize(600, 900);
        tab->resize(600, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The demo account has 17 days left. A smaller number right after the window appears shows
        // that the count is still running.
        QVERIFY(tab->daysShown().toInt() < 17);
        QTRY_COMPARE_WITH_TIMEOUT(tab->daysShown(), QStringLiteral("17"), 4000);
        QTRY_COMPARE(tab->barShown(), 17.0 / 30.0);
    }

    void vanishedTariffSelectsNothing()
    {
        Rig<SubscriptionTab> rig;
        SubscriptionTab *tab = rig.view;
        // The third card, 12m, is chosen because the configuration loaded next has no such tariff.
        click(tab->tariffCards()[2]);
        QCOMPARE(tab->tariff(), QStringLiteral("12m"));
        dev("POST", QStringLiteral("/dev/config-body"), Json{{"body", config(kTariffs)}});
        QVERIFY(run(rig.state->loadPublic()).ok());
        QCOMPARE(tab->tariffCards().size(), 2);
        // The choice is not moved to another card by itself, which would change what the user is
        // about to pay for. The pay card and the amount on the button go away with the tariff.
        for (Glass *card : tab->tariffCards())
            QVERIFY(!card->selected());
        QVERIFY(!tab->payCard()->isVisibleTo(tab));
        QCOMPARE(tab->sbpButton()->text(), QStringLiteral("Оплатить через СБП"));
        // Unlike with an empty tariff list, the button still reacts here, since there are tariffs
        // on sale.
        QVERIFY(tab->sbpButton()->hasTap());
    }

    void sbpPaymentRunsTheWholeLoop()
    {
        Rig<SubscriptionTab> rig;
        SubscriptionTab *tab = rig.view;
        click(tab->sbpButton());
        // The request is out: the SBP button spins, the crypto one does not.
        QVERIFY(tab->paying());
        QVERIFY(tab->sbpButton()->busy());
        QVERIFY(!tab->cryptoButton()->busy());
        // Paying ends when the request has been answered and the page handed to the launcher. The
        // watch for the payment goes on after that, so the button is free while the payment is
        // still open.
        QTRY_VERIFY(!tab->paying());
        QVERIFY(!tab->sbpButton()->busy());
        QCOMPARE(rig.launcher().opened.size(), 1);
        const QUrl page = rig.launcher().opened[0];
        QVERIFY(page.path().startsWith(QStringLiteral("/pay/page/")));
        QVERIFY(rig.state->paymentWatchRunning());
        // The browser opens the page; the watch sees it paid.
        QCOMPARE(server().request("GET", page.path()).first, 200);
        QTRY_VERIFY(rig.state->paymentDone());
        // Written as a sum to show its parts: 17 days the demo account had, plus 30 from the 1m
        // tariff that is selected by default.
        QCOMPARE(rig.state->daysLeft(), 17 + 30);
        QTRY_COMPARE(tab->daysShown(), QStringLiteral("47"));
    }

    // The payment exists once "/pay" answered: every address that may be
    // opened goes to the system's handler (a bank's or a wallet's app,
    // Telegram), one that must not be opened is not, and either way the
    // payment is watched; when no page opened the tab says so. Only an
    // answer without an address is a failure of the request.
    void paymentPageAddresses_data()
    {
        // This column is a JSON literal, quotes included, and not a bare address. That way the
        // rows can also make the service answer with a number or with null.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("launcherWorks");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QString>("message");
        const QString notOpened = QStringLiteral("Не удалось открыть страницу оплаты");
        QTest::newRow("https") << R"("https://pay.example/p/1")" << true << "https://pay.example/p/1" << true << "";
        QTest::newRow("http") << R"("http://127.0.0.1:9/p/1")" << true << "http://127.0.0.1:9/p/1" << true << "";
        QTest::newRow("telegram") << R"("tg://resolve?domain=x")" << true << "tg://resolve?domain=x" << true << "";
        QTest::newRow("bitcoin") << R"("bitcoin:bc1qxy2kgdygjrsqtzq2n0yrf?amount=0.001")" << true
                                 << "bitcoin:bc1qxy2kgdygjrsqtzq2n0yrf?amount=0.001" << true << "";
        // An address with a plain space is not refused; it is handed over with the space encoded
        // as %20.
        QTest::newRow("space") << R"("https://pay.example/p/1 2")" << true << "https://pay.example/p/1%202" << true
                               << "";
        // The address itself is fine and the launcher was asked, so it appears as opened, but it
        // reports failure. The payment exists, so it is watched, and the toast tells the user that
        // no page came up.
        QTest::newRow("nothing opens it")
            << R"("https://pay.example/p/1")" << false << "https://pay.example/p/1" << true << notOpened;
        QTest::newRow("file") << R"("file:///etc/passwd")" << true << "" << true << notOpened;
        QTest::newRow("javascript") << "\"javascript:alert(1)\"" << true << "" << true << notOpened;
        // Two layers of escaping: the JSON text holds doubled backslashes, and the app receives
        // \\server\share\pay.html.
        QTest::newRow("unc") << R"("\\\\server\\share\\pay.html")" << true << "" << true << notOpened;
        QTest::newRow("network path") << R"("//server/share/pay.html")" << true << "" << true << notOpened;
        // By URL syntax the drive letter before the colon reads as a scheme, so a check that
        // merely asks for some scheme would let this through.
        QTest::newRow("drive") << R"("C:\\pay.html")" << true << "" << true << notOpened;
        QTest::newRow("no scheme") << R"("pay/page/1")" << true << "" << true << notOpened;
        // Not an address at all, so the request counts as failed. Although the answer carries a
        // payment id, nothing is watched, and the toast speaks of the connection instead of the
        // page.
        QTest::newRow("not text") << "5" << true << "" << false << "Нет связи с сервером";
        QTest::newRow("absent") << "null" << true << "" << false << "Нет связи с сервером";
    }
    void paymentPageAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, launcherWorks);
        QFETCH(QString, opened);
        QFETCH(bool, watched);
        QFETCH(QString, message);
        const Json me = accountAnswer({{"active", true}, {"days_left", 10}});
        const Json cfg = config(kTariffs);
        // The handler refers to locals of the test, all declared above it, and the server itself
        // is declared before the rig. Both must hold, because the app keeps polling until the rig
        // is destroyed.
        RawHttpServer raw([&](const RawHttpServer::Request &r) -> RawHttpServer::Response {
            // The query is cut off before comparing, since the status request arrives with ?id=7
            // behind its path. Addresses not listed below get a bare {"ok":true}.
            const QByteArray path = r.target.split('?').first();
            Json body = {{"ok", true}};
            if (path == "/api/app/v1/me")
                body = me;
            else if (path == "/api/app/v1/config")
                body = cfg;
            else if (path == "/api/app/v1/pay")
                body = {{"ok", true}, {"url", Json::parse(url.toStdString())}, {"payment_id", 7}};
            else if (path == "/api/app/v1/pay/status")
                body = {{"ok", true}, {"paid", false}};
            return {200, QByteArray::fromStdString(body.dump())};
        });
        Rig<SubscriptionTab> rig(OwnServer{raw.origin()});
        RecordingUrlLauncher &launcher = rig.launcher();
        // Set before the click, because the launcher is called as part of handling the pay answer.
        launcher.succeed = launcherWorks;
        AppState &state = *rig.state;
        SubscriptionTab *tab = rig.view;
        click(tab->sbpButton());
        QTRY_VERIFY(!tab->paying());
        if (opened.isEmpty()) {
            QVERIFY(launcher.opened.isEmpty());
        } else {
            QCOMPARE(launcher.opened.size(), 1);
            QCOMPARE(launcher.opened[0].toString(QUrl::FullyEncoded), opened);
        }
        // The status answers say "not paid" throughout, so a watch that was started is still
        // running at this point and the check does not depend on timing.
        QCOMPARE(state.paymentWatchRunning(), watched);
        if (watched) {
            // A running watch is not enough: a poll must really go out, and with the payment id 7
            // from the pay answer. The first one may come a period later, so this waits.
            QTRY_VERIFY(std::any_of(raw.requests.begin(), raw.requests.end(), [](const RawHttpServer::Request &r) {
                return r.target == "/api/app/v1/pay/status?id=7";
            }));
        }
        // For rows with an empty message this also proves that no toast is shown after a page has
        // opened.
        QCOMPARE(currentToast() ? currentToast()->accessibleName() : QString(), message);
    }

    // Tab goes through the tab's controls as they read, top to bottom: from
    // the link card to the first tariff, and on through the rest; also when
    // the tariff list is built anew.
    void tabFollowsReadingOrder()
    {
        // The configuration is fixed to two tariffs, so that adding a third later makes the tab
        // build its cards anew.
        Rig<SubscriptionTab> rig(QStringLiteral("demo"), std::nullopt, config(kTariffs));
        SubscriptionTab *tab = rig.view;
        // Keyboard focus goes to widgets of the active window, so the walk has to wait until this
        // one is active.
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window));
        const auto walkReadsInOrder = [&] {
            // The shown controls that take Tab, by their top, then their left.
            QList<QWidget *> expected;
            // Scroll areas are left out of the expected stops. If Tab did halt at one, the walked
            // list would differ and the comparison below would fail.
            for (QWidget *w : tab->findChildren<QWidget *>())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(rig.window) && w->isEnabled() &&
                    !qobject_cast<QAbstractScrollArea *>(w))
                    expected << w;
            std::stable_sort(expected.begin(), expected.end(), [tab](QWidget *a, QWidget *b) {
                // Controls sit at different depths in the widget tree, so their positions are
                // brought into the tab's coordinates before they are compared.
                const QPoint pa = a->mapTo(tab, QPoint(0, 0));
                const QPoint pb = b->mapTo(tab, QPoint(0, 0));
                return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
            });
            // Guards against a comparison of nearly empty lists, which would pass without having
            // tested anything.
            QVERIFY(expected.size() >= 6);
            QCOMPARE(expected[0], static_cast<QWidget *>(tab->linkCard()));
            QCOMPARE(expected[1], static_cast<QWidget *>(tab->tariffCards().first()));
            expected[0]->setFocus(Qt::TabFocusReason);
            QList<QWidget *> walked{QApplication::focusWidget()};
            for (qsizetype i = 1; i < expected.size(); ++i) {
                // The key goes to whichever widget has the focus now, as it would from a real
                // keyboard, so one wrong stop shifts the rest of the walk.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                walked << QApplication::focusWidget();
            }
            QCOMPARE(walked, expected);
        };
        walkReadsInOrder();
        // A failed check inside the lambda returns from the lambda alone, so the failure has to be
        // looked up here to stop the test.
        if (QTest::currentTestFailed())
            return;
        Json more = kTariffs;
        more.push_back({{"code", "12m"}, {"name", "12 месяцев"}, {"price", 1490}, {"days", 365}});
        dev("POST", QStringLiteral("/dev/config-body"), Json{{"body", config(more)}});
        QVERIFY(run(rig.state->loadPublic()).ok());
        QTRY_COMPARE(tab->tariffCards().size(), 3);
        // Lets the new cards be laid out first; the order is worked out from positions, which are
        // stale until then.
        QCoreApplication::processEvents();
        walkReadsInOrder();
    }

    // Enter on the SBP button makes it busy; the focus and its ring stay on
    // it, and Tab goes on to the crypto button after it.
    void sbpKeepsTheFocusWhileBusy()
    {
        Rig<SubscriptionTab> rig;
        SubscriptionTab *tab = rig.view;
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window));
        QvButton *sbp = tab->sbpButton();
        sbp->setFocus(Qt::TabFocusReason);
        QVERIFY(sbp->hasFocus());
        // Qt moves the focus away from a focused widget that gets disabled. The checks that follow
        // therefore fail if the busy state is made by disabling the button.
        QTest::keyClick(sbp, Qt::Key_Return);
        QVERIFY(tab->paying());
        QVERIFY(sbp->hasFocus());
        QVERIFY(sbp->focused());
        QTRY_VERIFY(!tab->paying());
        QVERIFY(sbp->hasFocus());
        QVERIFY(sbp->focused());
        QTest::keyClick(sbp, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tab->cryptoButton()));
    }

    // The bar's fill is its share of the track, however small: a day of a
    // year is a sliver, half the year half the track.
    void progressBarIsItsShare_data()
    {
        // Besides the half and the full bar, the rows take very small shares, where a minimum
        // width or rounded ends would show up as an error.
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("period");
        QTest::newRow("1 of 365") << 1 << 365;
        QTest::newRow("3 of 365") << 3 << 365;
        QTest::newRow("half") << 180 << 360;
        QTest::newRow("all") << 30 << 30;
    }
    void progressBarIsItsShare()
    {
        QFETCH(int, left);
        QFETCH(int, period);
        const Json me = accountAnswer({{"active", true}, {"days_left", left}, {"addon", {{"tariff_days", period}}}});
        Rig<SubscriptionTab> rig(QStringLiteral("demo"), me);
        SubscriptionTab *tab = rig.view;
        // Waits until the bar has reached its value, so that the picture below is not taken
        // halfway.
        QTRY_COMPARE(tab->barShown(), qreal(left) / period);
        auto *bar = tab->findChild<QWidget *>(QStringLiteral("progressBar"));
        QVERIFY(bar);
        const QImage image = bar->grab().toImage();
        // Counted along the middle row, where rounded corners at the top and bottom edges take the
        // least away from the length.
        const int mid = image.height() / 2;
        int filled = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, mid);
            // A column counts as filled when its pixel is clearly blue: blue above 120 and more
            // than 40 above red. A change of the bar's colours may require other limits here.
            filled += c.blue() > 120 && c.blue() > c.red() + 40 ? 1 : 0;
        }
        const qreal share = qreal(bar->width()) * left / period;
        // One and a half columns are allowed for smoothing at the edge. On a bar 500 wide, 3 of
        // 365 days is a share of 4.1, so 3 to 5 filled columns pass.
        QVERIFY2(std::abs(filled - share) <= 1.5,
                 qPrintable(QStringLiteral("%1 columns filled for a share of %2").arg(filled).arg(share)));
    }

    // The tab's column is clear: the backdrop behind the tab shows through
    // everywhere between the cards, as on every other tab.
    void subscriptionColumnShowsTheBackdrop()
    {
        Rig<SubscriptionTab> rig;
        SubscriptionTab *tab = rig.view;
        // Magenta stands out from the interface's colours, so finding it at a point means that
        // nothing opaque was painted there.
        const QColor backdrop(255, 0, 255);
        QPalette palette = rig.window->palette();
        palette.setColor(QPalette::Window, backdrop);
        rig.window->setPalette(palette);
        rig.window->setAutoFillBackground(true);
        const QImage image = rig.window->grab().toImage();
        // Left of the column and in the gap above the title.
        for (const QPoint p : {QPoint(6, 300), QPoint(tab->width() / 2, 6)}) {
            // The grabbed image is in device pixels while widget positions are logical, so the
            // point is scaled before the pixel is read.
            const QPoint at = tab->mapTo(rig.window, p) * image.devicePixelRatio();
            QCOMPARE(image.pixelColor(at), backdrop);
        }
    }

    void refusedPaymentShowsTheMessage()
    {
        Rig<SubscriptionTab> rig;
        SubscriptionTab *tab = rig.view;
        // The choice is set directly, since there is no card for it to click. The tab sends it as
        // it is, and the message expected below is the refusal.
        tab->selectTariff(QStringLiteral("6m")); // not sold
        click(tab->cryptoButton());
        QTRY_VERIFY(!tab->paying());
        QCOMPARE(rig.toastText(), QStringLiteral("Такого тарифа нет — обновите приложение"));
        QVERIFY(rig.launcher().opened.isEmpty());
        QVERIFY(!rig.state->paymentWatchRunning());
    }

    // ------------------------------------------------------------------ profile

    void profileHeader_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<std::optional<Json>>("me");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("signIn");
        QTest::newRow("telegram") << "demo" << std::optional<Json>() << "Алексей"
                                  << "А"
                                  << "Вход через Telegram @alexey_q";
        // The initials are the first characters of the first two words: "+" from "+7" and "9" from
        // "916".
        QTest::newRow("phone") << "nolink" << std::optional<Json>() << "+7 916 ***-**-12"
                               << "+9"
                               << "Вход по номеру телефона";
        // An answer without an account still gives a usable header: the name falls back to "Вы",
        // with "В" as its initial. The sign-in line falls back to Telegram with an empty title,
        // which is why the expected text ends in a space.
        QTest::newRow("no account") << "demo" << std::optional(Json{{"ok", true}, {"subscription", Json::object()}})
                                    << "Вы"
                                    << "В"
                                    << "Вход через Telegram ";
    }
    void profileHeader()
    {
        QFETCH(QString, account);
        QFETCH(std::optional<Json>, me);
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QFETCH(QString, signIn);
        Rig<ProfileTab> rig(account, me);
        QCOMPARE(rig.view->nameShown(), name);
        QCOMPARE(rig.view->avatar()->initials(), initials);
        QCOMPARE(rig.view->signInShown(), signIn);
    }

    void profileRows()
    {
        Rig<ProfileTab> rig;
        ProfileTab *tab = rig.view;
        Glass *about = tab->row(QStringLiteral("О приложении"));
        // This row only informs, so it must neither react nor carry the chevron that marks the
        // rows leading somewhere.
        QVERIFY(about && !about->tappable());
        QVERIFY(!about->findChild<QWidget *>(QStringLiteral("chevron")));
        QCOMPARE(about->findChild<TextLabel *>(QStringLiteral("sub"))->text(),
                 QStringLiteral("Quorvel ") + appVersion());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(appVersion()).hasMatch());
        for (const QString &title : {QStringLiteral("Сменить ссылку"), QStringLiteral("Условия и конфиденциальность"),
                                     QStringLiteral("Выйти")}) {
            QVERIFY2(tab->row(title)->tappable(), qPrintable(title));
            QVERIFY(tab->row(title)->findChild<QWidget *>(QStringLiteral("chevron")));
        }
        click(tab->row(QStringLiteral("Условия и конфиденциальность")));
        // The whole list is compared, so a second launch, or one from the rows checked before,
        // would fail here.
        QCOMPARE(rig.launcher().opened, QList<QUrl>{QUrl(server().origin() + QStringLiteral("/terms"))});

        // Smart routing: Space on the focused switch.
        QVERIFY(rig.state->smart());
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(tab->smartSwitch());
        QCOMPARE(node->role(), QAccessible::CheckBox);
        QVERIFY(node->state().checked);
        tab->smartSwitch()->setFocus();
        QTest::keyClick(tab->smartSwitch(), Qt::Key_Space);
        // The setting is stored asynchronously, so it is awaited; the switch and what assistive
        // technology reads must agree with it afterwards.
        QTRY_VERIFY(!rig.state->smart());
        QVERIFY(!tab->smartSwitch()->isOn());
        QVERIFY(!QAccessible::queryAccessibleInterface(tab->smartSwitch())->state().checked);

        // Comes last because it ends the sign-in on which the rest of the tab depends.
        click(tab->row(QStringLiteral("Выйти")));
        QTRY_VERIFY(!rig.state->loggedIn());
    }

    // Switched on, the smart-routing switch has a brand thumb.
    void smartSwitchThumbIsBrandWhenOn()
    {
        Rig<ProfileTab> rig;
        ToggleSwitch *toggle = rig.view->smartSwitch();
        // The thumb's position used below holds just for a switch that is on.
        QVERIFY(toggle->isOn());
        const QImage image = rig.window->grab().toImage();
        // The thumb's centre: 10 right of the switch's centre when on.
        const QPoint thumb = toggle->mapTo(rig.window, toggle->rect().center() + QPoint(10, 0));
        const QColor c = image.pixelColor(thumb * image.devicePixelRatio());
        // Each channel may differ by up to 12 from the brand colour, which leaves room for
        // blending but not for another colour.
        QVERIFY2(std::abs(c.red() - brand.red()) <= 12 && std::abs(c.green() - brand.green()) <= 12 &&
                     std::abs(c.blue() - brand.blue()) <= 12,
                 qPrintable(c.name()));
    }

    void rotation()
    {
        Rig<ProfileTab> rig;
        // Copied before anything is pressed, so that the end of the test can tell a new link from
        // the old one. The demo account has a link; the dereference relies on it.
        const QString before = *rig.state->personalLink();
        Glass *rotate = rig.view->row(QStringLiteral("Сменить ссылку"));
        // Focused first so that the test can check that closing the dialog gives the focus back to
        // the row.
        rotate->setFocus();
        // Cancelled by the button, by Escape and by a click outside: nothing is sent.
        click(rotate);
        QTRY_VERIFY(rig.dialogButton(QStringLiteral("Отмена")));
        // The dialog opens with the focus on cancel, so a stray Enter does not confirm a change of
        // the link.
        QTRY_COMPARE(QApplication::focusWidget(), rig.dialogButton(QStringLiteral("Отмена")));
        click(rig.dialogButton(QStringLiteral("Отмена")));
        QTRY_VERIFY(!rig.modal());
        QCOMPARE(QApplication::focusWidget(), rotate);
        click(rotate);
        QTRY_VERIFY(rig.modal());
        QTest::keyClick(rig.modal(), Qt::Key_Escape);
        QTRY_VERIFY(!rig.modal());
        click(rotate);
        QTRY_VERIFY(rig.modal());
        // The modal covers the window, and a point 3 pixels from its corner lies beside the panel,
        // so this counts as a click outside.
        QTest::mouseClick(rig.modal(), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!rig.modal());
        // Gives a request sent by mistake time to arrive; without the pause the count of 0 could
        // be read too early.
        spin(50ms);
        QCOMPARE(count("POST /api/app/v1/link/rotate"), 0);
        // Confirmed.
        click(rotate);
        QTRY_VERIFY(rig.dialogButton(QStringLiteral("Сменить")));
        click(rig.dialogButton(QStringLiteral("Сменить")));
        QTRY_COMPARE(rig.toastText(), QStringLiteral("Новая ссылка готова ✓"));
        QCOMPARE(count("POST /api/app/v1/link/rotate"), 1);
        QVERIFY(*rig.state->personalLink() != before);
    }

    void refusedRotationShowsTheMessage()
    {
        // This account has no personal link, so the service refuses the rotation, and its own
        // message is what the toast must show.
        Rig<ProfileTab> rig(QStringLiteral("nolink"));
        click(rig.view->row(QStringLiteral("Сменить ссылку")));
        QTRY_VERIFY(rig.dialogButton(QStringLiteral("Сменить")));
        click(rig.dialogButton(QStringLiteral("Сменить")));
        QTRY_COMPARE(rig.toastText(),
                     QStringLiteral("У вас пока нет личной ссылки — она появится после оплаты подписки"));
        QCOMPARE(count("GET /api/app/v1/me"), 1); // no refresh after a refusal
    }

    void rotationWithoutConnection_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        const QString offline = QStringLiteral("Нет связи с сервером. Ссылка не изменена");
        QTest::newRow("rotation timed out") << "rotate-silent" << offline;
        QTest::newRow("connection lost") << "rotate-cut" << offline;
        // The rotation itself succeeds and just the following read of the account hangs. The toast
        // must then say that the link was changed, unlike in the first two rows.
        QTest::newRow("account not read again") << "me-silent"
                                                << "Ссылка сменена — новая появится, когда вернётся связь";
    }
    void rotationWithoutConnection()
    {
        QFETCH(QString, fault);
        QFETCH(QString, told);
        const Json me =
            accountAnswer({{"active", true}, {"days_left", 5}, {"personal_link", "https://quorvel.app/sub/a"}});
        // Lets the account answer normally while the app signs in and turn silent once the
        // rotation has been asked for. Being captured by reference, it also tells the test that
        // the request arrived.
        bool rotated = false;
        RawHttpServer raw([&](const RawHttpServer::Request &r) -> RawHttpServer::Response {
            const QByteArray path = r.target.split('?').first();
            RawHttpServer::Response answer{200, R"({"ok":true})"};
            if (path == "/api/app/v1/me") {
                answer = {200, QByteArray::fromStdString(me.dump())};
                answer.silent = rotated && fault == QLatin1String("me-silent");
            } else if (path == "/api/app/v1/link/rotate") {
                rotated = true;
                answer.silent = fault == QLatin1String("rotate-silent");
                if (fault == QLatin1String("rotate-cut")) {
                    // The answer that gets cut contains a new link, so the test also shows that a
                    // truncated answer is not taken for a success.
                    answer.body = R"({"ok":true,"link":"https://quorvel.app/sub/b"})";
                    answer.cutAt = 5;
                }
            }
            return answer;
        });
        Rig<ProfileTab> rig(OwnServer{raw.origin()});
        // Shortened after the rig is up, so that signing in is not held to 300 ms. A request left
        // without an answer then fails quickly.
        rig.timings.t.apiTimeout = 300ms;
        click(rig.view->row(QStringLiteral("Сменить ссылку")));
        TextButton *yes = nullptr;
        // The assignment sits in the polled expression and keeps the button once it exists. The
        // extra parentheses mark it as an intended assignment.
        QTRY_VERIFY((yes = rig.dialogButton(QStringLiteral("Сменить"))));
        click(yes);
        QTRY_COMPARE(rig.toastText(), told);
        QVERIFY(rotated);
        // A request that was given up must not leave a waiter behind, so the number of pending
        // waits has to return to 0.
        QTRY_COMPARE_WITH_TIMEOUT(qv::EventWait::waiting(), 0, 3000);
    }

    void linkCard_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        QTest::newRow("secure") << "https://quorvel.app/sub/abc"
                                << "quorvel.app/sub/abc";
        QTest::newRow("plain") << "http://quorvel.app/sub/abc"
                               << "quorvel.app/sub/abc";
        QTest::newRow("no scheme") << "quorvel.app/sub/abc"
                                   << "quorvel.app/sub/abc";
        QTest::newRow("capitals") << "HTTPS://QUORVEL.APP/SUB"
                                  << "HTTPS://QUORVEL.APP/SUB";
        QTest::newRow("only at the start") << "vless://x?u=https://y"
                                           << "vless://x?u=https://y";
    }
    void linkCard()
    {
        QFETCH(QString, link);
        QFETCH(QString, shown);
        Rig<SubscriptionTab> rig(
            QStringLiteral("demo"),
            accountAnswer({{"active", true}, {"days_left", 5}, {"personal_link", link.toStdString()}}));
        LinkCard *card = rig.view->linkCard();
        QVERIFY(card->isVisibleTo(rig.view));
        QCOMPARE(card->findChild<TextLabel *>(QStringLiteral("linkText"))->text(), shown);
        click(card);
        // The card shows the link without its scheme but copies it in full, because the shortened
        // text need not work in another app.
        QCOMPARE(rig.clipboard().value, link);
        QVERIFY(card->copied());
        // The copied mark is temporary and must go by itself within four seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!card->copied(), 4000);
    }

    // ------------------------------------------------------------------ devices

    void devicesList()
    {
        // The second device has no id, so its row must be keyed by its label. The limit is 3 with
        // 2 connected, which gives "2 из 3".
        const Json me = accountAnswer(
            {{"active", true},
             {"days_left", 5},
             {"devices", 3},
             {"connected_devices", {{{"id", "d-1"}, {"label", "iPhone 15"}}, {{"label", "Samsung TV"}}}}});
        Rig<DevicesSection> rig(QStringLiteral("demo"), me);
        DevicesSection *s = rig.view;
        QCOMPARE(s->countText(), QStringLiteral("2 из 3"));
        QVERIFY(!s->showsEmptyState());
        QCOMPARE(s->rows().size(), 2);
        QCOMPARE(s->rows()[0]->key(), QStringLiteral("id:d-1"));
        QCOMPARE(s->rows()[1]->key(), QStringLiteral("label:Samsung TV"));
        QCOMPARE(s->rows()[1]->unbindButton()->label(), QStringLiteral("Отключить устройство Samsung TV"));
        // The row keyed by its label keeps its place when the list changes around it.
        DeviceRow *tv = s->rows()[1];
        // The first device is gone and so is the limit. The count then shows a dash for the limit,
        // and the remaining row must be the same widget, not a new one with the same text.
        rig.setMe(accountAnswer({{"active", true}, {"connected_devices", {{{"label", "Samsung TV"}}}}}));
        QVERIFY(rig.refresh());
        QCOMPARE(s->rows().size(), 1);
        QCOMPARE(s->rows()[0], tv);
        QCOMPARE(s->countText(), QStringLiteral("1 из —"));
        rig.setMe(accountAnswer({{"active", false}}));
        QVERIFY(rig.refresh());
        QCOMPARE(s->countText(), QStringLiteral("0 из —"));
        QVERIFY(s->showsEmptyState());
        QCOMPARE(s->rows().size(), 0);
    }

    void manyDevicesBuildOnlyTheRowsInView()
    {
        // Far more devices than fit in a window 900 high, so a list that made a widget for each of
        // them would fail the limit of 60 below.
        Json list = Json::array();
        for (int i = 0; i < 300; ++i)
            list.push_back({{"id", "d-" + std::to_string(i)}, {"label", "Телефон " + std::to_string(i)}});
        const auto withList = [](const Json &devices) {
            return accountAnswer(
                {{"active", true}, {"days_left", 5}, {"devices", 300}, {"connected_devices", devices}});
        };
        Rig<SubscriptionTab> rig(QStringLiteral("demo"), withList(list));
        DevicesSection *s = rig.view->devicesSection();
        QCOMPARE(s->countText(), QStringLiteral("300 из 300"));
        // Rows in the list's order, top to bottom, each at its own place.
        const auto number = [](const DeviceRow *row) { return row->key().mid(5).toInt(); };
        // Number and vertical position must both rise strictly from row to row, so two rows
        // stacked at one place are caught as well.
        const auto ordered = [&number](const QList<DeviceRow *> &rows) {
            for (int i = 1; i < rows.size(); ++i)
                if (number(rows[i]) <= number(rows[i - 1]) || rows[i]->y() <= rows[i - 1]->y())
                    return false;
            return true;
        };
        // Also rules out gaps: rows 10 to 14 are consecutive when there are 14 - 10 + 1 = 5 of
        // them. It takes the first and last element, so the list must not be empty.
        const auto consecutive = [&](const QList<DeviceRow *> &rows) {
            return ordered(rows) && number(rows.last()) - number(rows.first()) + 1 == rows.size();
        };
        QList<DeviceRow *> rows = s->rows();
        QVERIFY(!rows.isEmpty());
        QVERIFY2(rows.size() < 60, qPrintable(QString::number(rows.size())));
        QVERIFY(consecutive(rows));
        QCOMPARE(rows[0]->key(), QStringLiteral("id:d-0"));

        // At the end of the tab: the last rows are made and in view, the first ones gone.
        QScrollBar *bar = rig.view->column()->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // The rows are exchanged as the view scrolls, so pending events are handled before the
        // list is read again.
        QCoreApplication::processEvents();
        rows = s->rows();
        QVERIFY(rows.size() < 60);
        QVERIFY(consecutive(rows));
        QCOMPARE(rows.last()->key(), QStringLiteral("id:d-299"));
        QCOMPARE(rows.last()->label(), QStringLiteral("Телефон 299"));
        QWidget *viewport = rig.view->column()->scrollArea()->viewport();
        // Row and viewport are compared in the viewport's coordinates. The whole row has to be
        // inside, not just its upper edge.
        const QRect last(rows.last()->mapTo(viewport, QPoint(0, 0)), rows.last()->size());
        QVERIFY(viewport->rect().contains(last));
        QVERIFY(rows.last()->isVisible());
        // Tab goes through the rows in their order, top to bottom, also
        // after a scroll back up has made rows above those there were (Qt
        // puts a new widget at the end of the focus chain).
        bar->setValue(bar->value() - 1500);
        QCoreApplication::processEvents();
        {
            const QList<DeviceRow *> rows = s->rows();
            // The controls Tab reaches from the first row on, each named by
            // its row (-1 outside the rows).
            QList<int> reached;
            QWidget *w = rows.first()->unbindButton();
            // The focus chain is a ring, so besides stopping after as many controls as there are
            // rows the walk has an upper limit of steps, in case too few are found.
            for (int steps = 0; steps < 4000 && reached.size() < rows.size(); ++steps, w = w->nextInFocusChain()) {
                // Tab passes over widgets that do not take it or are not shown, so these do not
                // count as stops.
                if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(rig.window))
                    continue;
                int in = -1;
                for (const DeviceRow *row : rows)
                    if (row == w || row->isAncestorOf(w))
                        in = number(row);
                reached.append(in);
            }
            QList<int> expected;
            for (const DeviceRow *row : rows)
                expected.append(number(row));
            // One stop per row, in the rows' order. A control outside the rows would appear as -1,
            // and a row built later but left at the end of the chain would come out of order.
            QCOMPARE(reached, expected);
        }
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        rows = s->rows();

        // One device renamed, one unbound: every other row keeps its widget.
        QHash<QString, DeviceRow *> before;
        // Remembers which widget belongs to which key, to compare after the list has changed.
        for (DeviceRow *row : rows)
            before.insert(row->key(), row);
        const int lastTop = rows.last()->y();
        // The distance between the tops of two neighbouring rows, and so the distance by which a
        // row moves up when one above it goes.
        const int step = rows.last()->height() + DeviceList::kGap;
        // Renamed before the erase, because erasing element 297 moves the later ones down by one
        // index.
        list[298]["label"] = "Новое имя";
        list.erase(list.begin() + 297);
        rig.setMe(withList(list));
        QVERIFY(rig.refresh());
        QCOMPARE(s->countText(), QStringLiteral("299 из 300"));
        const QList<DeviceRow *> after = s->rows();
        // Not consecutive any more, since 297 is missing between 296 and 298; the order still has
        // to hold.
        QVERIFY(ordered(after));
        QCOMPARE(after.last()->key(), QStringLiteral("id:d-299"));
        for (DeviceRow *row : after) {
            QVERIFY(row->key() != QLatin1String("id:d-297"));
            if (row->key() == QLatin1String("id:d-298"))
                QCOMPARE(row->label(), QStringLiteral("Новое имя"));
            // Scrolling room freed by the missing row may bring in rows that were not built
            // before, so just those known from earlier are compared.
            if (before.contains(row->key()))
                QCOMPARE(row, before.value(row->key()));
        }
        // The rows below the unbound one moved up into its place.
        QCOMPARE(after.last()->y(), lastTop - step);
    }

    void unbindByButtonAndBySwipe()
    {
        Rig<DevicesSection> rig;
        DevicesSection *s = rig.view;
        QCOMPARE(s->rows().size(), 2);
        // Swipe the first row past the threshold and cancel: it slides back.
        DeviceRow *row = s->rows()[0];
        const int y = row->height() / 2;
        // The drag goes left from 60 pixels before the right edge to a quarter of the width; in a
        // row 600 wide that is from 540 to 150. The row then stays aside while the dialog asks.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() - 60, y));
        QTest::mouseMove(row, QPoint(row->width() / 4, y));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(row->width() / 4, y));
        QTRY_VERIFY(rig.dialogButton(QStringLiteral("Отмена")));
        // The first label in the dialog is its title.
        QCOMPARE(rig.modal()->findChildren<TextLabel *>()[0]->text(),
                 QStringLiteral("Отключить «\u2068iPhone 15\u2069»?")); // the label set apart
        click(rig.dialogButton(QStringLiteral("Отмена")));
        QTRY_COMPARE(row->offset(), 0.0);
        QCOMPARE(count("POST /api/app/v1/devices/unbind"), 0);
        // A short swipe asks nothing.
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() - 60, y));
        // A move of just 30 pixels stays below the threshold, so the release must not open the
        // dialog. The pause after it gives a wrong one time to appear.
        QTest::mouseMove(row, QPoint(row->width() - 90, y));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(row->width() - 90, y));
        spin(50ms);
        QVERIFY(!rig.modal());
        // The unbind button, by keyboard.
        row->unbindButton()->setFocus();
        QTest::keyClick(row->unbindButton(), Qt::Key_Return);
        QTRY_VERIFY(rig.dialogButton(QStringLiteral("Отключить")));
        click(rig.dialogButton(QStringLiteral("Отключить")));
        // The row goes once the unbinding has been answered and the list has changed, hence the
        // wait. The demo account's other device remains.
        QTRY_COMPARE(s->rows().size(), 1);
        QCOMPARE(s->rows()[0]->label(), QStringLiteral("MacBook Air"));
        QCOMPARE(count("POST /api/app/v1/devices/unbind"), 1);
    }

    void failedUnbindKeepsTheRow()
    {
        // This device exists in the replaced account answer alone. The service itself does not
        // know it and therefore refuses to unbind it.
        const Json me =
            accountAnswer({{"active", true}, {"connected_devices", {{{"id", "d-gone"}, {"label", "Старый телефон"}}}}});
        Rig<DevicesSection> rig(QStringLiteral("demo"), me);
        DeviceRow *row = rig.view->rows()[0];
        click(row->unbindButton());
        QTRY_VERIFY(rig.dialogButton(QStringLiteral("Отключить")));
        click(rig.dialogButton(QStringLiteral("Отключить")));
        QTRY_COMPARE(rig.toastText(), QStringLiteral("Устройство не найдено — обновите список"));
        QCOMPARE(rig.view->rows().size(), 1);
        // The same widget has to stay, not merely a row with the same text, and it has to return
        // to its place after the failure.
        QCOMPARE(rig.view->rows()[0], row);
        QTRY_COMPARE(row->offset(), 0.0);
    }

    void dialogsGoWithTheShellOnAForcedSignOut_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("unbind") << "unbind";
        QTest::newRow("rotation") << "rotation";
        QTest::newRow("device code") << "code";
        QTest::newRow("server picker") << "picker";
    }
    void dialogsGoWithTheShellOnAForcedSignOut()
    {
        QFETCH(QString, dialog);
        Rig<ProfileTab> rig; // a signed-in app; the whole window is made here
        // Without this the root would not show the shell, which the cast below relies on.
        QVERIFY(run(rig.state->finishOnboarding()).ok());
        QWidget window;
        AppScope::attach(&window, *rig.state);
        auto *root = new Root(&window);
        window.resize(600, 900);
        root->resize(600, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *shell = qobject_cast<Shell *>(root->currentScreen());
        QVERIFY(shell);
        // Opens a tab by its index and waits until its view exists and is visible. Null after a
        // timeout makes the caller's check fail instead of crashing.
        const auto openTab = [&](int index) -> QWidget * {
            shell->navigator()->open(Shell::tabs()[index].tab);
            const bool shown =
                QTest::qWaitFor([&] { return shell->tabView(index) && shell->tabView(index)->isVisible(); });
            return shown ? shell->tabView(index) : nullptr;
        };
        if (dialog == QLatin1String("unbind")) {
            auto *tab = qobject_cast<SubscriptionTab *>(openTab(1));
            QVERIFY(tab);
            QTRY_VERIFY(!tab->devicesSection()->rows().isEmpty());
            click(tab->devicesSection()->rows().constFirst()->unbindButton());
        } else if (dialog == QLatin1String("rotation")) {
            auto *tab = qobject_cast<ProfileTab *>(openTab(3));
            QVERIFY(tab);
            click(tab->row(QStringLiteral("Сменить ссылку")));
        } else if (dialog == QLatin1String("code")) {
            auto *tab = qobject_cast<SubscriptionTab *>(openTab(1));
            QVERIFY(tab);
            click(tab->devicesSection()->connectButton());
        } else {
            // The picker has no opener of its own in this test, so it is shown directly over the
            // home tab.
            QVERIFY(showServers(openTab(0), nullptr));
        }
        // Finds a dialog that is really in use. One that has finished can stay in the tree for a
        // moment and must not be counted.
        const auto open = [&window] {
            for (Modal *m : window.findChildren<Modal *>())
                if (m->isVisible() && !m->isFinished())
                    return m;
            return static_cast<Modal *>(nullptr);
        };
        QTRY_VERIFY(open());
        // Kept to show afterwards that closing the picker did not choose another server.
        const QString server = rig.state->server();

        // The backend has ended the sign-in: the next sync signs the app out.
        dev("POST", QStringLiteral("/dev/revoke"), Json{{"token", rig.token.toStdString()}});
        // The sync reports success even though its outcome is the sign-out; the login screen
        // appears after it.
        QVERIFY(run(rig.state->sync()).ok());
        QTRY_COMPARE(root->currentKey(), Root::kLogin);
        QVERIFY(!open());
        // A second look after a pause, for a dialog that would come back once queued work has run.
        spin(50ms);
        QVERIFY(!open());
        QCOMPARE(rig.state->server(), server);
        // Taking a dialog away must count as a cancel: neither of the two questions may be treated
        // as confirmed.
        QCOMPARE(count("POST /api/app/v1/devices/unbind"), 0);
        QCOMPARE(count("POST /api/app/v1/link/rotate"), 0);
    }

    void unbindThatTheListDoesNotShow_data()
    {
        QTest::addColumn<bool>("refreshFails");
        QTest::addColumn<QString>("told");
        // In both rows the device has been unbound, so both messages say so first. They differ in
        // why the list does not show it yet.
        QTest::newRow("still listed") << false
                                      << "Устройство отключено, но пока остаётся в списке — он обновится позже";
        QTest::newRow("refresh failed") << true << "Устройство отключено. Список обновится, когда вернётся связь";
    }
    void unbindThatTheListDoesNotShow()
    {
        QFETCH(bool, refreshFails);
        QFETCH(QString, told);
        // The backend unbinds, but its account answer still lists the
        // device, or the account cannot be read afterwards.
        const Json me = accountAnswer(
            {{"active", true}, {"devices", 3}, {"connected_devices", {{{"id", "d-1"}, {"label", "iPhone 15"}}}}});
        const Json cfg = config(kTariffs);
        // Switches the account answer from working to failing once the unbinding has been asked
        // for. Before that the app must be able to sign in and list the device.
        bool unbound = false;
        RawHttpServer raw([&](const RawHttpServer::Request &r) -> RawHttpServer::Response {
            const QByteArray path = r.target.split('?').first();
            // An answer that is neither a success nor JSON, as a proxy in front of a backend might
            // give.
            if (path == "/api/app/v1/me" && unbound && refreshFails)
                return {500, "<html>Bad gateway</html>", "text/html"};
            if (path == "/api/app/v1/me")
                return {200, QByteArray::fromStdString(me.dump())};
            if (path == "/api/app/v1/config")
                return {200, QByteArray::fromStdString(cfg.dump())};
            if (path == "/api/app/v1/devices/unbind")
                unbound = true;
            return {200, R"({"ok":true})"};
        });
        Rig<DevicesSection> rig(OwnServer{raw.origin()});
        DevicesSection *section = rig.view;
        QCOMPARE(section->rows().size(), 1);
        DeviceRow *row = section->rows()[0];

        // Swiped away and confirmed.
        const int y = row->height() / 2;
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() - 60, y));
        QTest::mouseMove(row, QPoint(row->width() / 4, y));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(row->width() / 4, y));
        TextButton *yes = nullptr;
        QTRY_VERIFY((yes = rig.dialogButton(QStringLiteral("Отключить"))));
        click(yes);
        QTRY_COMPARE(rig.toastText(), told);
        // Makes sure that the message came after a real request and not from a failure before it.
        QVERIFY(unbound);
        // The row is back in its place, not slid away over an empty slot.
        QCOMPARE(section->rows().size(), 1);
        QCOMPARE(section->rows()[0], row);
        QTRY_COMPARE(row->offset(), 0.0);
    }

    void isolatedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "iPhone 15" << QStringLiteral("\u2068iPhone 15\u2069");
        // The override inside the text is kept. The isolate marks around it, U+2068 and U+2069,
        // end its effect at the closing one.
        QTest::newRow("override") << QStringLiteral("\u202Eevil") << QStringLiteral("\u2068\u202Eevil\u2069");
        // A terminator of its own would close the isolate early.
        QTest::newRow("own isolates") << QStringLiteral("a\u2069\u202Eb\u2066c")
                                      << QStringLiteral("\u2068a\u202Ebc\u2069");
        // Empty text still gets both marks, so the result is two characters long and not empty.
        QTest::newRow("empty") << "" << QStringLiteral("\u2068\u2069");
    }
    void isolatedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Isolate characters that the text brings along are removed, U+2069 and U+2066 in the
        // third row, while the override U+202E stays. The qv:: is needed because this slot hides
        // the function of the same name.
        QCOMPARE(qv::isolatedText(text), shown);
    }

    void overrideInADeviceLabelStaysInIt()
    {
        // Begins with U+202E, which turns the direction of all that follows. Without isolation it
        // would also turn the closing quotation mark and the question mark of the dialog's title.
        const QString label = QStringLiteral("\u202EПК Алексея");
        const Json me =
            accountAnswer({{"active", true}, {"connected_devices", {{{"id", "d-1"}, {"label", label.toStdString()}}}}});
        Rig<DevicesSection> rig(QStringLiteral("demo"), me);
        DeviceRow *row = rig.view->rows()[0];
        // The row returns the label unchanged; the marks are added where the label is put into a
        // sentence.
        QCOMPARE(row->label(), label);
        click(row->unbindButton());
        QTRY_VERIFY(rig.dialogButton(QStringLiteral("Отмена")));
        const QString title = rig.modal()->findChildren<TextLabel *>()[0]->text();
        // Laid out, the closing "»?" stays at the end, after the whole label.
        QTextLayout layout(title, strongStyle.font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough for the title to stay on one line, because horizontal positions can be
        // compared only within a line.
        line.setLineWidth(10000);
        layout.endLayout();
        const int close = int(title.indexOf(QChar(0x00BB)));
        QVERIFY(close > 0);
        const qreal closeX = line.cursorToX(close);
        // Each character of the label, from its first visible one on, must be drawn no further
        // right than the closing mark. Half a pixel is allowed for rounding.
        for (int i = int(title.indexOf(QStringLiteral("ПК"))); i < close; ++i)
            QVERIFY2(line.cursorToX(i) <= closeX + 0.5, qPrintable(QString::number(i)));
        // The question mark has to follow to the right of the closing quotation mark, which shows
        // that normal direction is back.
        QVERIFY(line.cursorToX(close + 1) > closeX);
        click(rig.dialogButton(QStringLiteral("Отмена")));
        QTRY_VERIFY(!rig.modal());
    }

    void connectDevice_data()
    {
        // The text is typed in the rows that expect no approval. The third leaves it empty,
        // because the real code is not known until the test runs.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressConnect");
        QTest::addColumn<int>("approvals");
        QTest::newRow("five digits and Подключить") << "12345" << true << 0;
        // Six digits are given but just five are typed, since the sixth would send the code before
        // cancel could be pressed.
        QTest::newRow("cancelled") << "123456" << false << 0;
        QTest::newRow("six digits") << "" << false << 1;
    }
    void connectDevice()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pressConnect);
        QFETCH(int, approvals);
        Rig<DevicesSection> rig;
        // A television shows its code.
        const auto [status, body] =
            server().request("POST", "/api/app/v1/auth/telegram/start", "{}", {{"X-Install-Id", "tv-install"}});
        // The code is requested under another install id than the app's own, so the approval is
        // for a different device. It must have six digits, because the sixth triggers the sending.
        const QString code = QString::fromStdString(Json::parse(body.toStdString())["code"].get<std::string>());
        QCOMPARE(code.size(), 6);
        QvButton *open = nullptr;
        for (QvButton *b : rig.view->findChildren<QvButton *>())
            if (b->text() == QStringLiteral("Подключить устройство"))
                open = b;
        QVERIFY(open);
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Return);
        QTRY_VERIFY(rig.modal());
        auto *input = rig.modal()->findChild<QLineEdit *>(QStringLiteral("deviceCode"));
        // The dialog puts the focus into the code field by itself, so typing can begin at once.
        QTRY_COMPARE(QApplication::focusWidget(), input);
        // The expected count also chooses the path: 1 types the real code, 0 leaves the dialog by
        // a button with five digits in the field.
        if (approvals == 1) {
            QTest::keyClicks(input, code);
            QTRY_VERIFY(!rig.modal()); // closed by itself on the sixth digit
            QTRY_COMPARE(rig.toastText(), QStringLiteral("Устройство подключено ✓"));
        } else {
            QTest::keyClicks(input, typed.left(5));
            click(rig.dialogButton(pressConnect ? QStringLiteral("Подключить") : QStringLiteral("Отмена")));
            QTRY_VERIFY(!rig.modal());
            // An approval sent by mistake would need a moment to arrive; the count below is read
            // after that.
            spin(50ms);
        }
        QCOMPARE(count("POST /api/app/v1/auth/tv/approve"), approvals);
    }
};

// Runs the slots with a QApplication, which widgets need. The generated file is included after it
// because a class with Q_OBJECT defined in a source file needs its meta-object code in that same
// file.
QTEST_MAIN(TestAccount)
#include "test_account.moc"
