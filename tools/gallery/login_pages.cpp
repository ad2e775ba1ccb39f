// The sign-in screen in each of its modes, at the three window sizes, for the
// gallery.

#include "base/async.h"
#include "base/environment.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "state/app_state.h"
#include "support/doubles.h"
#include "support/fake_engine.h"
#include "ui/screens/login/login_screen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>
#include <functional>

#include "gallery_support.h"

using namespace qv;
using qvgallery::pumpFor;
using qvgallery::saveImage;

namespace {

// The name goes into the image's file name. setUp runs on a screen that is already shown and a
// state that is already ready, so it can change either one, or leave both alone as "choose" does.
struct LoginPage {
    const char *name;
    std::function<void(AppState &, LoginScreen &)> setUp;
};

} // namespace

// Draws each of the twelve pages at six sizes, 72 images in all. The state and the screen are
// built anew for each image, so a page starts from a fresh flow; the storage doubles in env are
// made once and shared by the whole run.
void saveLoginPages(const QString &out)
{
    // Filled in before the first AppState is built. As a local of the function it also outlives
    // each state and screen made in the loops.
    EnvironmentOverride env;
    env->services.preferences = std::make_shared<MemoryPreferences>();
    env->services.secureStorage = std::make_shared<MemorySecureStorage>();
    env->services.urlLauncher = std::make_shared<RecordingUrlLauncher>();
    env->services.clipboard = std::make_shared<MemoryClipboard>();
    env->backendOrigin = QStringLiteral("http://127.0.0.1:1"); // nothing answers
    const QString approve = QStringLiteral("https://quorvel.app/tv?code=482913");
    using Preview = SignInFlow::Preview;
    // Puts a whole Preview on the screen's flow at once. The pages set just the fields they are
    // about and leave the rest at their defaults, so a changed default in Preview shows up in many
    // images. The table's functions capture this by copy.
    const auto show = [](LoginScreen &s, Preview p) { s.flow().preview(p); };
    const auto inMode = [](LoginMode mode) {
        Preview p;
        p.mode = mode;
        return p;
    };
    const LoginPage pages[] = {
        {"choose", [](AppState &, LoginScreen &) {}},
        {"choose-more",
         [show](AppState &state, LoginScreen &s) {
             // The backend refused the token: the forced sign-out leaves its notice.
             state.api().token = QStringLiteral("gallery");
             // Called by hand, since no request is made here. The preview follows it, so the open
             // list and the error are put on the flow after this call has returned.
             state.api().onUnauthorized();
             Preview p;
             p.moreOpen = true;
             p.error = SignInFlow::kNoConnection;
             show(s, p);
         }},
        {"telegram-wait",
         [show](AppState &, LoginScreen &s) {
             Preview p;
             p.mode = LoginMode::telegramWait;
             p.telegramUrl = QStringLiteral("tg://resolve?domain=quorvel_bot");
             show(s, p);
         }},
        {"telegram-wait-failed",
         [show](AppState &, LoginScreen &s) {
             Preview p;
             p.mode = LoginMode::telegramWait;
             p.error = SignInFlow::kTelegramFailed;
             show(s, p);
         }},
        {"phone",
         [show](AppState &, LoginScreen &s) {
             Preview p;
             p.mode = LoginMode::phone;
             p.phone = QStringLiteral("+7 912 345-67-89");
             show(s, p);
         }},
        {"phone-empty", [show, inMode](AppState &, LoginScreen &s) { show(s, inMode(LoginMode::phone)); }},
        {"code",
         [show](AppState &, LoginScreen &s) {
             Preview p;
             p.mode = LoginMode::code;
             p.codeNote = QStringLiteral("Код пришёл в Telegram от «Verification Codes»");
             p.code = QStringLiteral("482");
             show(s, p);
         }},
        {"code-rejected",
         [show](AppState &, LoginScreen &s) {
             Preview p;
             p.mode = LoginMode::code;
             p.codeNote = QStringLiteral("Код отправили по SMS");
             p.error = QStringLiteral("Неверный код — попробуйте ещё раз");
             show(s, p);
         }},
        {"tv",
         [show, approve](AppState &, LoginScreen &s) {
             Preview p;
             p.mode = LoginMode::tv;
             // The same digits as the code in approve. They are separate literals, so change them
             // together, or the page will show one code and link to another.
             p.deviceCode = QStringLiteral("482913");
             p.approveUrl = approve;
             show(s, p);
         }},
        {"tv-expired",
         [show, approve](AppState &, LoginScreen &s) {
             Preview p;
             p.mode = LoginMode::tv;
             p.deviceCode = QStringLiteral("482913");
             p.approveUrl = approve;
             p.error = QStringLiteral("Время на вход истекло — начните вход заново");
             show(s, p);
         }},
        {"link", [show, inMode](AppState &, LoginScreen &s) { show(s, inMode(LoginMode::link)); }},
        {"link-error",
         [show](AppState &, LoginScreen &s) {
             Preview p;
             p.mode = LoginMode::link;
             p.link = QStringLiteral("https://quorvel.app/sub/3f9a1c7e");
             p.error = SignInFlow::kNoLink;
             show(s, p);
         }},
    };
    // The label is used for the file name alone, while w and h size the window. Nothing ties them
    // together, so a changed size needs its label changed by hand.
    for (const auto &[label, w, h] :
         {std::tuple{"600x900", 600, 900}, std::tuple{"1120x760", 1120, 760}, std::tuple{"1280x800", 1280, 800},
          std::tuple{"1920x1080", 1920, 1080}, std::tuple{"1280x720", 1280, 720}, std::tuple{"360x480", 360, 480}}) {
        for (const LoginPage &page : pages) {
            AppState state(std::make_unique<qvtest::FakeEngine>());
            // init() runs on the event loop, so the loop below has to turn it until the state is
            // ready. There is no time limit: init() must reach ready even though the backend never
            // answers, or the gallery stops here.
            spawn(state.init());
            while (!state.ready())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Has no parent, so the delete below is what ends it. That must come before the end of
            // this pass, when the state it was built on goes away.
            auto *screen = new LoginScreen(state);
            screen->resize(w, h);
            screen->show();
            // The screen is laid out and painted in its first mode before setUp changes it, so the
            // page is reached as a change on a live screen.
            pumpFor(100);
            page.setUp(state, *screen);
            // Time for the change to the new mode to play out before the grab. A shorter wait
            // could catch a page half-way through it.
            pumpFor(900);
            // For example, "tv-expired" at "360x480" becomes login-tv-expired-360x480.png. Page
            // names must differ, or a later page overwrites an earlier one.
            const QString path = QDir(out).filePath(
                QStringLiteral("login-%1-%2.png").arg(QLatin1String(page.name), QLatin1String(label)));
            screen->grab().save(path);
            std::printf("%s\n", qPrintable(path));
            delete screen;
            // Events still queued after the delete are handled here, while the state still exists.
            pumpFor(20);
        }
    }
}
