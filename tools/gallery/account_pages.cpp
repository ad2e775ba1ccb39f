// The subscription and profile tabs in their states and the account
// dialogs, at the three window sizes, against the stand-in service.

#include "base/async.h"
#include "base/environment.h"
#include "state/app_state.h"
#include "state/token_store.h"
#include "support/doubles.h"
#include "support/fake_engine.h"
#include "support/test_support.h"
#include "ui/root.h"
#include "ui/screens/account/account.h"
#include "ui/screens/account/devices_section.h"
#include "ui/screens/account/link_card.h"
#include "ui/screens/account/profile_tab.h"
#include "ui/screens/account/subscription_tab.h"
#include "ui/widgets/button.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/icon_button.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "gallery_support.h"

using namespace qv;
using qvgallery::pumpFor;

namespace {

struct AccountPage {
    const char *name;
    const char *account;      // the stand-in's account
    std::function<Json()> me; // replaces the account answer (null: the real one)
    // Must agree with setUp, whose callbacks cast the tab to ProfileTab or SubscriptionTab without
    // a check.
    bool profile = false;     // the profile tab instead of the subscription tab
    // Runs once the window has been shown and given time to lay out; null leaves the tab as built.
    std::function<void(QWidget &window, QWidget &tab)> setUp;
};

// Builds a full GET /me body around the given subscription. The fields of extra land at the top
// level beside it, and one with the same name as a field here replaces it.
Json answer(const Json &sub, const Json &extra = Json::object())
{
    Json me = {
        {"ok", true},
        {"account", {{"name", "Алексей"}, {"title", "@alexey_q"}, {"kind", "telegram"}, {"telegram_id", 100231877}}},
        {"subscription", sub}};
    for (const auto &[k, v] : extra.items())
        me[k] = v;
    return me;
}

void scrollToEnd(QWidget &tab)
{
    // The scroll range is known only after layout, so this belongs in setUp, not before the window
    // is shown. A tab without a scroll area is left alone.
    if (auto *area = tab.findChild<QScrollArea *>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

} // namespace

void saveAccountPages(const QString &out)
{
    qvtest::DevServer server;
    if (!server.start()) {
        std::printf("account pages: the stand-in service did not start\n");
        return;
    }
    const AccountPage pages[] = {
        {"sub-active", "demo", nullptr, false, nullptr},
        {"sub-active-end", "demo", nullptr, false, [](QWidget &, QWidget &tab) { scrollToEnd(tab); }},
        {"sub-urgent", "demo",
         [] {
             return answer({{"active", true},
                            {"days_left", 3},
                            {"tariff", "Пробный период"},
                            {"devices", 2},
                            {"personal_link", "https://quorvel.app/sub/7f3a9c1e5b2d8a4f6c0e9b3d"},
                            {"connected_devices", Json::array()}},
                           {{"first_month_price", 99}, {"trial_days", 3}});
         },
         false,
         [](QWidget &, QWidget &tab) {
             // The cast holds because this page leaves profile false.
             auto &t = static_cast<SubscriptionTab &>(tab);
             t.setDevices(4);
         }},
        {"sub-inactive", "nosub", nullptr, false, nullptr},
        {"sub-no-devices", "nosub", nullptr, false, [](QWidget &, QWidget &tab) { scrollToEnd(tab); }},
        {"sub-paying-copied", "demo", nullptr, false,
         [](QWidget &, QWidget &tab) {
             auto &t = static_cast<SubscriptionTab &>(tab);
             // Copied link, busy payment button and focused slider do not exclude one another, so
             // one picture covers all three.
             t.linkCard()->_copy();
             t.sbpButton()->setBusy(true);
             t.slider()->setFocus(Qt::TabFocusReason);
         }},
        {"profile", "demo", nullptr, true, nullptr},
        {"profile-phone", "nolink", nullptr, true,
         [](QWidget &, QWidget &tab) {
             if (auto *s = tab.findChild<ToggleSwitch *>())
                 s->setFocus(Qt::TabFocusReason);
         }},
        {"dialog-rotate", "demo", nullptr, true,
         [](QWidget &, QWidget &tab) {
             static_cast<ProfileTab &>(tab).row(QStringLiteral("Сменить ссылку"))->activate();
         }},
        {"dialog-unbind", "demo", nullptr, false,
         [](QWidget &, QWidget &tab) {
             auto &t = static_cast<SubscriptionTab &>(tab);
             scrollToEnd(tab);
             // Takes the second device row, so the demo account needs at least two connected
             // devices.
             t.devicesSection()->rows()[1]->unbindButton()->activate();
         }},
        {"dialog-connect", "demo", nullptr, false,
         [](QWidget &window, QWidget &tab) {
             scrollToEnd(tab);
             auto *section = static_cast<SubscriptionTab &>(tab).devicesSection();
             section->connectButton()->activate();
             // Gives the dialog time to appear before its input is looked up, in the window rather
             // than the tab. Three digits of a six-digit code show the field half filled.
             pumpFor(100);
             if (auto *input = window.findChild<QLineEdit *>(QStringLiteral("deviceCode")))
                 input->setText(QStringLiteral("482"));
         }},
        {"dialog-connect-nearby", "demo", nullptr, false,
         [](QWidget &window, QWidget &) { showConnectDevice(&window, {QStringLiteral("482913")}); }},
    };
    // The label becomes part of the file name, as in account-sub-active-600x900.png.
    for (const auto &[label, w, h] :
         {std::tuple{"600x900", 600, 900}, std::tuple{"1280x800", 1280, 800}, std::tuple{"1920x1080", 1920, 1080},
          std::tuple{"1280x720", 1280, 720}, std::tuple{"360x480", 360, 480}}) {
        for (const AccountPage &page : pages) {
            // Has to come before the session is opened: a reset drops tokens too, along with any
            // replaced /me answer from the previous page.
            server.request("POST", QStringLiteral("/dev/reset"));
            // Declared before AppState, so it is destroyed after it. Each page gets new storage
            // objects, and nothing written for one page is there for the next.
            EnvironmentOverride env;
            env->services.preferences = std::make_shared<MemoryPreferences>();
            env->services.secureStorage = std::make_shared<MemorySecureStorage>();
            env->services.urlLauncher = std::make_shared<RecordingUrlLauncher>();
            env->services.clipboard = std::make_shared<MemoryClipboard>();
            env->services.deviceChannel = std::make_shared<FakeDeviceChannel>(FakeDeviceChannel::Answer::False);
            env->backendOrigin = server.origin();
            // A page is on show for a little over two seconds, so an hour's period keeps the
            // periodic sync out of the pictures.
            env->timings.syncPeriod = std::chrono::hours(1);
            const Json session =
                Json::parse(server
                                .request("POST", QStringLiteral("/dev/session"),
                                         QByteArray::fromStdString(Json{{"account", page.account}}.dump()))
                                .second.toStdString());
            const std::string token = session["token"].get<std::string>();
            // The replacement is tied to a token, so it needs the session first, and it must be in
            // place before state.init() runs. The body is dumped on its own because the server
            // takes it as text inside the outer JSON.
            if (page.me)
                server.request("POST", QStringLiteral("/dev/me-body"),
                               QByteArray::fromStdString(Json{{"token", token}, {"body", page.me().dump()}}.dump()));
            bool stored = false;
            // The token and the flag's address are passed as parameters, which are copied into the
            // coroutine's frame, so they outlive the temporary lambda. The loop below keeps the
            // flag itself alive until it is set.
            spawn([](QString t, bool *done) -> QCoro::Task<> {
                co_await TokenStore::write(t);
                *done = true;
            }(QString::fromStdString(token), &stored));
            while (!stored)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            AppState state(std::make_unique<qvtest::FakeEngine>());
            spawn(state.init());
            // Both must have arrived before the tab is built, or it would start without its data.
            while (!state.ready() || !state.publicConfig())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

            auto *window = new QWidget;
            window->setAutoFillBackground(true);
            AppScope::attach(window, state);
            window->resize(w, h);
            auto *l = new QVBoxLayout(window);
            l->setContentsMargins(0, 0, 0, 0);
            QWidget *tab = page.profile ? static_cast<QWidget *>(new ProfileTab(window))
                                        : static_cast<QWidget *>(new SubscriptionTab(window));
            l->addWidget(tab);
            window->show();
            pumpFor(1500, true);
            if (page.setUp)
                page.setUp(*window, *tab);
            // A second wait lets the changes and dialogs from setUp settle before the grab.
            pumpFor(700, true);
            const QString path = QDir(out).filePath(
                QStringLiteral("account-%1-%2.png").arg(QLatin1String(page.name), QLatin1String(label)));
            window->grab().save(path);
            std::printf("%s\n", qPrintable(path));
            // The window is attached to state, which is destroyed at the end of this round, so it
            // has to go first.
            delete window;
            pumpFor(20);
        }
    }
}
