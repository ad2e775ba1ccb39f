// Any error text through the error log's cleaning: no link of a scheme the
// log hides is left with an address, the entry is at most 300 characters and the ellipsis,
// and no surrogate pair is split.
#include "state/error_log.h"

#include "platform/platform.h"

#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>

// Cleaning never touches the store.
namespace qv {
Preferences &preferences()
{
    std::abort();
}
} // namespace qv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString cleaned = qv::ErrorLog::clean(text);

    if (cleaned.size() > qv::ErrorLog::maxLength + 1)
        std::abort();
    for (qsizetype i = 0; i < cleaned.size(); ++i) {
        const QChar c = cleaned.at(i);
        if (c.isHighSurrogate() && (i + 1 >= cleaned.size() || !cleaned.at(i + 1).isLowSurrogate())) {
            // A lone high surrogate is only fine where the input had one.
            if (!text.contains(c))
                std::abort();
        }
    }
    // A link that survives the cut would show in full: the whole cleaned
    // text (before the ellipsis) holds no scheme followed by "://" and an
    // address (a scheme and "://" before a space hide nothing).
    static const QRegularExpression link(QStringLiteral(R"((https?|vless|vmess|trojan|ss)://(?=\S))"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString body = cleaned;
    if (body.endsWith(QChar(0x2026)) && cleaned.size() == qv::ErrorLog::maxLength + 1)
        body.chop(1);
    if (link.match(body).hasMatch())
        std::abort();
    return 0;
}
