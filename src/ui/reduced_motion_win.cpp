#include "ui/reduced_motion.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>

namespace qv {

bool systemAsksReducedMotion()
{
    // "Show animations in Windows" (Settings → Accessibility → Visual effects).
    BOOL animations = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
        return false;
    return animations == FALSE;
}

namespace {

// Windows announces a changed system parameter to every top-level window
// with WM_SETTINGCHANGE, the parameter's SPI_SET… code in wParam.
class SettingWatcher : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_SETTINGCHANGE && msg->wParam == SPI_SETCLIENTAREAANIMATION)
            ReducedMotion::instance().refresh();
        return false;
    }
};

} // namespace

void ReducedMotion::followPlatform()
{
    if (_following || !QCoreApplication::instance())
        return;
    _following = true;
    static SettingWatcher watcher;
    QCoreApplication::instance()->installNativeEventFilter(&watcher);
}

} // namespace qv
