/*
 * Turns a subscription's JSON, one profile object or a list of them, into the configuration the
 * core runs. The text overloads at the end parse it, call buildXrayDocument and print the result.
 * That function picks a profile by country, then rewrites its inbounds, outbounds, routing, DNS,
 * log and env in turn; lists and objects are moved out of the profile, edited and put back with
 * _set. The smart flag decides whether Russian direct rules and the DNS server that goes with them
 * may stay.
 */
#include "vpn/xray_config.h"

#include <QChar>
#include <QRegularExpression>
#include <QStringView>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

namespace {

constexpr char _countryUnavailable[] = "Эта страна сейчас недоступна. Выберите другую или «Автовыбор»";
constexpr char _noProfiles[] = "в подписке нет профилей";

[[noreturn]] void _typeError(const char *what)
{
    throw XrayConfigError(what);
}

Json _parse(std::string_view text)
{
    try {
        return parseJson(text);
    } catch (const JsonParseError &e) {
        throw XrayConfigError(e.what());
    }
}

// The member's value, or none when it is absent or null.
Json *_present(Json &object, const char *key)
{
    // Null counts as absent, so callers need one test for both. The pointer leads into the
    // object's own storage and dangles once that storage is regrown.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const Json *_present(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

bool _isText(const Json &value, std::string_view text)
{
    return value.is_string() && value.get_ref<const std::string &>() == text;
}

// Moves a member out as a list: empty when absent or null, a type error when
// it is something else. The member keeps its place in the object.
Json _takeArray(Json &object, const char *key, const char *what)
{
    Json *value = _present(object, key);
    if (!value)
        return Json::array();
    if (!value->is_array())
        _typeError(what);
    // Moving leaves null behind under the same key; the caller must put a list back with _set,
    // which finds the key and fills it in place.
    return std::move(*value);
}

Json _takeObject(Json &object, const char *key, const char *what)
{
    Json *value = _present(object, key);
    if (!value)
        return Json::object();
    if (!value->is_object())
        _typeError(what);
    return std::move(*value);
}

// A copy of any value. Containers go through text: Json's copy constructor
// recurses once per nesting level.
Json _copy(const Json &value)
{
    if (!value.is_structured())
        return value;
    return _parse(compactJson(value));
}

// Sets a member; a new one goes last. The object's storage never grows in
// place: growing copies every member deeply (the keys are const, so members
// cannot be moved), and that copy recurses through the nested values.
void _set(Json &object, const char *key, Json value)
{
    auto &members = object.get_ref<Json::object_t &>();
    for (auto &member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    // Members move to a new store with six spare places: 8 members at capacity 8 get room for at
    // least 14. Keys are copied but values are moved.
    if (members.size() == members.capacity()) {
        Json::object_t grown;
        grown.reserve(members.size() + 6);
        for (auto &member : members)
            grown.emplace_back(member.first, std::move(member.second));
        members.swap(grown);
    }
    members.emplace_back(key, std::move(value));
}

// Remarks that are not text still give a comparable string: the number 42 becomes "42". Absent or
// null remarks give an empty one.
QString _remarksText(const Json &profile)
{
    const Json *remarks = _present(profile, "remarks");
    if (!remarks)
        return {};
    if (remarks->is_string()) {
        const auto &text = remarks->get_ref<const std::string &>();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    const std::string text = compactJson(*remarks);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Json _strings(std::initializer_list<const char *> items)
{
    Json list = Json::array();
    for (const char *item : items)
        list.push_back(item);
    return list;
}

// The adapter gets kTunnelAdapterName, the name parseNetshCounters looks for by default; under
// another name the engine would wait for an adapter it never finds.
Json _tunInbound()
{
    Json settings = Json::object();
    settings["name"] = kTunnelAdapterName;
    settings["mtu"] = 1500;
    settings["gateway"] = _strings({"172.19.0.1/30", "fdfe:dcba:9876::1/126"});
    settings["dns"] = _strings({"1.1.1.1", "8.8.8.8"});
    settings["autoSystemRoutingTable"] = _strings({"0.0.0.0/0", "::/0"});

    Json sniffing = Json::object();
    sniffing["enabled"] = true;
    sniffing["destOverride"] = _strings({"http", "tls", "quic"});
    sniffing["routeOnly"] = false;

    Json inbound = Json::object();
    inbound["tag"] = "tun-in";
    inbound["protocol"] = "tun";
    inbound["settings"] = std::move(settings);
    inbound["sniffing"] = std::move(sniffing);
    return inbound;
}

Json _dnsOutbound()
{
    Json outbound = Json::object();
    outbound["protocol"] = "dns";
    outbound["tag"] = "dns-out";
    return outbound;
}

// Catches queries to port 53 that enter through the tunnel and hands them to the outbound with the
// given tag. The inbound tag must equal the one _tunInbound sets.
Json _dnsQueryRule(Json outboundTag)
{
    Json rule = Json::object();
    rule["type"] = "field";
    rule["inboundTag"] = _strings({"tun-in"});
    rule["port"] = "53";
    _set(rule, "outboundTag", std::move(outboundTag));
    return rule;
}

// Names ending in .ru, .su or .xn--p1ai (the encoded form of .рф) go to this server; skipFallback
// keeps it from being asked about others, such as example.com. _isSmartDnsServer knows the entry
// by its address, so the two must change together.
Json _smartDnsServer()
{
    Json server = Json::object();
    server["address"] = "77.88.8.8";
    server["domains"] = _strings({"regexp:\\.ru$", "regexp:\\.su$", "regexp:\\.xn--p1ai$"});
    server["skipFallback"] = true;
    return server;
}

bool _isDnsOutbound(const Json &outbound)
{
    if (!outbound.is_object())
        return false;
    const Json *protocol = _present(outbound, "protocol");
    return protocol && _isText(*protocol, "dns");
}

bool _isSmartDnsServer(const Json &server)
{
    if (!server.is_object())
        return false;
    const Json *address = _present(server, "address");
    return address && _isText(*address, "77.88.8.8");
}

// The profile to use: the first object, or with a country the first object
// whose remarks have the same comparison key.
Json *_chooseProfile(Json &document, const std::optional<QString> &country)
{
    const std::optional<QString> wanted = country ? std::optional(detail::_plain(*country)) : std::nullopt;
    bool anyProfile = false;
    // anyProfile is set before the comparison, which tells the two failures below apart: [] or [1,
    // 2] has no profiles, while a list holding only "Germany" asked for "France" is an unavailable
    // country.
    auto matches = [&](Json &candidate) {
        if (!candidate.is_object())
            return false;
        anyProfile = true;
        return !wanted || detail::_plain(_remarksText(candidate)) == *wanted;
    };

    Json *chosen = nullptr;
    if (document.is_array()) {
        for (Json &candidate : document) {
            if (matches(candidate)) {
                chosen = &candidate;
                break;
            }
        }
    } else if (matches(document)) {
        chosen = &document;
    }
    if (!anyProfile)
        throw XrayConfigError(_noProfiles);
    if (!chosen)
        throw CountryUnavailable();
    return chosen;
}

} // namespace

const char *CountryUnavailable::what() const noexcept
{
    return _countryUnavailable;
}

QString CountryUnavailable::text()
{
    return QString::fromUtf8(_countryUnavailable);
}

namespace detail {

// Reduces text to its letters and digits in lower case, so that flags, spaces and punctuation do
// not matter when countries are compared: "🇩🇪 Germany #1" and "germany-1" both give "germany1".
// Text without a letter or digit gives an empty key.
QString _plain(const QString &text)
{
    QString key;
    key.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text.at(i).unicode();
        // A pair is joined first so that the category is that of the whole character; a lone
        // surrogate falls to the default case and is dropped.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            break;
        default:
            continue;
        }
        const char32_t lower = QChar::toLower(c);
        if (QChar::requiresSurrogates(lower)) {
            key += QChar(QChar::highSurrogate(lower));
            key += QChar(QChar::lowSurrogate(lower));
        } else {
            key += QChar(char16_t(lower));
        }
    }
    return key;
}

const QRegularExpression &_russianMarker()
{
    // Anchors and dots keep their plain ECMAScript meaning: "$" as an end
    // anchor is written "\z" (PCRE's "$" would also accept a final line
    // break), and "." is any character but a line terminator. "\$" is a
    // literal dollar sign of the domain pattern text.
    static const QRegularExpression marker = [] {
        // Matches "geosite:category-gov-ru", "geoip:ru" and "regexp:\.ru$", but not "geoip:rus" or
        // "domain:example.ru". The yandex, vk and mailru names have no end anchor, so
        // "geosite:vk-extra" matches too.
        QRegularExpression re(QStringLiteral(R"(^(geosite:category-[a-z-]*ru\z|geosite:(yandex|vk|mailru)|geoip:ru\z|)"
                                             R"(regexp:[^\n\r\x{2028}\x{2029}]*(\\\.|\.)(ru|su)\$|)"
                                             R"(regexp:[^\n\r\x{2028}\x{2029}]*xn--p1ai))"));
        re.optimize();
        return re;
    }();
    return marker;
}

// Picks out the rules that a build without smart drops. The tag "ru-v6" is enough by itself; a
// "direct" rule needs one marked entry in its domain or ip list, and that single entry decides for
// the whole rule. Rules with another tag are kept whatever they list.
bool _isRussianRule(const Json &rule)
{
    if (!rule.is_object())
        return false;
    const Json *outboundTag = _present(rule, "outboundTag");
    if (outboundTag && _isText(*outboundTag, "ru-v6"))
        return true;
    if (!outboundTag || !_isText(*outboundTag, "direct"))
        return false;

    const Json *domain = _present(rule, "domain");
    if (domain && !domain->is_array())
        _typeError("routing rule \"domain\" is not an array");
    const Json *ip = _present(rule, "ip");
    if (ip && !ip->is_array())
        _typeError("routing rule \"ip\" is not an array");

    const QRegularExpression &marker = _russianMarker();
    for (const Json *list : {domain, ip}) {
        if (!list)
            continue;
        for (const Json &item : *list) {
            // Only text can match: any other value's text form begins with
            // a digit, a sign, "[", "{", or is true, false or null.
            if (!item.is_string())
                continue;
            const auto &utf8 = item.get_ref<const std::string &>();
            if (marker.match(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).hasMatch())
                return true;
        }
    }
    return false;
}

} // namespace detail

// The document comes by value because the chosen profile is moved out of it; the other profiles
// are dropped. Members not touched below reach the core as the subscription gave them.
Json buildXrayDocument(Json serverConfig, std::string_view geoDir, const std::optional<QString> &country, bool smart)
{
    Json profile = std::move(*_chooseProfile(serverConfig, country));
    profile.erase("remarks");

    Json inbounds = Json::array();
    inbounds.push_back(_tunInbound());
    _set(profile, "inbounds", std::move(inbounds));

    Json outbounds = _takeArray(profile, "outbounds", "\"outbounds\" is not an array");
    const Json *dnsOutbound = nullptr;
    for (const Json &outbound : outbounds) {
        if (_isDnsOutbound(outbound)) {
            dnsOutbound = &outbound;
            break;
        }
    }
    Json dnsTag = nullptr;
    if (dnsOutbound) {
        if (const Json *tag = _present(*dnsOutbound, "tag"))
            dnsTag = _copy(*tag);
    } else {
        outbounds.push_back(_dnsOutbound());
        dnsTag = "dns-out";
    }
    _set(profile, "outbounds", std::move(outbounds));

    Json routing = _takeObject(profile, "routing", "\"routing\" is not an object");
    Json ownRules = _takeArray(routing, "rules", "\"routing\".\"rules\" is not an array");
    Json rules = Json::array();
    rules.get_ref<Json::array_t &>().reserve(ownRules.size() + 1);
    // Rules are tried in order and the first match wins, so the DNS rule leads; behind a broader
    // rule of the profile, queries could leave by another outbound.
    rules.push_back(_dnsQueryRule(std::move(dnsTag)));
    for (Json &rule : ownRules) {
        // With smart on, _isRussianRule is not called, so its type errors arise only with smart
        // off.
        if (smart || !detail::_isRussianRule(rule))
            rules.push_back(std::move(rule));
    }
    _set(routing, "rules", std::move(rules));
    _set(profile, "routing", std::move(routing));

    Json *dns = _present(profile, "dns");
    if (dns && !dns->is_object())
        _typeError("\"dns\" is not an object");
    Json *servers = dns ? _present(*dns, "servers") : nullptr;
    if (servers && !servers->is_array())
        _typeError("\"dns\".\"servers\" is not an array");
    if (!servers || servers->empty()) {
        Json fresh = Json::array();
        if (smart)
            fresh.push_back(_smartDnsServer());
        fresh.push_back("1.1.1.1");
        fresh.push_back("8.8.8.8");
        Json replacement = Json::object();
        replacement["servers"] = std::move(fresh);
        _set(profile, "dns", std::move(replacement));
    } else if (!smart) {
        Json kept = Json::array();
        for (Json &server : *servers) {
            if (!_isSmartDnsServer(server))
                kept.push_back(std::move(server));
        }
        *servers = std::move(kept);
    }

    // The profile's log settings are replaced whole. With no file paths set, the core prints its
    // log, and WindowsVpnEngine copies that output to xray.log.
    Json log = Json::object();
    log["loglevel"] = "warning";
    _set(profile, "log", std::move(log));

    Json env = _takeObject(profile, "env", "\"env\" is not an object");
    // WindowsVpnEngine reads this member back and passes it to the core as XRAY_LOCATION_ASSET;
    // the profile's other env members stay.
    _set(env, "xray.location.asset", std::string(geoDir));
    _set(profile, "env", std::move(env));

    return profile;
}

std::string buildXrayConfig(std::string_view serverConfig, std::string_view geoDir,
                            const std::optional<QString> &country, bool smart)
{
    try {
        return compactJson(buildXrayDocument(_parse(serverConfig), geoDir, country, smart));
    } catch (const Json::exception &e) {
        // Text that is not UTF-8 in the directory name.
        throw XrayConfigError(e.what());
    }
}

QString buildXrayConfig(const QString &serverConfig, const QString &geoDir, const std::optional<QString> &country,
                        bool smart)
{
    // Named locals, because the string views below only point into these bytes.
    const QByteArray text = serverConfig.toUtf8();
    const QByteArray dir = geoDir.toUtf8();
    const std::string config = buildXrayConfig(std::string_view(text.constData(), size_t(text.size())),
                                               std::string_view(dir.constData(), size_t(dir.size())), country, smart);
    return QString::fromUtf8(config.data(), qsizetype(config.size()));
}

} // namespace qv
