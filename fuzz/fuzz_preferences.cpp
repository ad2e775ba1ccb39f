// Any bytes as the preferences file: reading any key never fails and gives
// a value of the asked type or nothing, and a write after it sticks.
#include "platform/preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    qv::SettingsPreferences prefs(path);
    for (const char *key : {"install_id", "onboarded", "server", "smart", "hint_seen", "error_log", "qv_token"}) {
        const QString k = QString::fromLatin1(key);
        (void)prefs.text(k);
        (void)prefs.boolean(k);
        (void)prefs.textList(k);
        (void)prefs.contains(k);
    }
    prefs.setText(QStringLiteral("server"), QStringLiteral("de"));
    if (prefs.text(QStringLiteral("server")) != QStringLiteral("de"))
        std::abort();
    prefs.setTextList(QStringLiteral("error_log"), {QStringLiteral("a"), QStringLiteral("б")});
    if (prefs.textList(QStringLiteral("error_log")) != QStringList({QStringLiteral("a"), QStringLiteral("б")}))
        std::abort();
    return 0;
}
