#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace qv {

// Backend JSON keeps its key order: the sync compares answers by their text.
using Json = nlohmann::ordered_json;

// Readers of backend values. A key that is absent or null reads as absent,
// and so does a value of another type than asked for.
const Json *field(const Json &object, const char *key);
std::optional<QString> textField(const Json &object, const char *key);
std::optional<bool> boolField(const Json &object, const char *key);
// Whole quantities: any number, truncated towards zero.
std::optional<qint64> intField(const Json &object, const char *key);
// The value as a string-keyed map: an empty object unless it is one.
Json objectField(const Json &object, const char *key);
// The value as a list: an empty list unless it is one.
Json listField(const Json &object, const char *key);

QString toQString(const std::string &utf8);
std::string toStd(const QString &text);

} // namespace qv
