// The stand-in service's lasting state in one JSON file: what a real backend
// keeps in its database (accounts with their devices and personal links,
// issued tokens, payments), so that a restart of the service keeps the app
// signed in.

#include "dev_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace devserver {

namespace {

// Turns the server's accounts, tokens and payments into one JSON document and back. Work begins in
// useStateFile, which sets the path, loads an existing file through restoreState unless a fresh
// start is asked for, and then writes at once. Later, saveStateIfChanged compares the current text
// with _savedState, the text of the last successful write, and writes only on a difference. Writer
// and reader must agree on key names, because a key missing from the file makes the whole load
// fail.
constexpr int kStateVersion = 1;

Json deviceJson(const Device &d)
{
    return {{"id", d.id}, {"label", d.label}, {"added_at", d.addedAt}};
}

// A missing first-month price is written as null rather than left out, because accountFrom fetches
// the key with at(), which throws when it is absent.
Json accountJson(const Account &a)
{
    Json devices = Json::array();
    for (const Device &d : a.connected)
        devices.push_back(deviceJson(d));
    return {{"key", a.key},
            {"id", a.id},
            {"name", a.name},
            {"title", a.title},
            {"kind", a.kind},
            {"telegram_id", a.telegramId},
            {"active", a.active},
            {"days_left", a.daysLeft},
            {"tariff", a.tariff},
            {"tariff_days", a.tariffDays},
            {"devices", a.devices},
            {"connected", devices},
            {"link_secret", a.linkSecret},
            {"discount_percent", a.discountPercent},
            {"first_month_price", a.firstMonthPrice ? Json(*a.firstMonthPrice) : Json(nullptr)},
            {"trial_days", a.trialDays}};
}

// Throws nlohmann::json::exception when a field is missing or of another type.
Account accountFrom(const Json &j)
{
    Account a;
    a.key = j.at("key").get<std::string>();
    a.id = j.at("id").get<std::string>();
    a.name = j.at("name").get<std::string>();
    a.title = j.at("title").get<std::string>();
    a.kind = j.at("kind").get<std::string>();
    a.telegramId = j.at("telegram_id").get<long long>();
    a.active = j.at("active").get<bool>();
    a.daysLeft = j.at("days_left").get<int>();
    a.tariff = j.at("tariff").get<std::string>();
    a.tariffDays = j.at("tariff_days").get<int>();
    a.devices = j.at("devices").get<int>();
    for (const Json &d : j.at("connected"))
        a.connected.push_back(
            {d.at("id").get<std::string>(), d.at("label").get<std::string>(), d.at("added_at").get<std::string>()});
    a.linkSecret = j.at("link_secret").get<std::string>();
    a.discountPercent = j.at("discount_percent").get<int>();
    if (!j.at("first_month_price").is_null())
        a.firstMonthPrice = j.at("first_month_price").get<int>();
    a.trialDays = j.at("trial_days").get<int>();
    if (a.key.empty())
        throw std::runtime_error("an account without a key");
    return a;
}

} // namespace

// Of the seeded accounts only the link secret goes into the file; restoreState lays it over the
// seeds in memory. The maps are walked in key order, so an unchanged state gives the same text
// each time, which saveStateIfChanged relies on.
Json Server::stateJson() const
{
    Json seedLinks = Json::object();
    for (const auto &[key, a] : _seedAccounts)
        seedLinks[key] = a.linkSecret;
    Json accounts = Json::array();
    for (const auto &[key, a] : _accounts)
        accounts.push_back(accountJson(a));
    Json tokens = Json::object();
    for (const auto &[token, key] : _tokens)
        tokens[token] = key;
    Json payments = Json::array();
    for (const auto &[id, p] : _payments)
        payments.push_back({{"id", p.id},
                            {"account", p.account},
                            {"tariff", p.tariffCode},
                            {"method", p.method},
                            {"devices", p.devices},
                            {"amount", p.amount},
                            {"paid", p.paid}});
    return {{"version", kStateVersion}, {"seed_links", seedLinks}, {"accounts", accounts},
            {"tokens", tokens},         {"payments", payments},    {"payment_serial", _paymentSerial}};
}

