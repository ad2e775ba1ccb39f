#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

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

} // namespace qv
