/*
 * Changes the platform variable in this process's environment, and only when the computed value
 * differs.
 */
#include "app/text_rendering.h"

#include <QtGlobal>

namespace qv {

void useDirectWriteText()
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    const QByteArray platform = platformWithDirectWriteText(chosen);
    if (platform != chosen)
        qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace qv
