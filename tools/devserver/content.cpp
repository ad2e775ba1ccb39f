/*
 * Builds the canned data a development server sends: JSON answers, client profiles, geo lists and
 * HTML pages. The table in countries() drives the server list, the Xray profiles and the vless
 * lines, so a row added there shows up in each of them. Ids and keys are hashes of the row and,
 * for user ids, of a seed, so equal input gives equal output with nothing stored. The geo files
 * come from small protobuf writers that nest one byte array inside another. Tariff lookups start
 * from configAnswer(), and what stays in memory is constants built on first use.
 */
#include "content.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cstdint>

namespace devserver {

namespace {

QByteArray sha256(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256);
}

// A version 5 UUID is a hash of namespace and name, so one seed and country give the same id on
// each call and after a restart. Changing the namespace or the "/" separator changes every id.
std::string userId(const std::string &seed, const Country &c)
{
    static const QUuid ns(QStringLiteral("6f1d2c4e-8a3b-4c5d-9e7f-0a1b2c3d4e5f"));
    return QUuid::createUuidV5(ns, QString::fromStdString(seed + "/" + c.id))
        .toString(QUuid::WithoutBraces)
        .toStdString();
}

// Reality keys are 32-byte values in unpadded base64url; these are made up
// per server so that every profile looks like a real one.
std::string publicKey(const Country &c)
{
    // The 32-byte digest becomes 43 base64url characters once the single "=" of padding is
    // dropped.
    return sha256("reality-key/" + c.host)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string shortId(const Country &c)
{
    // Eight bytes of the digest give 16 hex digits. The "short-id/" prefix keeps this value
    // unrelated to publicKey(), which hashes the same host under another prefix.
    return sha256("short-id/" + c.host).left(8).toHex().toStdString();
}

// Names ending in .ru, .su or .xn--p1ai (the punycode form of .рф) are resolved here. With
// skipFallback set, Xray passes this server over for names that match none of the patterns, which
// leaves them to the other servers in the list.
Json russianDnsServer()
{
    return Json{{"address", "77.88.8.8"},
                {"domains", Json::array({"regexp:\\.ru$", "regexp:\\.su$", "regexp:\\.xn--p1ai$"})},
                {"skipFallback", true}};
}

// The port, flow, fingerprint and transport are repeated in the address built by
// vlessSubscription(), so a change here needs the same change there or the two subscription forms
// disagree.
Json proxyOutbound(const std::string &seed, const Country &c)
{
    Json user = {{"id", userId(seed, c)}, {"encryption", "none"}, {"flow", "xtls-rprx-vision"}};
    // Json::array spells out a one-element list; bare braces around a single Json value may be
    // read as a copy of that value instead.
    Json vnext = {{"address", c.host}, {"port", 443}, {"users", Json::array({user})}};
    Json reality = {
        {"show", false},         {"fingerprint", "chrome"}, {"serverName", c.serverName}, {"publicKey", publicKey(c)},
        {"shortId", shortId(c)}, {"spiderX", "/"}};
    return Json{{"tag", "proxy"},
                {"protocol", "vless"},
                {"settings", {{"vnext", Json::array({vnext})}}},
                {"streamSettings", {{"network", "tcp"}, {"security", "reality"}, {"realitySettings", reality}}},
                {"mux", {{"enabled", false}, {"concurrency", -1}}}};
}

// Protobuf wire format, just enough for the geo lists.
void varint(QByteArray &out, std::uint64_t v)
{
    // Seven bits go out per byte, lowest group first, with the top bit set while more follow. 300
    // is written as AC 02: 0x2C with the top bit set, then 2.
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

void lengthField(QByteArray &out, int field, const QByteArray &data)
{
    // The key is the field number shifted left by three plus wire type 2 (length-delimited), so
    // field 1 starts with 0A and field 2 with 12.
    varint(out, std::uint64_t(field) << 3 | 2);
    varint(out, std::uint64_t(data.size()));
    out.append(data);
}

void numberField(QByteArray &out, int field, std::uint64_t v)
{
    // Wire type 0 (varint) adds nothing to the shifted field number: field 1 starts with 08 and
    // field 2 with 10.
    varint(out, std::uint64_t(field) << 3);
    varint(out, v);
}

QByteArray cidr(std::uint32_t ip, int prefix)
{
    QByteArray addr;
    // The highest byte goes first, giving network byte order whatever the host's own order is.
    for (int shift = 24; shift >= 0; shift -= 8)
        addr.append(char((ip >> shift) & 0xff));
    QByteArray out;
    lengthField(out, 1, addr);
    numberField(out, 2, std::uint64_t(prefix));
    return out;
}

// Field 1 holds the list's code, and field 2 is repeated once per network. An empty list of
// networks leaves an entry with just its code.
QByteArray geoIpEntry(const char *code, const std::vector<std::pair<std::uint32_t, int>> &nets)
{
    QByteArray out;
    lengthField(out, 1, code);
    for (const auto &[ip, prefix] : nets)
        lengthField(out, 2, cidr(ip, prefix));
    return out;
}

// These numbers are written to the geosite file as they are, so they belong to the format and
// can't be renumbered. Plain matches a substring, RootDomain a domain with its subdomains, and
// Full the exact name.
enum DomainType { Plain = 0, Regex = 1, RootDomain = 2, Full = 3 };

QByteArray geoSiteEntry(const char *code, const std::vector<std::pair<DomainType, std::string>> &domains)
{
    QByteArray out;
    lengthField(out, 1, code);
    for (const auto &[type, value] : domains) {
        QByteArray d;
        // The type is written even when it is 0 (Plain), as the bytes 08 00, which a protobuf
        // reader takes the same as an absent field.
        numberField(d, 1, std::uint64_t(type));
        lengthField(d, 2, QByteArray::fromStdString(value));
        lengthField(out, 2, d);
    }
    return out;
}

constexpr std::uint32_t ip4(int a, int b, int c, int d)
{
    // Each part is widened to unsigned before the shift; 192 << 24 would not fit in a signed int.
    // Parts must lie in 0..255, or they spill into their neighbours.
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 | std::uint32_t(d);
}

} // namespace

// The order of rows is the order clients see in the server list and in both subscription forms.
// The ids "nl", "tr" and "fi" also select special cases in xrayProfiles(), so renaming one
// silently drops its variant.
const std::vector<Country> &countries()
{
    static const std::vector<Country> list = {
        {"de", "🇩🇪 Германия", 38, true, "de-fra-1.edge.quorvel.net", "www.samsung.com"},
        {"nl", "🇳🇱 Нидерланды", 52, true, "nl-ams-1.edge.quorvel.net", "www.asml.com"},
        {"fi", "🇫🇮 Финляндия", 74, true, "fi-hel-1.edge.quorvel.net", "www.nokia.com"},
        {"tr", "🇹🇷 Турция", 112, true, "tr-ist-1.edge.quorvel.net", "www.turkishairlines.com"},
        {"us", "🇺🇸 США", 168, true, "us-nyc-1.edge.quorvel.net", "www.apple.com"},
        {"kz", "🇰🇿 Казахстан", 141, false, "kz-ala-1.edge.quorvel.net", "www.kaspi.kz"},
    };
    return list;
}

Json serversAnswer()
{
    Json list = Json::array();
    for (const Country &c : countries())
        list.push_back({{"id", c.id}, {"country", c.country}, {"ping", c.ping}, {"works", c.works}});
    return Json{{"ok", true}, {"countries", list}};
}

// per_month is typed in, not computed, so it must follow price by hand: 499 / 3 rounds to 166 and
// 1690 / 12 to 141. device_price covers one extra device for the tariff's whole period.
Json configAnswer()
{
    Json tariffs = Json::array({
        {{"code", "1m"}, {"name", "1 месяц"}, {"price", 199}, {"device_price", 50}, {"per_month", 199}, {"days", 30}},
        {{"code", "3m"}, {"name", "3 месяца"}, {"price", 499}, {"device_price", 120}, {"per_month", 166}, {"days", 90}},
        {{"code", "12m"},
         {"name", "12 месяцев"},
         {"price", 1690},
         {"device_price", 400},
         {"per_month", 141},
         {"days", 365}},
    });
    return Json{{"ok", true},
                {"tariffs", tariffs},
                {"devices", {{"base", baseDevices()}, {"max", maxDevices()}, {"month_price", 50}}},
                {"crypto_enabled", true},
                {"test_days", 3}};
}

std::optional<Json> tariffByCode(const std::string &code)
{
    // The answer is held in a local because the loop walks a part of it; looping over
    // configAnswer()["tariffs"] directly could leave the range pointing into a destroyed
    // temporary. The tariff found is returned as a copy.
    const Json config = configAnswer();
    for (const Json &t : config["tariffs"])
        if (t["code"] == code)
            return t;
    return std::nullopt;
}

int baseDevices()
{
    return 2;
}

int maxDevices()
{
    return 10;
}

// Adds extra devices to the tariff price, then applies whichever is cheaper: the first-month offer
// or the percentage discount. They don't add up. For "1m" with 3 devices, 10% and an offer of 99,
// the full total is 249, the offer gives 149 and the discount 224, so the result is 149.
int payTotal(const Json &tariff, int devices, int discountPercent, std::optional<int> firstMonthPrice)
{
    const int price = tariff.value("price", 0);
    const int devicePrice = tariff.value("device_price", 0);
    const int base = baseDevices();
    // std::clamp requires its lower bound not to exceed the upper one; the inner max keeps that
    // true even if maxDevices() were set below baseDevices().
    const int n = std::clamp(devices, base, std::max(maxDevices(), base));
    const int extra = devicePrice * (n - base);
    const int total = price + extra;
    int result = total;
    // The offer replaces the base price of the one-month tariff alone; extra devices are still
    // charged. The min stops an offer dearer than the tariff from raising the price.
    if (firstMonthPrice && tariff.value("code", "") == "1m")
        result = std::min(*firstMonthPrice + extra, total);
    const int pct = std::clamp(discountPercent, 0, 95);
    if (pct == 0)
        return result;
    // Integer division rounds down, and a discounted price doesn't go below 10: 199 at 95% gives
    // 9, which becomes 10.
    const int discounted = std::max(total * (100 - pct) / 100, 10);
    return std::min(discounted, result);
}

std::string daysWord(int n)
{
    // In C++ the remainder takes the sign of n, so adding the modulus and reducing again keeps a
    // in 0..9 and b in 0..99 for negative counts too.
    const int a = ((n % 10) + 10) % 10;
    const int b = ((n % 100) + 100) % 100;
    if (a == 1 && b != 11)
        return "день";
    // The teens are the exception: 22 takes "дня", but 12 to 14 fall through to "дней", just as 11
    // does above.
    if (a >= 2 && a <= 4 && (b < 12 || b > 14))
        return "дня";
    return "дней";
}

Json xrayProfiles(const std::string &userSeed)
{
    Json profiles = Json::array();
    for (const Country &c : countries()) {
        // Three countries depart from the common shape so that a reader of the profiles meets
        // variety: "nl" has an additional dns outbound, "tr" has no "dns" section, and "fi" has
        // one more freedom outbound and rule.
        const bool ownDnsOutbound = c.id == "nl";
        const bool withoutDns = c.id == "tr";
        const bool ipv6Direct = c.id == "fi";

        // Xray sends traffic that no rule matches to the first outbound, so the proxy has to stay
        // at the front. The tags are what the rules below refer to.
        Json outbounds = Json::array({
            proxyOutbound(userSeed, c),
            {{"tag", "direct"}, {"protocol", "freedom"}, {"settings", {{"domainStrategy", "UseIP"}}}},
            {{"tag", "block"}, {"protocol", "blackhole"}, {"settings", {{"response", {{"type", "http"}}}}}},
        });
        if (ownDnsOutbound)
            outbounds.push_back({{"tag", "dns-out"}, {"protocol", "dns"}, {"settings", {{"nonIPQuery", "skip"}}}});
        if (ipv6Direct)
            outbounds.push_back(
                {{"tag", "ru-v6"}, {"protocol", "freedom"}, {"settings", {{"domainStrategy", "UseIPv6"}}}});

        // Xray tries rules from the top and stops at the first match, so ad domains are blocked
        // before the direct rules can let them through.
        Json rules = Json::array({
            {{"type", "field"}, {"domain", Json::array({"geosite:category-ads-all"})}, {"outboundTag", "block"}},
            {{"type", "field"}, {"ip", Json::array({"geoip:private"})}, {"outboundTag", "direct"}},
            {{"type", "field"},
             {"domain", Json::array({"geosite:category-ru", "geosite:yandex", "geosite:vk", "geosite:mailru",
                                     "regexp:.*\\.ru$", "regexp:.*\\.su$", "regexp:.*\\.xn--p1ai$"})},
             {"outboundTag", "direct"}},
            {{"type", "field"}, {"ip", Json::array({"geoip:ru"})}, {"outboundTag", "direct"}},
        });
        if (ipv6Direct)
            rules.push_back(
                {{"type", "field"}, {"domain", Json::array({"geosite:category-gov-ru"})}, {"outboundTag", "ru-v6"}});
        // This rule matches all TCP and UDP traffic, so it must be added last; a rule placed after
        // it would not be reached.
        rules.push_back({{"type", "field"}, {"network", "tcp,udp"}, {"outboundTag", "proxy"}});

        Json p = {{"remarks", c.country},
                  {"log", {{"loglevel", "warning"}, {"access", "none"}}},
                  {"inbounds", Json::array({
                                   {{"tag", "socks"},
                                    {"port", 10808},
                                    {"listen", "127.0.0.1"},
                                    {"protocol", "socks"},
                                    {"settings", {{"udp", true}, {"auth", "noauth"}}},
                                    {"sniffing", {{"enabled", true}, {"destOverride", Json::array({"http", "tls"})}}}},
                                   {{"tag", "http"}, {"port", 10809}, {"listen", "127.0.0.1"}, {"protocol", "http"}},
                               })},
                  {"outbounds", outbounds}};
        if (!withoutDns)
            p["dns"] = {{"servers", Json::array({russianDnsServer(), "1.1.1.1", "8.8.8.8"})},
                        {"queryStrategy", "UseIPv4"}};
        p["routing"] = {{"domainStrategy", "IPIfNonMatch"}, {"rules", rules}};
        p["policy"] = {{"levels", {{"0", {{"handshake", 4}, {"connIdle", 300}}}}}};
        p["stats"] = Json::object();
        profiles.push_back(std::move(p));
    }
    return profiles;
}

// Uses the same userId(), publicKey() and shortId() as the profiles, so with one seed both forms
// describe the same users and servers.
QByteArray vlessSubscription(const std::string &userSeed)
{
    QByteArray lines;
    for (const Country &c : countries()) {
        const QString remark = QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(c.country)));
        // The multi-argument arg() fills all markers in one pass. The percent-encoded remark is
        // full of "%" and digits, which therefore aren't taken for further markers.
        lines += QStringLiteral("vless://%1@%2:443?type=tcp&security=reality&encryption=none&flow=xtls-rprx-vision"
                                "&sni=%3&fp=chrome&pbk=%4&sid=%5#%6\n")
                     .arg(QString::fromStdString(userId(userSeed, c)), QString::fromStdString(c.host),
                          QString::fromStdString(c.serverName), QString::fromStdString(publicKey(c)),
                          QString::fromStdString(shortId(c)), remark)
                     .toUtf8();
    }
    return lines.toBase64();
}

