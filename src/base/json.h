#pragma once

#include <QString>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

// Backend JSON keeps its key order: the sync compares answers by their text.
using Json = nlohmann::ordered_json;

// Text that is not JSON.
class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The deepest nesting of arrays and objects that parseJson accepts. Copying,
// comparing and writing a Json value with the library's own operations
// recurses once per level; capped here, that stays far inside the smallest
// stack the app runs on (1 MB on Windows' main thread).
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses JSON text like Json::parse, but without copying values while it
// builds objects: Json::parse copies an object's members deeply each time the
// object grows, which recurses with the nesting depth. Text nested deeper
// than kMaxJsonDepth is refused. Throws JsonParseError.
Json parseJson(std::string_view text);

// Compact JSON text, byte for byte what Json::dump() writes, but without
// recursion, so any nesting depth that the parser accepts can be written.
std::string compactJson(const Json &value);

// Readers of backend values. A key that is absent or null reads as absent,
// and so does a value of another type than asked for.
const Json *field(const Json &object, const char *key);
std::optional<QString> textField(const Json &object, const char *key);
std::optional<bool> boolField(const Json &object, const char *key);
// Whole quantities: any number, truncated towards zero.
std::optional<qint64> intField(const Json &object, const char *key);
// The value as a string-keyed map: an empty object unless it is one. The
// result refers into `object` (or to a shared empty value) and is not a copy.
const Json &objectField(const Json &object, const char *key);
// The value as a list: an empty list unless it is one; not a copy either.
const Json &listField(const Json &object, const char *key);

QString toQString(const std::string &utf8);
std::string toStd(const QString &text);

} // namespace qv
