#pragma once

// What the screens show of the backend's answers: the account, its
// subscription and devices, the tariffs and device rules of the public
// configuration, and the countries. The state reads them from the answers
// (state/account_view.h); the screens never see the JSON.

#include <QList>
#include <QString>
#include <optional>
#include <string>

namespace qv {

// One device the subscription lists.
struct Device {
    QString key;    // its identity: "id:" and its "id" as text, else "label:" and its label
    QString label;  // "" when absent
    std::string id; // its "id" as compact JSON ("null" when absent), sent back to unbind it
    bool operator==(const Device &) const = default;
};

// The subscription of an account answer.
struct Subscription {
    bool active = false;
    qint64 daysLeft = 0;
    std::optional<QString> tariff;    // the tariff's name
    std::optional<qint64> tariffDays; // the paid period's length ("addon" / "tariff_days")
    std::optional<QString> personalLink;
    QString allowedDevices = QStringLiteral("—"); // "devices" as sent, "—" when absent
    QList<Device> devices;                        // "connected_devices", in order
};

// The account answer ("/me").
struct Account {
    Subscription subscription;
    std::optional<QString> name;  // "account" / "name"
    std::optional<QString> title; // "account" / "title"
    std::optional<QString> kind;  // "account" / "kind": "phone", "telegram", …
    qint64 telegramId = 0;
    std::optional<qint64> trialDays;
    std::optional<qint64> firstMonthPrice;
    qint64 discountPercent = 0;
};

// One tariff of the public configuration.
struct Tariff {
    QString code; // "code" as text ("" when absent)
    std::optional<QString> name;
    qint64 price = 0;                       // whole roubles
    qint64 devicePrice = 0;                 // per extra device, whole roubles
    std::optional<QString> devicePriceText; // "device_price" as sent
    // "per_month" as sent, when it is a number other than the price.
    std::optional<QString> perMonthText;
    qint64 days = 30;
    bool firstMonthOffer = false; // the code is the text "1m": the first-month price applies
    bool operator==(const Tariff &) const = default;
};

// The device rules of the public configuration, read as the subscription tab
// uses them.
struct DeviceBounds {
    double base = 2;        // "base" as sent (2 when absent)
    double upper = 10;      // the larger of "base" and "max" ("max" absent: "base")
    qint64 baseDevices = 2; // base, rounded
    qint64 maxDevices = 10; // upper, rounded
    // The device choice kept inside [base, upper].
    double clamp(double choice) const;
};

// The public configuration ("/config").
struct PublicConfig {
    QList<Tariff> tariffs;
    DeviceBounds devices;
    QString devicePriceText = QStringLiteral("50"); // "devices" / "month_price" as sent
    bool cryptoEnabled = false;
    std::optional<qint64> testDays;
};

// One country of the servers list.
struct Country {
    QString id; // "id" as text ("" when absent)
    // "id" came as text: only such an id names the chosen server (a number
    // shows in the list, but a choice of it connects as automatic).
    bool idIsText = false;
    std::optional<QString> country; // flag and name, as sent
    std::optional<qint64> ping;
    bool works = true; // false only when "works" is the boolean false
};

} // namespace qv
