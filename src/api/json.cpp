/*
 * Typed readers over a JSON object: each looks its key up through field and checks the value's
 * type before reading it, so a mismatch gives an empty result instead of an nlohmann exception.
 * Scalars come back as optionals, containers as copies.
 */
#include "api/json.h"

#include <cmath>
#include <limits>

namespace qv {

const Json *field(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into `object`, so it must not outlive it or a change to it.
    return &*it;
}

std::optional<QString> textField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_ref<const std::string &>());
}

std::optional<bool> boolField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> intField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    // Unsigned values above the qint64 maximum are capped, since a plain cast would turn
    // 9223372036854775808 negative.
    if (v->is_number_integer())
        return v->is_number_unsigned() ? static_cast<qint64>(std::min<std::uint64_t>(
                                             v->get<std::uint64_t>(), std::numeric_limits<qint64>::max()))
                                       : v->get<qint64>();
    const double d = std::trunc(v->get<double>());
    if (!std::isfinite(d))
        return std::nullopt;
    // Casting an out-of-range double is undefined, so the bounds sit just inside 2^63 (about
    // 9.223e18): 9.21e18 already reads as the maximum, while -2.7 passes and gives -2.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

Json objectField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    return v && v->is_object() ? *v : Json::object();
}

Json listField(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    return v && v->is_array() ? *v : Json::array();
}

QString toQString(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace qv
