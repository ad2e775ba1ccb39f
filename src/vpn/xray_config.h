#pragma once

#include "base/json.h"

#include "vpn/adapter.h"

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class QRegularExpression;

namespace qv {

// The server configuration has no profile for the chosen country.
class CountryUnavailable : public std::exception {
public:
    const char *what() const noexcept override;
    static QString text();
};

// The server configuration is not what the builder can use (not JSON, no
// profiles, a value of the wrong type).
class XrayConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns the personal link's answer into the local core configuration with the
// TUN inbound: compact JSON text. `country` none means automatic selection.
QString buildXrayConfig(const QString &serverConfig, const QString &geoDir, const std::optional<QString> &country,
                        bool smart);

// The same on UTF-8 text in and out (no conversion of the whole answer).
std::string buildXrayConfig(std::string_view serverConfig, std::string_view geoDir,
                            const std::optional<QString> &country, bool smart);

// The same on the decoded answer, which it consumes; returns the document
// that the text forms encode.
Json buildXrayDocument(Json serverConfig, std::string_view geoDir, const std::optional<QString> &country, bool smart);

namespace detail {

// Comparison key of a country text: its Unicode letters and numbers only,
// lower-cased.
QString _plain(const QString &text);

// Whether a routing rule is one of the service's rules that send Russian
// destinations directly. Throws XrayConfigError when a "domain" or "ip" list
// it has to read is not a list.
bool _isRussianRule(const Json &rule);

// Recognises a Russian destination at the start of a rule's domain or IP text.
const QRegularExpression &_russianMarker();

} // namespace detail

} // namespace qv
