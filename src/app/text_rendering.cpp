#include "app/text_rendering.h"

namespace qv {

QByteArray platformWithDirectWriteText(const QByteArray &chosen)
{
    if (chosen.isEmpty())
        return QByteArrayLiteral("windows:fontengine=directwrite");
    // "windows" or "windows:option:option…"; a list of platforms to try
    // ("a;b") is the user's own choice.
    if (chosen != "windows" && !chosen.startsWith("windows:"))
        return chosen;
    if (chosen.contains("fontengine="))
        return chosen;
    return chosen + QByteArrayLiteral(":fontengine=directwrite");
}

} // namespace qv
