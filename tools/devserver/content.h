#pragma once

// Fixed content of the stand-in service: the server list, the public
// configuration, the Xray client profiles behind a personal link, the geo
// data files and the HTML pages.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

using Json = nlohmann::ordered_json;

struct Country {
    std::string id;
    std::string country; // flag and Russian name, as shown by the app
    int ping;
    bool works;
    std::string host;
    std::string serverName; // the Reality camouflage site
};

const std::vector<Country> &countries();

// {"ok": true, "countries": [...]} of GET /servers.
Json serversAnswer();

// {"ok": true, "tariffs": ..., "devices": ..., ...} of GET /config.
Json configAnswer();

// The tariff with this code from the public configuration, if any.
std::optional<Json> tariffByCode(const std::string &code);

// Device rules of the public configuration.
int baseDevices();
int maxDevices();

// The price in roubles of a tariff for a device count, with the account's
// discount and first-month offer, by the same rules as the app's price tag.
int payTotal(const Json &tariff, int devices, int discountPercent, std::optional<int> firstMonthPrice);

// "день", "дня" or "дней".
std::string daysWord(int n);

// The Xray client profiles of one subscription (one per country), as a JSON
// array. `userSeed` makes the user ids stable for one personal link.
Json xrayProfiles(const std::string &userSeed);

// The classic subscription form: base64 of one vless:// address per line.
QByteArray vlessSubscription(const std::string &userSeed);

// Geo data in the Xray core's format (protobuf lists), built once.
const QByteArray &geoIpFile();
const QByteArray &geoSiteFile();

// A small HTML page in Russian; `bodyHtml` must already be escaped.
QByteArray htmlPage(const QString &title, const QString &bodyHtml);

} // namespace devserver
