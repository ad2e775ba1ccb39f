/*
 * Turns the backend's loosely shaped JSON into the typed account, configuration and country values
 * that AppState keeps. An account answer goes through read(), which finds the subscription map
 * once and hands it to the small field readers. The public configuration goes through config(),
 * which builds each tariff in turn. A servers answer is first filtered by countries(), then typed
 * by countryList(), and serverName() looks up the chosen id in that result. A field that is absent
 * or of the wrong type becomes a default or an unset optional, so one odd field does not cost the
 * rest of the answer.
 */
#include "state/account_view.h"

#include "state/pricing.h"

#include <algorithm>
#include <cmath>

namespace qv::account {

QString textOrJson(const Json &value)
{
    return value.is_string() ? toQString(value.get_ref<const std::string &>()) : toQString(compactJson(value));
}

namespace {

// The identity of a device row: its "id" as text, else its "label".
QString deviceKey(const Json &device)
{
    // The prefixes keep the two kinds of identity apart: an id "5" gives "id:5", a label "5" gives
    // "label:5". A numeric id 5 also gives "id:5". unbindDevice() compares these keys to tell
    // whether a device is still listed.
    if (const Json *id = field(device, "id"))
        return QStringLiteral("id:") + textOrJson(*id);
    return QStringLiteral("label:") + textField(device, "label").value_or(QString());
}

} // namespace

namespace {

// The "subscription" map of an answer, or an empty map. Refers into `me`.
const Json &subscriptionIn(const Json &me)
{
    // Static because a reference to it is returned: a local object would be gone by the time the
    // caller reads it.
    static const Json empty = Json::object();
    const Json *s = field(me, "subscription");
    return s && s->is_object() ? *s : empty;
}

} // namespace

const Json &subscription(const std::optional<Json> &me)
{
    static const Json empty = Json::object();
    return me ? subscriptionIn(*me) : empty;
}

bool active(const Json &sub)
{
    return boolField(sub, "active").value_or(false);
}

qint64 daysLeft(const Json &sub)
{
    return intField(sub, "days_left").value_or(0);
}

std::optional<QString> personalLink(const Json &sub)
{
    // A "personal_link" that is not text does not end the search; "link" is still tried.
    if (auto link = textField(sub, "personal_link"))
        return link;
    return textField(sub, "link");
}

Json countries(const Json &servers)
{
    Json list = Json::array();
    // Each entry is viewed as a string-keyed map; anything else cannot be shown.
    if (const Json *all = field(servers, "countries"); all && all->is_array()) {
        for (const Json &entry : *all) {
            if (entry.is_object())
                list.push_back(entry);
        }
    }
    return list;
}

QString serverName(const QList<Country> &countries, const QString &id)
{
    const QString automatic = QStringLiteral("Автовыбор");
    if (id == QLatin1String("auto"))
        return automatic;
    for (const Country &c : countries) {
        // A numeric id 7 is stored as "7" too, but a saved choice "7" must not match it, hence the
        // idIsText test. The first match decides, even when it has no name.
        if (c.idIsText && c.id == id)
            return c.country.value_or(automatic);
    }
    return automatic;
}

QString numberText(const Json &value)
{
    // Integers are tested first because is_number() holds for them as well, and 15 digits of a
    // double would lose the end of a long one. Unsigned values are capped before the cast, as one
    // beyond the qint64 range would turn negative.
    if (value.is_number_integer())
        return QString::number(
            value.is_number_unsigned()
                ? qint64(std::min<std::uint64_t>(value.get<std::uint64_t>(), 9'000'000'000'000'000'000ULL))
                : value.get<qint64>());
    // Fifteen significant digits hide binary rounding: 0.1 stays "0.1", and 100.0 becomes "100".
    if (value.is_number())
        return QString::number(value.get<double>(), 'g', 15);
    if (value.is_string())
        return toQString(value.get<std::string>());
    return QString();
}

Account read(const Json &me)
{
    Account a;
    const Json &sub = subscriptionIn(me);
    Subscription &s = a.subscription;
    s.active = active(sub);
    s.daysLeft = daysLeft(sub);
    s.tariff = textField(sub, "tariff");
    s.tariffDays = intField(objectField(sub, "addon"), "tariff_days");
    s.personalLink = personalLink(sub);
    // For a value that is neither number nor text, allowedDevices keeps its initial dash.
    if (const Json *allowed = field(sub, "devices"); allowed && allowed->is_number())
        s.allowedDevices = numberText(*allowed);
    else if (allowed && allowed->is_string())
        s.allowedDevices = toQString(allowed->get<std::string>());
    const Json &devices = listField(sub, "connected_devices");
    s.devices.reserve(qsizetype(devices.size()));
    for (const Json &device : devices) {
        const Json *id = field(device, "id");
        // The id is kept as JSON so that its type survives the way back: text "5" keeps its
        // quotes, the number 5 has none.
        s.devices.append({deviceKey(device), textField(device, "label").value_or(QString()),
                          id ? compactJson(*id) : std::string("null")});
    }
    const Json &account = objectField(me, "account");
    a.name = textField(account, "name");
    a.title = textField(account, "title");
    a.kind = textField(account, "kind");
    a.telegramId = intField(account, "telegram_id").value_or(0);
    a.trialDays = intField(me, "trial_days");
    a.firstMonthPrice = intField(me, "first_month_price");
    a.discountPercent = intField(objectField(me, "discount"), "percent").value_or(0);
    return a;
}

Tariff tariff(const Json &t)
{
    Tariff out;
    if (const Json *code = field(t, "code"))
        out.code = numberText(*code);
    // Read as text only, unlike the code above, which also accepts a number.
    out.firstMonthOffer = textField(t, "code") == QLatin1String("1m");
    out.name = textField(t, "name");
    out.price = intField(t, "price").value_or(0);
    out.devicePrice = intField(t, "device_price").value_or(0);
    if (const Json *dp = field(t, "device_price"))
        out.devicePriceText = numberText(*dp);
    const Json *perMonth = field(t, "per_month");
    const Json *full = field(t, "price");
    // Compared as doubles, so 141 and 141.0 count as the same price. With price 423 and per_month
    // 141 the text "141" is kept; with both at 141 it stays unset.
    const bool same = perMonth && full && perMonth->is_number() && full->is_number() &&
                      perMonth->get<double>() == full->get<double>();
    if (perMonth && perMonth->is_number() && !same)
        out.perMonthText = numberText(*perMonth);
    out.days = intField(t, "days").value_or(30);
    return out;
}

PublicConfig config(const std::optional<Json> &publicConfig)
{
    PublicConfig c;
    if (!publicConfig)
        return c;
    for (const Json &t : listField(*publicConfig, "tariffs"))
        c.tariffs.append(tariff(t));
    c.devices = deviceBounds(publicConfig);
    const Json *rules = field(*publicConfig, "devices");
    const Json *mp = rules && rules->is_object() ? field(*rules, "month_price") : nullptr;
    // Three cases: a "month_price" is shown as sent, a rules map without one gives "0", and no
    // rules map at all gives "50", the same as having no configuration.
    c.devicePriceText = mp ? numberText(*mp) : rules && rules->is_object() ? QStringLiteral("0") : QStringLiteral("50");
    c.cryptoEnabled = boolField(*publicConfig, "crypto_enabled").value_or(false);
    c.testDays = intField(*publicConfig, "test_days");
    return c;
}

QList<Country> countryList(const Json &countries)
{
    QList<Country> out;
    if (!countries.is_array())
        return out;
    for (const Json &entry : countries) {
        // Checked here too, since this function accepts an array that countries() has not
        // filtered.
        if (!entry.is_object())
            continue;
        Country c;
        if (const Json *id = field(entry, "id")) {
            c.id = textOrJson(*id);
            c.idIsText = id->is_string();
        }
        if (const Json *value = field(entry, "country"))
            c.country = textOrJson(*value);
        c.ping = intField(entry, "ping");
        const std::optional<bool> works = boolField(entry, "works");
        c.works = works.value_or(true);
        out.append(c);
    }
    return out;
}

} // namespace qv::account