const QByteArray &geoIpFile()
{
    // Sample data in the real format, not real address allocations.
    static const QByteArray file = [] {
        std::vector<std::pair<std::uint32_t, int>> ru;
        // A fixed start value and plain 32-bit wraparound arithmetic make the sequence, and so the
        // file, identical on each run.
        std::uint32_t state = 0x2545f491u;
        for (int i = 0; i < 700; ++i) {
            state = state * 1664525u + 1013904223u;
            // Gives prefixes from 16 to 24.
            const int prefix = 16 + int(state % 9);
            // A /24 gives 0xFFFFFF00. Shifting a 32-bit value by 32 is undefined, hence the
            // separate case for prefix 0.
            const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - prefix);
            // The sum can't wrap: the highest value is 132.255.255.255. The mask clears the host
            // bits so that each entry is a proper network address.
            const std::uint32_t ip = (ip4(5, 0, 0, 0) + (state & 0x7fffffffu)) & mask;
            ru.emplace_back(ip, prefix);
        }
        const std::vector<std::pair<std::uint32_t, int>> priv = {
            {ip4(10, 0, 0, 0), 8},     {ip4(100, 64, 0, 0), 10}, {ip4(127, 0, 0, 0), 8},
            {ip4(169, 254, 0, 0), 16}, {ip4(172, 16, 0, 0), 12}, {ip4(192, 168, 0, 0), 16},
        };
        QByteArray out;
        // Each list is field 1 of the outer message. With 700 networks at 10 bytes each, the whole
        // file comes to 7078 bytes.
        lengthField(out, 1, geoIpEntry("RU", ru));
        lengthField(out, 1, geoIpEntry("PRIVATE", priv));
        return out;
    }();
    return file;
}