// Takes over a state read from the file. Throws (leaving this server as it
// was) when the state is not one this version wrote.
void Server::restoreState(const Json &state)
{
    // Text that did not parse arrives here as a discarded value, which is not an object, so this
    // test rejects it too. An absent version reads as 0 and fails.
    if (!state.is_object() || state.value("version", 0) != kStateVersion)
        throw std::runtime_error("not a state file of this version");

    // Everything is read into locals and moved into the members after the last step that can
    // throw, so a bad entry halfway through changes nothing.
    std::map<std::string, Account> seeds = _seedAccounts;
    for (const auto &[key, secret] : state.at("seed_links").items()) {
        const auto it = seeds.find(key);
        // A seed key this server does not have is skipped, and a seed absent from the file keeps
        // its present secret.
        if (it != seeds.end())
            it->second.linkSecret = secret.get<std::string>();
    }
    std::map<std::string, Account> accounts;
    for (const Json &j : state.at("accounts")) {
        Account a = accountFrom(j);
        accounts[a.key] = std::move(a);
    }
    std::map<std::string, std::string> tokens;
    for (const auto &[token, key] : state.at("tokens").items()) {
        // Accounts must be read before tokens and payments, since both are checked against them.
        // One dangling reference rejects the whole file.
        if (!accounts.count(key.get<std::string>()))
            throw std::runtime_error("a token of an unknown account");
        tokens[token] = key.get<std::string>();
    }
    std::map<std::string, Payment> payments;
    for (const Json &j : state.at("payments")) {
        Payment p;
        p.id = j.at("id").get<std::string>();
        p.account = j.at("account").get<std::string>();
        p.tariffCode = j.at("tariff").get<std::string>();
        p.method = j.at("method").get<std::string>();
        p.devices = j.at("devices").get<int>();
        p.amount = j.at("amount").get<int>();
        p.paid = j.at("paid").get<bool>();
        if (!accounts.count(p.account) || !tariffByCode(p.tariffCode))
            throw std::runtime_error("a payment of an unknown account or tariff");
        payments[p.id] = p;
    }
    const int serial = state.at("payment_serial").get<int>();

    _seedAccounts = std::move(seeds);
    _accounts = std::move(accounts);
    _tokens = std::move(tokens);
    _payments = std::move(payments);
    _paymentSerial = serial;
}

bool Server::useStateFile(const QString &path, bool fresh, QString *error)
{
    _statePath = path;
    _savedState.clear();
    QFile file(path);
    if (!fresh && file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            // The caller in main.cpp exits on false, so a file that could not be loaded is not
            // overwritten.
            return false;
        }
        const QByteArray raw = file.readAll();
        // The last argument turns parse exceptions off; a syntax error is reported through
        // restoreState instead.
        const Json state = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        try {
            restoreState(state);
        } catch (const std::exception &e) {
            *error = QString::fromUtf8(e.what());
            return false;
        }
    }
    // Writing at once creates the file on a first run, replaces it on a fresh start, and shows an
    // unwritable path before the server begins to listen.
    return writeState(error);
}

bool Server::writeState(QString *error)
{
    const std::string text = stateJson().dump(2) + "\n";
    if (!QDir().mkpath(QFileInfo(_statePath).absolutePath())) {
        *error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(_statePath).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure on the way
    // leaves the previous state file whole.
    QSaveFile file(_statePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        *error = file.errorString();
        return false;
    }
    // Remembered only after the commit: after a failed write the texts still differ, and the next
    // saveStateIfChanged tries again.
    _savedState = text;
    return true;
}

// With no path set, nothing is kept on disk. A failed write is only reported on stderr, and the
// server goes on with the state in memory.
void Server::saveStateIfChanged()
{
    if (_statePath.isEmpty() || stateJson().dump(2) + "\n" == _savedState)
        return;
    QString error;
    if (!writeState(&error))
        std::fprintf(stderr, "quorvel-devserver: cannot write %s: %s\n", qPrintable(_statePath), qPrintable(error));
}

} // namespace devserver
