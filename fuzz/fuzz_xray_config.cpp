// Any bytes: the first byte holds the mode (bit 0: smart, bit 1: a country is
// given); the rest is the server configuration, and with a country, the text
// after its first zero byte is the country. The builder must return a sound
// configuration or fail with one of its two errors; anything else aborts.

#include "vpn/xray_config.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Mixes Cyrillic letters, backslashes and one forward slash; checkConfig() expects the path back
// exactly as given.
constexpr std::string_view geoDir = "C:\\Users\\Иван\\AppData\\Roaming\\Quorvel/geo";

// Aborting makes the fuzzer keep the input as a crash; the message printed first tells which rule
// broke.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken configuration: %s\n", what);
        std::abort();
    }
}

// at() throws on a missing key, and the entry point catches no such exception, so an absent
// section ends the run just as a failed check does.
void checkConfig(const std::string &config, bool smart)
{
    const qv::Json root = qv::parseJson(config);
    check(qv::compactJson(root) == config, "not compact JSON");
    check(root.is_object() && !root.contains("remarks"), "top level");

    const qv::Json &inbounds = root.at("inbounds");
    check(inbounds.size() == 1 && inbounds[0].at("tag") == "tun-in" &&
              inbounds[0].at("settings").at("name") == qv::kTunnelAdapterName,
          "inbounds");
    check(root.at("log").dump() == R"({"loglevel":"warning"})", "log");
    check(root.at("env").at("xray.location.asset") == geoDir, "env");

    // is_object() comes first because value() throws on anything else. The null default lets an
    // outbound without a protocol simply compare unequal.
    bool dnsOutbound = false;
    for (const qv::Json &outbound : root.at("outbounds"))
        dnsOutbound = dnsOutbound || (outbound.is_object() && outbound.value("protocol", qv::Json()) == "dns");
    check(dnsOutbound, "no DNS outbound");

    const qv::Json &rules = root.at("routing").at("rules");
    // The emptiness test guards rules[0]. Position matters, as Xray applies the first rule that
    // matches.
    check(!rules.empty() && rules[0].at("port") == "53", "DNS query rule");
    const qv::Json &servers = root.at("dns").at("servers");
    check(servers.is_array(), "dns servers");
    if (!smart) {
        // Starts at 1 because rule 0 is the DNS query rule checked above.
        for (std::size_t i = 1; i < rules.size(); ++i)
            check(!qv::detail::_isRussianRule(rules[i]), "Russian rule kept");
        // A server may be a plain string or an object; only the object form is compared here.
        for (const qv::Json &server : servers)
            check(!(server.is_object() && server.value("address", qv::Json()) == "77.88.8.8"), "Russian resolver kept");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The mode byte must exist, and size - 1 below would wrap around at zero.
    if (size == 0)
        return 0;
    const bool smart = data[0] & 1;
    const bool withCountry = data[0] & 2;
    std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::optional<QString> country;
    if (withCountry) {
        // Only the first zero splits: mode 2 followed by "[]", a zero and "DE" gives the text "[]"
        // and the country "DE".
        const std::size_t zero = text.find('\0');
        if (zero != std::string_view::npos) {
            const std::string_view name = text.substr(zero + 1);
            country = QString::fromUtf8(name.data(), qsizetype(name.size()));
            text = text.substr(0, zero);
        } else {
            // An empty country is still a given one, unlike nullopt, and the whole rest stays
            // configuration.
            country = QString();
        }
    }

    // Both errors are accepted answers to bad input, so their handlers are empty.
    try {
        checkConfig(qv::buildXrayConfig(text, geoDir, country, smart), smart);
    } catch (const qv::CountryUnavailable &) {
    } catch (const qv::XrayConfigError &) {
    }
    return 0;
}