const QByteArray &geoSiteFile()
{
    // The codes in this file must cover the geosite names used by the rules in xrayProfiles(),
    // which write them in lower case.
    static const QByteArray file = [] {
        std::vector<std::pair<DomainType, std::string>> ru = {
            {RootDomain, "ru"},
            {RootDomain, "su"},
            {RootDomain, "xn--p1ai"},
            {RootDomain, "gosuslugi.ru"},
            {RootDomain, "sberbank.ru"},
            {RootDomain, "tinkoff.ru"},
            {RootDomain, "vtb.ru"},
            {RootDomain, "alfabank.ru"},
            {RootDomain, "ozon.ru"},
            {RootDomain, "wildberries.ru"},
            {RootDomain, "avito.ru"},
            {RootDomain, "kinopoisk.ru"},
            {RootDomain, "rutube.ru"},
            {RootDomain, "dzen.ru"},
            {RootDomain, "hh.ru"},
            {RootDomain, "2gis.ru"},
            {RootDomain, "nalog.gov.ru"},
            {RootDomain, "mos.ru"},
            {Regex, "\\.ru$"},
            {Regex, "\\.su$"},
            {Regex, "\\.xn--p1ai$"},
        };
        // These names are already covered by the root domain "ru"; they add bulk to the list, not
        // new matches.
        for (int i = 1; i <= 120; ++i)
            ru.emplace_back(RootDomain, "shop" + std::to_string(i) + ".example.ru");
        const std::vector<std::pair<DomainType, std::string>> govRu = {{RootDomain, "gov.ru"},
                                                                       {RootDomain, "gosuslugi.ru"},
                                                                       {RootDomain, "nalog.gov.ru"},
                                                                       {RootDomain, "kremlin.ru"}};
        const std::vector<std::pair<DomainType, std::string>> yandex = {
            {RootDomain, "yandex.ru"}, {RootDomain, "yandex.net"}, {RootDomain, "ya.ru"}, {RootDomain, "yastatic.net"}};
        const std::vector<std::pair<DomainType, std::string>> vk = {{RootDomain, "vk.com"},
                                                                    {RootDomain, "vk.ru"},
                                                                    {RootDomain, "userapi.com"},
                                                                    {RootDomain, "vkuservideo.net"}};
        const std::vector<std::pair<DomainType, std::string>> mailru = {
            {RootDomain, "mail.ru"}, {RootDomain, "imgsmail.ru"}, {RootDomain, "mradx.net"}};
        std::vector<std::pair<DomainType, std::string>> ads = {
            {RootDomain, "doubleclick.net"}, {RootDomain, "googlesyndication.com"}, {Plain, "adservice"}};
        for (int i = 1; i <= 80; ++i)
            ads.emplace_back(Full, "ads" + std::to_string(i) + ".tracker.example");
        QByteArray out;
        lengthField(out, 1, geoSiteEntry("CATEGORY-RU", ru));
        lengthField(out, 1, geoSiteEntry("CATEGORY-GOV-RU", govRu));
        lengthField(out, 1, geoSiteEntry("YANDEX", yandex));
        lengthField(out, 1, geoSiteEntry("VK", vk));
        lengthField(out, 1, geoSiteEntry("MAILRU", mailru));
        lengthField(out, 1, geoSiteEntry("CATEGORY-ADS-ALL", ads));
        return out;
    }();
    return file;
}

QByteArray htmlPage(const QString &title, const QString &bodyHtml)
{
    static const QString tpl = QStringLiteral(
        "<!doctype html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>%1 — Quorvel</title>"
        "<style>body{font-family:Inter,system-ui,sans-serif;background:#0a0e22;color:#eef1ff;"
        "max-width:640px;margin:48px auto;padding:0 20px;line-height:1.55}"
        "h1{font-size:28px}a{color:#7cc7ff}input,button{font-size:20px;padding:10px 14px;border-radius:12px;"
        "border:1px solid #2a3160;background:#11163a;color:#eef1ff}button{background:#5b6cff;border:0}"
        ".muted{color:#9aa3c7}</style></head>\n<body><h1>%1</h1>\n%2\n</body></html>\n");
    // The title fills both "%1" places and is escaped here, while the body goes in untouched.
    // Filling both markers in one call keeps a "%1" inside the title or body from being replaced.
    return tpl.arg(title.toHtmlEscaped(), bodyHtml).toUtf8();
}

} // namespace devserver
