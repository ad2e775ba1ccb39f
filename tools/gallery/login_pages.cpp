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
#include "ui/screens/login.h"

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

struct LoginPage {
    const char *name;
    std::function<void(AppState &, LoginScreen &)> setUp;
};

} // namespace

void saveLoginPages(const QString &out)
{
    EnvironmentOverride env;
    env->services.preferences = std::make_shared<MemoryPreferences>();
    env->services.secureStorage = std::make_shared<MemorySecureStorage>();
    env->services.urlLauncher = std::make_shared<RecordingUrlLauncher>();
    env->services.clipboard = std::make_shared<MemoryClipboard>();
    env->backendOrigin = QStringLiteral("http://127.0.0.1:1"); // nothing answers
    const QString approve = QStringLiteral("https://quorvel.app/tv?code=482913");
    const LoginPage pages[] = {
        {"choose", [](AppState &, LoginScreen &) {}},
        {"choose-more",
         [](AppState &state, LoginScreen &s) {
             // The backend refused the token: the forced sign-out leaves its notice.
             state.api().token = QStringLiteral("gallery");
             state.api().onUnauthorized();
             s._moreOpen = true;
             s._error = LoginScreen::kNoConnection;
         }},
        {"telegram-wait",
         [](AppState &, LoginScreen &s) {
             s._telegramUrl = QStringLiteral("tg://resolve?domain=quorvel_bot");
             s._setMode(_Mode::telegramWait);
         }},
        {"telegram-wait-failed",
         [](AppState &, LoginScreen &s) {
             s._error = LoginScreen::kTelegramFailed;
             s._setMode(_Mode::telegramWait);
         }},
        {"phone",
         [](AppState &, LoginScreen &s) {
             s._phoneInput->setText(QStringLiteral("+7 912 345-67-89"));
             s._setMode(_Mode::phone);
         }},
        {"phone-empty", [](AppState &, LoginScreen &s) { s._setMode(_Mode::phone); }},
        {"code",
         [](AppState &, LoginScreen &s) {
             s._codeNote = QStringLiteral("Код пришёл в Telegram от «Verification Codes»");
             s._setMode(_Mode::code);
             s._codeInput->setText(QStringLiteral("482"));
         }},
        {"code-rejected",
         [](AppState &, LoginScreen &s) {
             s._codeNote = QStringLiteral("Код отправили по SMS");
             s._error = QStringLiteral("Неверный код — попробуйте ещё раз");
             s._setMode(_Mode::code);
         }},
        {"tv",
         [approve](AppState &, LoginScreen &s) {
             s._deviceCode = QStringLiteral("482913");
             s._approveUrl = approve;
             s._setMode(_Mode::tv);
         }},
        {"link", [](AppState &, LoginScreen &s) { s._setMode(_Mode::link); }},
        {"link-error",
         [](AppState &, LoginScreen &s) {
             s._linkInput->setText(QStringLiteral("https://quorvel.app/sub/3f9a1c7e"));
             s._error = LoginScreen::kNoLink;
             s._setMode(_Mode::link);
         }},
    };
    for (const auto &[label, w, h] :
         {std::tuple{"600x900", 600, 900}, std::tuple{"1280x800", 1280, 800}, std::tuple{"1920x1080", 1920, 1080}}) {
        for (const LoginPage &page : pages) {
            AppState state(std::make_unique<qvtest::FakeEngine>());
            spawn(state.init());
            while (!state.ready())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            auto *screen = new LoginScreen(state);
            screen->resize(w, h);
            screen->show();
            pumpFor(100);
            page.setUp(state, *screen);
            pumpFor(900);
            const QString path = QDir(out).filePath(
                QStringLiteral("login-%1-%2.png").arg(QLatin1String(page.name), QLatin1String(label)));
            screen->grab().save(path);
            std::printf("%s\n", qPrintable(path));
            delete screen;
            pumpFor(20);
        }
    }
}
