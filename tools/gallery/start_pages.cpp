// The start screens for the gallery: the splash, the onboarding page at the
// window sizes that change its layout, the sign-in screen's orbiting emblem,
// and the holding views of the screens still to come.

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "state/app_state.h"
#include "support/doubles.h"
#include "support/fake_engine.h"
#include "ui/root.h"
#include "ui/screens/orbit_hero.h"
#include "ui/screens/start.h"
#include "ui/theme.h"
#include "ui/widgets/aurora.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "gallery_support.h"

using namespace qv;
using qvgallery::pumpFor;
using qvgallery::saveImage;

namespace {

const QSize kScreens[] = {{600, 900}, {1280, 800}, {1920, 1080}};

QString sizeName(QSize s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

} // namespace

void saveStartPages(const QString &out)
{
    EnvironmentOverride env;
    env->services.preferences = std::make_shared<MemoryPreferences>();
    env->services.secureStorage = std::make_shared<MemorySecureStorage>();
    env->backendOrigin = QStringLiteral("http://127.0.0.1:1"); // nothing answers: the lists stay empty
    AppState state(std::make_unique<qvtest::FakeEngine>());
    AppScope scope(state);

    for (QSize size : kScreens) {
        SplashScreen splash;
        splash.resize(size);
        splash.show();
        pumpFor(250, true);
        saveImage((splash).grab().toImage(), out, QStringLiteral("start-splash-entering-%1").arg(sizeName(size)));
        pumpFor(900, true);
        saveImage((splash).grab().toImage(), out, QStringLiteral("start-splash-%1").arg(sizeName(size)));
    }

    const QSize onboarding[] = {{600, 900}, {1280, 800}, {1920, 1080}, {1280, 700},
                                {600, 640}, {420, 560},  {1280, 720},  {360, 480}};
    for (QSize size : onboarding) {
        OnboardingScreen onb(state);
        onb.resize(size);
        onb.show();
        pumpFor(900, true);
        saveImage((onb).grab().toImage(), out, QStringLiteral("start-onboarding-%1").arg(sizeName(size)));
    }

    {
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->addWidget(new OrbitHero, 0, Qt::AlignCenter);
        AuroraBackground aurora(0, brand, content);
        aurora.resize(600, 420);
        aurora.show();
        for (int shot = 0; shot < 3; ++shot) {
            pumpFor(shot == 0 ? 300 : 1500, true);
            saveImage((aurora).grab().toImage(), out, QStringLiteral("start-orbit-hero-%1").arg(shot));
        }
    }

    // A switch half-way: splash going, onboarding coming as start-up ends.
    {
        Root root;
        root.resize(1280, 800);
        root.show();
        pumpFor(600, true);
        spawn(state.init());
        while (!state.ready())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        root.holdSwitch(0.1); // the curve is half-way after a tenth of its time
        pumpFor(50, true);
        std::printf("switch: %s %d %.2f\n", qPrintable(root.currentKey()), root.switching(), root.switchValue());
        saveImage((root).grab().toImage(), out, QStringLiteral("start-switch-midway"));
    }

    // The screens that other parts of the app provide, as they stand in.
    spawn(state.finishOnboarding());
    for (QSize size : {QSize(600, 900), QSize(1280, 800)}) {
        Root root;
        root.resize(size);
        root.show();
        pumpFor(900, true);
        saveImage((root).grab().toImage(), out, QStringLiteral("start-holding-login-%1").arg(sizeName(size)));
    }
}
