/*
 * Answers an app's HTTP calls from memory: sign-in, account, payment, support, subscription links,
 * geo files and a few web pages. Each request goes through handleRequest() to dispatch(), which
 * parses the body and picks api(), dev(), personalLink(), geo() or page(); the Reply that comes
 * back is then written at once, after a delay, or not at all. Tokens, logins, codes and payments
 * live in maps that refer to accounts by key, so reset() replaces them together. The /dev/
 * commands change modes and overrides that the ordinary handlers consult. start() must succeed
 * before links are handed out, because they contain the bound port.
 */
#include "dev_server.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

namespace devserver {

namespace {

const QString kApi = QStringLiteral("/api/app/v1");
// A no-break space keeps the amount and the rouble sign on one line.
const char *const kNbsp = "\u00a0";

// dump() throws on text that isn't valid UTF-8; when that happens inside dispatch(),
// handleRequest() turns it into a 500.
Reply jsonReply(int status, const Json &body)
{
    return Reply{status, "application/json", QByteArray::fromStdString(body.dump()), false};
}

// "ok" is put in first and the fields follow in their own order. A field that is itself called
// "ok" would overwrite the flag.
Reply ok(const Json &fields = Json::object())
{
    Json body = {{"ok", true}};
    for (const auto &[key, value] : fields.items())
        body[key] = value;
    return jsonReply(200, body);
}

// `error` is a fixed code for programs to compare, and `message` is Russian text for people.
Reply fail(int status, const char *error, const std::string &message)
{
    return jsonReply(status, Json{{"ok", false}, {"error", error}, {"message", message}});
}

Reply unauthorized()
{
    return fail(401, "unauthorized", "Вход истёк или завершён на другом устройстве. Войдите снова");
}

Reply html(int status, const QString &title, const QString &bodyHtml)
{
    return Reply{status, "text/html; charset=utf-8", htmlPage(title, bodyHtml), false};
}

// The names are compared with the route table and form part of the request counters' keys. HEAD
// keeps its own name, so it doesn't pass for GET and gets a 405 from API routes and pages.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// The result has two characters per byte, so randomHex(20) is 40 characters long. The bytes come
// from the system's random source.
std::string randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex().toStdString();
}

// Built as text so that leading zeros survive: "004217" is a valid six-digit code.
std::string randomDigits(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += char('0' + QRandomGenerator::system()->bounded(10));
    return out;
}

std::string linkSecret()
{
    // Leaves out l, o, I, O, 0 and 1, which are easily misread. It also holds none of the
    // characters at which accountByLink() cuts a link, so a secret is never shortened there.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string out;
    // The "- 1" drops the terminating NUL of the array, leaving 56 characters to choose from.
    for (int i = 0; i < 24; ++i)
        out += alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))];
    return out;
}

// The digits of a phone number, with a leading Russian 8 read as +7.
std::string phoneDigits(const std::string &phone)
{
    std::string digits;
    for (char c : phone)
        if (c >= '0' && c <= '9')
            digits += c;
    // "8 (900) 123-45-67" and "+7 900 123-45-67" both give 79001234567, so either spelling leads
    // to the same code and account.
    if (digits.size() == 11 && digits[0] == '8')
        digits[0] = '7';
    return digits;
}

// Which way a code goes, by the last digit of the number, so that every way
// can be tried: 0–3 the Telegram verification service, 4–6 the bot, 7–9 SMS.
std::string channelFor(const std::string &digits)
{
    // back() needs a non-empty string; phoneRequest() has checked the length by the time it calls
    // this.
    const int last = digits.back() - '0';
    if (last <= 3)
        return "telegram_code";
    if (last <= 6)
        return "telegram";
    return "sms";
}

std::string isoDate(int daysFromToday)
{
    return QDate::currentDate().addDays(daysFromToday).toString(Qt::ISODate).toStdString();
}

// True when any of the fragments occurs. The comparison is case-sensitive, so callers pass
// lower-cased text, and the fragments are word stems: "ссылк" finds both "ссылка" and "ссылку".
bool contains(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.contains(QString::fromUtf8(w)))
            return true;
    return false;
}

} // namespace

// HTTP header names ignore case. The first match wins, and a missing header gives the same empty
// result as a blank one.
QByteArray Server::Call::header(const QByteArray &name) const
{
    for (const auto &[key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    return {};
}

// Missing and null fields both read as empty. Other values are turned into JSON text, so a code
// sent as the number 123456 still compares equal to "123456".
std::string Server::Call::text(const char *field) const
{
    const auto it = body.find(field);
    if (it == body.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string Server::Call::param(const char *name) const
{
    // Percent escapes are decoded fully, but QUrlQuery leaves "+" as a plus sign and doesn't turn
    // it into a space.
    return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toStdString();
}

Server::Server(QObject *parent)
    : QAbstractHttpServer(parent)
{
    _clock.start();
    // seed() has to come first, because reset() fills _accounts from the copies it prepares.
    seed();
    reset();
}

bool Server::start(quint16 port)
{
    // Listens on loopback, so other machines can't connect. Port 0 lets the system choose a free
    // port, and a result of 0 means that listening failed.
    const quint16 bound = listen(QHostAddress::LocalHost, port);
    if (bound == 0)
        return false;
    // Built from the port actually bound, not the one asked for, since the two differ when 0 was
    // passed.
    _origin = QStringLiteral("http://127.0.0.1:%1").arg(bound);
    return true;
}

std::string Server::linkOf(const std::string &accountKey) const
{
    const auto it = _accounts.find(accountKey);
    return it == _accounts.end() ? std::string() : personalLinkOf(it->second);
}

// Prepares three starting points: "demo" has an active subscription with a discount, "nosub" has a
// link and a first-month offer but no subscription, and "nolink" is active without a personal
// link. The random secrets are drawn once here, so reset() brings back the same links even after a
// rotation.
void Server::seed()
{
    Account demo;
    demo.key = "demo";
    demo.id = "u-100231";
    demo.name = "Алексей";
    demo.title = "@alexey_q";
    demo.kind = "telegram";
    demo.telegramId = 100231877;
    demo.active = true;
    demo.daysLeft = 17;
    demo.tariff = "1 месяц";
    demo.tariffDays = 30;
    demo.devices = 3;
    demo.connected = {{"d-7f3a1c", "iPhone 15", "2026-10-02"}, {"d-2b9e44", "MacBook Air", "2026-11-14"}};
    demo.linkSecret = linkSecret();
    demo.discountPercent = 10;
    demo.trialDays = 3;

    Account nosub;
    nosub.key = "nosub";
    nosub.id = "u-100232";
    nosub.name = "Мария";
    nosub.title = "@maria_v";
    nosub.kind = "telegram";
    nosub.telegramId = 100232455;
    nosub.active = false;
    nosub.devices = 2;
    nosub.linkSecret = linkSecret();
    nosub.firstMonthPrice = 99;
    nosub.trialDays = 3;

    Account nolink;
    nolink.key = "nolink";
    nolink.id = "u-100233";
    nolink.title = "+7 916 ***-**-12";
    nolink.kind = "phone";
    nolink.active = true;
    nolink.daysLeft = 3;
    nolink.tariff = "Пробный период";
    nolink.devices = 2;
    nolink.connected = {{"d-5c0d91", "Samsung TV", "2026-12-01"}};
    nolink.trialDays = 3;

    _seedAccounts = {{demo.key, demo}, {nosub.key, nosub}, {nolink.key, nolink}};
}

// Returns accounts, sessions and test modes to their starting values. _paymentSerial is left
// running, so payment numbers don't repeat after a reset. Replacing _accounts invalidates Account
// pointers, so none may be held across this call.
void Server::reset()
{
    _accounts = _seedAccounts;
    _tokens.clear();
    _meBodies.clear();
    _logins.clear();
    _codes.clear();
    _payments.clear();
    _counts.clear();
    _linkMode = "ok";
    _supportMode = "ok";
    _supportMessages = Json::array();
    _geoMode = "ok";
    _extraCountries = Json::array();
    _configBody.reset();
    _paidValue.reset();
    _payStatusDelayMs = 0;
    _supportDelayMs = 0;
}

// Adds a token without touching earlier ones, so an account can be signed in on several devices. A
// token works until logout, a revoke command or a reset removes it.
std::string Server::newToken(const std::string &accountKey)
{
    std::string token = "qv_" + randomHex(20);
    _tokens[token] = accountKey;
    return token;
}

std::string Server::personalLinkOf(const Account &a) const
{
    // Without a secret the result is empty instead of a bare "/sub/", which lets callers test for
    // "no link".
    if (a.linkSecret.empty())
        return {};
    return _origin.toStdString() + "/sub/" + a.linkSecret;
}

Account *Server::accountByLink(const std::string &link)
{
    const auto at = link.find("/sub/");
    if (at == std::string::npos)
        return nullptr;
    const std::string rest = link.substr(at + 5);
    // Stops at a query, fragment, slash or white space, so a link pasted with trailing text still
    // works. If none is found, npos makes substr take the rest.
    const std::string secret = rest.substr(0, rest.find_first_of("?#/ \t\r\n"));
    // Accounts without a link have an empty secret, so a bare "/sub/" would match one of them if
    // it got past this check.
    if (secret.empty())
        return nullptr;
    for (auto &[key, a] : _accounts)
        if (a.linkSecret == secret)
            return &a;
    return nullptr;
}

// Two kinds of absence are used: name, telegram_id and personal_link are left out when there is
// nothing to send, while the expiry date, tariff, addon, discount and first-month price are sent
// as null.
Json Server::meAnswer(const Account &a) const
{
    Json account = {{"id", a.id}};
    if (!a.name.empty())
        account["name"] = a.name;
    account["title"] = a.title;
    if (a.telegramId != 0)
        account["telegram_id"] = a.telegramId;
    account["kind"] = a.kind;

    Json devices = Json::array();
    for (const Device &d : a.connected)
        devices.push_back({{"id", d.id}, {"label", d.label}, {"added_at", d.addedAt}});

    Json sub = {{"active", a.active}, {"days_left", a.daysLeft}};
    // The date is counted from today on each call, so it moves with the calendar while the stored
    // number of days stays as it is. Both branches are wrapped in Json because the conditional
    // operator needs one common type.
    sub["expires_at"] = a.active ? Json(isoDate(a.daysLeft)) : Json(nullptr);
    sub["tariff"] = a.tariff.empty() ? Json(nullptr) : Json(a.tariff);
    sub["addon"] = a.tariffDays > 0 ? Json{{"tariff_days", a.tariffDays}, {"devices", a.devices}} : Json(nullptr);
    sub["devices"] = a.devices;
    sub["connected_devices"] = devices;
    if (!a.linkSecret.empty())
        sub["personal_link"] = personalLinkOf(a);

    Json me = {{"ok", true}, {"account", account}, {"subscription", sub}};
    me["discount"] =
        a.discountPercent > 0 ? Json{{"percent", a.discountPercent}, {"title", "Скидка для своих"}} : Json(nullptr);
    me["first_month_price"] = a.firstMonthPrice ? Json(*a.firstMonthPrice) : Json(nullptr);
    me["trial_days"] = a.trialDays;
    return me;
}

// The device id is "d-" plus the first six hex digits of the install id's SHA-1. The same
// installation therefore gets the same id each time, and signing in again doesn't list it twice.
void Server::bindInstall(Account &a, const QByteArray &installId)
{
    if (installId.isEmpty())
        return;
    const std::string id =
        "d-" + QCryptographicHash::hash(installId, QCryptographicHash::Sha1).toHex().left(6).toStdString();
    for (const Device &d : a.connected)
        if (d.id == id)
            return;
    a.connected.push_back({id, "Компьютер с Windows", isoDate(0)});
}

// Moves a login from waiting to approved, once. A login that is used up, already tied to an
// account or expired is refused. The account key isn't checked here, so callers must pass one that
// exists; telegramPoll() looks it up later.
bool Server::confirmLogin(DeviceLogin &login, const std::string &accountKey)
{
    if (login.consumed || !login.account.empty() || now() >= login.expiresAt)
        return false;
    login.account = accountKey;
    return true;
}

// Sees only logins still waiting for approval, so a code becomes free again once its login is
// approved or expires. The pointer refers into _logins.
Server::DeviceLogin *Server::loginByCode(const std::string &code)
{
    for (auto &[key, login] : _logins)
        if (login.code == code && !login.consumed && login.account.empty() && now() < login.expiresAt)
            return &login;
    return nullptr;
}

// Common end of the phone and link sign-ins: records the installation as a device, then issues a
// token.
Reply Server::signedIn(Account &a, const Call &call)
{
    bindInstall(a, call.header("x-install-id"));
    return ok({{"token", newToken(a.key)}});
}

// ---- request entry -------------------------------------------------------

bool Server::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The body starts as an empty object, so handlers can look up fields even when nothing was
    // sent.
    Call call{request, methodName(request.method()), request.url().path(), request.query(), Json::object()};
    Reply reply;
    // Covers failures inside the handlers, such as a lookup with at() or invalid text in dump(),
    // so that one bad request gets a 500 and the server goes on running.
    try {
        reply = dispatch(call);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ошибка при ответе на %s %s: %s\n", call.method.constData(), qPrintable(call.path),
                     e.what());
        reply = fail(500, "server_error", "На сервере что-то сломалось. Попробуйте ещё раз через минуту");
    }
    // Runs after each dispatch and before the answer is written, also when the handler failed or
    // the reply is going to hang.
    saveStateIfChanged();
    QHttpServerResponder responder = makeResponder(request, socket);
    if (reply.hang)
        return true; // never answered; the client's time-out ends it
    if (reply.delayMs > 0) {
        // The responder can be moved but not copied. The shared pointer lets the lambda own it
        // until the timer fires.
        auto later = std::make_shared<QHttpServerResponder>(std::move(responder));
        // The socket is the timer's context object, so if the client disconnects and the socket is
        // destroyed first, the lambda doesn't run. The reply is captured by value because the
        // local one is gone by then.
        QTimer::singleShot(reply.delayMs, socket, [later, reply] {
            later->write(reply.body, {{"Content-Type", reply.contentType}, {"Cache-Control", "no-store"}},
                         QHttpServerResponder::StatusCode(reply.status));
        });
        return true;
    }
    responder.write(reply.body, {{"Content-Type", reply.contentType}, {"Cache-Control", "no-store"}},
                    QHttpServerResponder::StatusCode(reply.status));
    return true;
}

void Server::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const Reply r = fail(404, "not_found", "Такого адреса нет");
    makeResponder(request, socket).write(r.body, r.contentType, QHttpServerResponder::StatusCode::NotFound);
}

namespace {

// Whether JSON text nests arrays and objects deeper than the app's own reader
// accepts (256). Parsing and copying such a body would recurse once per level.
bool nestedTooDeep(const QByteArray &text)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Brackets inside a string don't nest. After a backslash the next character is skipped, so
        // an escaped quote doesn't end the string.
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 256 levels pass and the 257th is refused. Bracket kinds aren't matched against each
            // other; malformed text is left to the parser.
            if (++depth > 256)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

Reply Server::dispatch(Call &call)
{
    const QString &path = call.path;
    const bool isDev = path.startsWith(QLatin1String("/dev/"));
    // Counted before any checks, so refused calls are included. The key looks like "GET
    // /api/app/v1/me", without the query. Test commands are left out so that they don't disturb
    // the numbers they are used to read.
    if (!isDev)
        ++_counts[(call.method + ' ' + path.toUtf8()).toStdString()];

    if (path.startsWith(kApi + QLatin1Char('/')) || isDev) {
        const QByteArray raw = call.request.body();
        // A blank POST body counts as no fields, and the body of any other method is ignored.
        if (call.method == "POST" && !raw.trimmed().isEmpty()) {
            // Must come before the parse, since it is the parser's own recursion that this limits.
            if (nestedTooDeep(raw))
                return fail(400, "bad_request", "Некорректный запрос — обновите приложение");
            // The last argument turns exceptions off: bad text gives a discarded value, checked on
            // the next line. Arrays and bare values are refused too, because handlers look fields
            // up by name.
            call.body = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
            if (call.body.is_discarded() || !call.body.is_object())
                return fail(400, "bad_request", "Некорректный запрос — обновите приложение");
        }
        return isDev ? dev(call) : api(call);
    }
    if (path.startsWith(QLatin1String("/sub/")))
        return personalLink(call);
    if (path.startsWith(QLatin1String("/geo/")))
        return geo(call);
    return page(call);
}

// ---- API -----------------------------------------------------------------

Reply Server::api(Call &call)
{
    using Handler = Reply (Server::*)(const Call &, Account *);
    struct Route {
        const char *method;
        const char *path;
        // A handler whose row says true can use its Account pointer without a null check. The
        // others may get null.
        bool signedIn;
        Handler handler;
    };
    static const Route routes[] = {
        {"GET", "/me", true, &Server::me},
        {"GET", "/servers", false, &Server::servers},
        {"GET", "/config", false, &Server::config},
        {"POST", "/auth/telegram/start", false, &Server::telegramStart},
        {"GET", "/auth/telegram/poll", false, &Server::telegramPoll},
        {"POST", "/auth/phone/request", false, &Server::phoneRequest},
        {"POST", "/auth/phone/verify", false, &Server::phoneVerify},
        {"POST", "/auth/link", false, &Server::linkSignIn},
        {"POST", "/auth/logout", true, &Server::logout},
        {"POST", "/auth/tv/approve", true, &Server::tvApprove},
        {"POST", "/devices/unbind", true, &Server::unbind},
        {"POST", "/link/rotate", true, &Server::rotate},
        {"POST", "/pay", true, &Server::pay},
        {"GET", "/pay/status", true, &Server::payStatus},
        {"POST", "/support/chat", true, &Server::support},
    };

    const QString sub = call.path.mid(kApi.size());
    const Route *route = nullptr;
    bool pathKnown = false;
    for (const Route &r : routes) {
        if (sub != QLatin1String(r.path))
            continue;
        // Remembering the path separately from the method is what tells a 404 from a 405.
        pathKnown = true;
        if (call.method == r.method)
            route = &r;
    }
    if (!pathKnown)
        return fail(404, "not_found", "Такого запроса нет — обновите приложение");
    if (!route)
        return fail(405, "method_not_allowed", "Этот запрос так не отправляют — обновите приложение");

    // A token that was sent must be valid, whatever the call.
    Account *acct = nullptr;
    const QByteArray auth = call.header("authorization");
    if (!auth.isEmpty()) {
        if (!auth.startsWith("Bearer "))
            return unauthorized();
        // Skips the seven characters of "Bearer ". me() and logout() cut the token out in the same
        // way, so the three have to stay in step.
        const auto it = _tokens.find(auth.mid(7).trimmed().toStdString());
        if (it == _tokens.end())
            return unauthorized();
        // at() throws if the account is gone. Tokens are issued for existing accounts, and reset()
        // clears both maps together, which keeps the lookup valid.
        acct = &_accounts.at(it->second);
    }
    if (route->signedIn && !acct)
        return unauthorized();
    if (call.header("x-install-id").isEmpty())
        return fail(400, "no_install_id", "Не хватает идентификатора установки — обновите приложение");
    return (this->*route->handler)(call, acct);
}

Reply Server::me(const Call &call, Account *acct)
{
    const std::string token = call.header("authorization").mid(7).trimmed().toStdString();
    // An override set through /dev/me-body is sent byte for byte without being parsed, so it can
    // even be broken JSON. It belongs to one token; other sessions of the same account get the
    // normal answer.
    const auto it = _meBodies.find(token);
    if (it != _meBodies.end() && it->second)
        return Reply{200, "application/json", QByteArray::fromStdString(*it->second), false};
    return jsonReply(200, meAnswer(*acct));
}

Reply Server::servers(const Call &, Account *)
{
    // serversAnswer() builds a new value each time, so the additions don't reach the shared
    // country table.
    Json answer = serversAnswer();
    for (const Json &entry : _extraCountries)
        answer["countries"].push_back(entry);
    return jsonReply(200, answer);
}

Reply Server::config(const Call &, Account *)
{
    // The override replaces the whole answer, "ok" included. Payments still take tariffs and
    // prices from configAnswer(), not from this value.
    if (_configBody)
        return jsonReply(200, *_configBody);
    return jsonReply(200, configAnswer());
}

// Starts a login that another place must approve. The device keeps the long key and polls with it,
// while the short code is for a person to type. Approval comes through /tg/login with the key, or
// through /tv or tvApprove() with the code.
Reply Server::telegramStart(const Call &, Account *)
{
    DeviceLogin login;
    do {
        login.code = randomDigits(6);
    } while (loginByCode(login.code));
    login.expiresAt = now() + _loginTtlMs;
    const std::string key = randomHex(16);
    _logins[key] = login;
    const std::string origin = _origin.toStdString();
    std::printf("Вход через Telegram: подтвердить — %s/tg/login?key=%s ; код устройства %s, одобрить — %s/tv?code=%s\n",
                origin.c_str(), key.c_str(), login.code.c_str(), origin.c_str(), login.code.c_str());
    // Flushed so that a program reading the output through a pipe sees the links straight away.
    std::fflush(stdout);
    return ok({{"key", key},
               {"url", origin + "/tg/login?key=" + key},
               {"code", login.code},
               {"approve_url", origin + "/tv?code=" + login.code},
               {"expires_in", _loginTtlMs / 1000}});
}

// The answer is "done": false until someone approves, then one token, then 410. Expiry also
// applies to an approved login that wasn't collected in time.
Reply Server::telegramPoll(const Call &call, Account *)
{
    const std::string key = call.param("key");
    if (key.empty())
        return fail(400, "bad_request", "Не указан ключ входа — начните вход заново");
    const auto it = _logins.find(key);
    if (it == _logins.end() || it->second.consumed || now() >= it->second.expiresAt)
        return fail(410, "expired", "Время на вход истекло — начните вход заново");
    DeviceLogin &login = it->second;
    if (login.account.empty())
        return ok({{"done", false}});
    // Marked before the token is issued, so the same key can't produce a second one.
    login.consumed = true;
    Account &a = _accounts.at(login.account);
    bindInstall(a, call.header("x-install-id"));
    return ok({{"done", true}, {"token", newToken(a.key)}});
}

Reply Server::phoneRequest(const Call &call, Account *)
{
    const std::string phone = call.text("phone");
    const std::string digits = phoneDigits(phone);
    // Fifteen digits is the longest international number. The check also guarantees channelFor() a
    // last digit.
    if (digits.size() < 10 || digits.size() > 15)
        return fail(400, "bad_phone", "Проверьте номер телефона — например, +7 900 123-45-67");
    PhoneCode code;
    code.code = randomDigits(6);
    // Ten minutes in milliseconds.
    code.expiresAt = now() + 10 * 60 * 1000;
    // A new request overwrites the earlier code and starts its attempt count afresh. The code
    // isn't part of the answer; it appears on the console and through /dev/last-code.
    _codes[digits] = code;
    const std::string channel = channelFor(digits);
    std::printf("Код входа для +%s: %s (канал %s)\n", digits.c_str(), code.code.c_str(), channel.c_str());
    std::fflush(stdout);
    return ok({{"channel", channel}});
}

// Checks expiry first, then the code, and creates the account on the first successful sign-in with
// a number.
Reply Server::phoneVerify(const Call &call, Account *)
{
    const std::string digits = phoneDigits(call.text("phone"));
    const std::string code = call.text("code");
    const auto it = _codes.find(digits);
    if (it == _codes.end() || now() >= it->second.expiresAt) {
        if (it != _codes.end())
            _codes.erase(it);
        return fail(400, "code_expired", "Код устарел — запросите новый");
    }
    if (it->second.code != code) {
        // Wrong tries one to four answer "bad_code". The fifth deletes the code, so even the right
        // one then gets "code_expired".
        if (++it->second.attempts >= 5) {
            _codes.erase(it);
            return fail(429, "too_many_attempts", "Слишком много попыток — запросите новый код");
        }
        return fail(400, "bad_code", "Неверный код — проверьте и введите ещё раз");
    }
    // A code works once. It is removed before sign-in goes on, and the iterator must not be used
    // after this.
    _codes.erase(it);

    const std::string key = "phone:" + digits;
    auto found = _accounts.find(key);
    // A new number starts with a three-day trial, two devices, its own link and a first-month
    // price of 99. A returning number keeps its account as it was.
    if (found == _accounts.end()) {
        Account a;
        a.key = key;
        a.id = "u-" + digits;
        a.title = "+" + digits;
        a.kind = "phone";
        a.active = true;
        a.daysLeft = 3;
        a.tariff = "Пробный период";
        a.devices = 2;
        a.linkSecret = linkSecret();
        a.firstMonthPrice = 99;
        a.trialDays = 3;
        found = _accounts.emplace(key, a).first;
    }
    return signedIn(found->second, call);
}

Reply Server::linkSignIn(const Call &call, Account *)
{
    // The link alone identifies the account, and an inactive subscription doesn't prevent signing
    // in.
    Account *a = accountByLink(call.text("link"));
    if (!a)
        return fail(400, "bad_link", "Ссылка не подошла — скопируйте её заново в боте: «Мой аккаунт»");
    return signedIn(*a, call);
}

Reply Server::logout(const Call &call, Account *)
{
    const std::string token = call.header("authorization").mid(7).trimmed().toStdString();
    // Ends this session alone: other tokens of the account and the device's entry in the list
    // stay.
    _tokens.erase(token);
    _meBodies.erase(token);
    return ok();
}

// The signed-in caller lends its own account to the device that shows the code; the device gets
// its token at its next poll.
Reply Server::tvApprove(const Call &call, Account *acct)
{
    const std::string code = call.text("code");
    DeviceLogin *login = code.size() == 6 ? loginByCode(code) : nullptr;
    // loginByCode() finds the login and confirmLogin() does the actual approval. Unknown, expired
    // and already approved codes give the same answer.
    if (!login || !confirmLogin(*login, acct->key))
        return fail(404, "bad_code", "Код не найден или устарел — сверьте его с экраном устройства");
    return ok();
}

Reply Server::unbind(const Call &call, Account *acct)
{
    const std::string id = call.text("id");
    auto &list = acct->connected;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->id == id) {
            // Erasing invalidates the iterator, so the loop has to end here.
            list.erase(it);
            return ok();
        }
    }
    return fail(404, "not_found", "Устройство не найдено — обновите список");
}

Reply Server::rotate(const Call &, Account *acct)
{
    if (acct->linkSecret.empty())
        return fail(409, "no_link", "У вас пока нет личной ссылки — она появится после оплаты подписки");
    // accountByLink() compares with the current secret, so the old link stops working at once.
    // User ids in the profiles are derived from the secret and change as well, while tokens stay
    // valid.
    acct->linkSecret = linkSecret();
    return ok({{"link", personalLinkOf(*acct)}});
}

// Checks the choice, works out the price on the server and stores a payment. The subscription
// isn't touched until the payment page is opened.
Reply Server::pay(const Call &call, Account *acct)
{
    const auto tariff = tariffByCode(call.text("tariff"));
    if (!tariff)
        return fail(400, "bad_tariff", "Такого тарифа нет — обновите приложение");
    const auto devicesIt = call.body.find("devices");
    // Takes JSON integers only: "3" and 3.0 are both refused.
    if (devicesIt == call.body.end() || !devicesIt->is_number_integer())
        return fail(400, "bad_devices", "Не указано число устройств");
    const int devices = devicesIt->get<int>();
    // Out-of-range counts are refused here, so the clamp inside payTotal() doesn't change a count
    // that comes this way.
    if (devices < baseDevices() || devices > maxDevices())
        return fail(400, "bad_devices",
                    "Можно выбрать от " + std::to_string(baseDevices()) + " до " + std::to_string(maxDevices()) +
                        " устройств");
    const std::string method = call.text("method");
    if (method != "sbp" && method != "crypto")
        return fail(400, "bad_method", "Такого способа оплаты нет — обновите приложение");

    Payment p;
    // The serial number alone makes the id unique; the eight random hex digits make it hard to
    // guess.
    p.id = "pay_" + std::to_string(++_paymentSerial) + "_" + randomHex(4);
    p.account = acct->key;
    p.tariffCode = call.text("tariff");
    p.method = method;
    p.devices = devices;
    // For the "demo" account, one month with 3 devices costs 199 + 50 = 249, and its 10% discount
    // brings that to 224.
    p.amount = payTotal(*tariff, devices, acct->discountPercent, acct->firstMonthPrice);
    _payments[p.id] = p;
    return ok({{"url", _origin.toStdString() + "/pay/page/" + p.id}, {"payment_id", p.id}, {"amount", p.amount}});
}

Reply Server::payStatus(const Call &call, Account *acct)
{
    const auto it = _payments.find(call.param("id"));
    // Another account's payment gets the same answer as one that doesn't exist.
    if (it == _payments.end() || it->second.account != acct->key)
        return fail(404, "not_found", "Платёж не найден");
    // An override may put any JSON value in "paid", whereas "status" continues to show the real
    // state.
    Reply r = ok(
        {{"paid", _paidValue ? *_paidValue : Json(it->second.paid)}, {"status", it->second.paid ? "paid" : "pending"}});
    r.delayMs = _payStatusDelayMs;
    return r;
}

Reply Server::support(const Call &call, Account *acct)
{
    // Recorded before the mode is looked at, so messages that are refused or left hanging also
    // show up in /dev/support-messages.
    _supportMessages.push_back(call.text("message"));
    Reply r = supportAnswer(call, acct);
    r.delayMs = _supportDelayMs;
    return r;
}

// Test modes come first, then the message is matched against word stems from top to bottom. The
// first group that matches decides the answer, so the order of the blocks is part of the
// behaviour.
Reply Server::supportAnswer(const Call &call, Account *acct)
{
    if (_supportMode == "hang")
        return Reply{200, {}, {}, true};
    if (_supportMode == "refuse")
        return fail(503, "busy", "Поддержка сейчас перегружена — напишите чуть позже");
    // This reply leaves out "answer", and the next mode sends "items" as an object instead of a
    // list; both depart from the normal shape.
    if (_supportMode == "no-answer")
        return ok({{"items", Json::array({{{"kind", "human"}, {"url", "https://t.me/quorvel_support"}}})}});
    if (_supportMode == "items-object")
        return ok({{"answer", "Вот что нашёл"}, {"items", {{"kind", "link"}, {"link", "https://quorvel.app"}}}});
    const QString text = QString::fromStdString(call.text("message")).trimmed();
    if (text.isEmpty())
        return fail(400, "empty", "Напишите, что случилось, — и я помогу");
    const QString q = text.toLower();
    const Json human = {{"kind", "human"}, {"url", "https://t.me/quorvel_support"}};

    // Must precede the other groups: the phrase itself contains "ошибк", which would otherwise
    // lead to the troubleshooting answer.
    if (q.contains(QStringLiteral("отчёт об ошибках программы")))
        return ok({{"answer", "Спасибо, отчёт получил — передал его инженерам. Пока попробуйте другую страну или "
                              "«Автовыбор»: чаще всего это помогает."},
                   {"items", Json::array({human})}});
    if (contains(q, {"человек", "оператор", "живой", "менеджер", "специалист"}))
        return ok({{"answer", "Зову специалиста — напишите ему в Telegram, он ответит в течение часа."},
                   {"items", Json::array({human})}});
    // Comes before the payment and troubleshooting groups, so "не работает ссылка" is answered
    // with the link.
    if (contains(q, {"ссылк", "ключ"})) {
        if (acct->linkSecret.empty())
            return ok({{"answer", "Личной ссылки у вас пока нет — она появится после оплаты подписки."},
                       {"items", Json::array()}});
        return ok({{"answer", "Вот ваша личная ссылка — нажмите, чтобы скопировать. Если ею поделились, смените "
                              "её в профиле: старая перестанет работать."},
                   {"items", Json::array({{{"kind", "link"}, {"link", personalLinkOf(*acct)}}})}});
    }
    if (contains(q, {"оплат", "продл", "подписк", "тариф", "цен", "стоит"})) {
        // The price of 199 is written into the text, so it has to be changed together with the
        // one-month tariff in configAnswer(). daysWord() supplies the matching form: 17 gives "17
        // дней".
        const std::string answer =
            acct->active ? "Подписка активна: осталось " + std::to_string(acct->daysLeft) + " " +
                               daysWord(acct->daysLeft) + ". Продлить можно во вкладке «Подписка» — от 199" + kNbsp +
                               "₽ в месяц, без автосписаний."
                         : std::string("Подписка сейчас не активна. Продлите её во вкладке «Подписка»: оплата через "
                                       "СБП занимает минуту.");
        return ok({{"answer", answer}, {"items", Json::array()}});
    }
    if (contains(q, {"не работает", "не подключ", "не включ", "ошибк", "медлен", "не открыва", "тормоз"}))
        return ok({{"answer", "Давайте проверим по шагам: 1) выключите и включите VPN; 2) выберите другую страну или "
                              "«Автовыбор»; 3) если не помогло — напишите специалисту, приложив отчёт об ошибках."},
                   {"items", Json::array({human})}});
    if (contains(q, {"привет", "здравств", "добрый"}))
        return ok(
            {{"answer", "Здравствуйте! Чем помочь — с подключением, оплатой или ссылкой?"}, {"items", Json::array()}});
    return ok({{"answer", "Пока не понял вопрос. Расскажите подробнее, что случилось, — или позовите человека."},
               {"items", Json::array()}});
}

// ---- personal link and geo files -----------------------------------------

Reply Server::personalLink(const Call &call)
{
    // The modes apply before the link is examined, so they affect every personal link, valid or
    // not.
    if (_linkMode == "hang")
        return Reply{200, {}, {}, true};
    if (_linkMode == "402")
        return fail(402, "no_sub", "Подписка не активна — продлите её, чтобы подключиться");
    if (_linkMode == "403")
        return fail(403, "link_revoked", "Ссылка больше не действует — возьмите новую в приложении");
    if (_linkMode == "500")
        return fail(500, "server_error", "На сервере что-то сломалось. Попробуйте ещё раз через минуту");

    Account *a = accountByLink(call.path.toStdString());
    // accountByLink() stops at the next slash, so "/sub/abc/extra" would pass for "abc". Requiring
    // exactly two slashes refuses such paths.
    if (!a || call.path.count(QLatin1Char('/')) != 2)
        return fail(403, "link_revoked", "Ссылка больше не действует — возьмите новую в приложении");
    if (call.header("x-hwid").isEmpty())
        return fail(400, "no_hwid", "Ссылка открывается только из приложения Quorvel");
    // Tested after the link and the device header, so 402 is given only for a link that exists.
    if (!a->active)
        return fail(402, "no_sub", "Подписка не активна — продлите её, чтобы подключиться");
    // The link's secret is the seed in both forms, so user ids stay the same until the link is
    // rotated.
    if (call.param("format") == "xray")
        return Reply{200, "application/json", QByteArray::fromStdString(xrayProfiles(a->linkSecret).dump(2)), false};
    return Reply{200, "text/plain; charset=utf-8", vlessSubscription(a->linkSecret), false};
}

Reply Server::geo(const Call &call)
{
    // Points at one of the two static byte arrays, so choosing a file copies nothing.
    const QByteArray *file = nullptr;
    if (call.path == QLatin1String("/geo/geoip-lite.dat"))
        file = &geoIpFile();
    else if (call.path == QLatin1String("/geo/geosite-lite.dat"))
        file = &geoSiteFile();
    // An unknown name gives 404 in every mode, because this check precedes the others.
    if (!file || _geoMode == "404")
        return Reply{404, "text/plain; charset=utf-8", "not found\n", false};
    if (_geoMode == "hang")
        return Reply{200, {}, {}, true};
    // Cuts the file to one byte under 1 KiB. The geoip list is 7078 bytes long, so the cut falls
    // inside its first entry.
    if (_geoMode == "small")
        return Reply{200, "application/octet-stream", file->left(1023), false};
    return Reply{200, "application/octet-stream", *file, false};
}

// ---- pages ---------------------------------------------------------------

Reply Server::page(const Call &call)
{
    const QString &path = call.path;
    if (call.method != "GET")
        return html(405, QStringLiteral("Так нельзя"), QStringLiteral("<p>Эту страницу можно только открыть.</p>"));

    if (path == QLatin1String("/") || path.isEmpty())
        return html(200, QStringLiteral("Quorvel"),
                    QStringLiteral("<p>Служебный сервер Quorvel для разработки.</p>"
                                   "<p><a href=\"/terms\">Условия и конфиденциальность</a> · "
                                   "<a href=\"/tv\">Вход на телевизоре</a></p>"));

    if (path == QLatin1String("/terms"))
        return html(
            200, QStringLiteral("Условия и конфиденциальность"),
            QStringLiteral(
                "<p>Quorvel — сервис защищённого подключения к интернету. Подписка оплачивается за выбранный "
                "период, без автосписаний; число устройств зависит от тарифа.</p>"
                "<p>Мы не храним историю посещённых сайтов и содержимое трафика. Для работы сервиса мы храним "
                "идентификатор аккаунта, список подключённых устройств и сведения об оплатах.</p>"
                "<p>Личная ссылка — ключ к вашей подписке. Не передавайте её другим; если ею поделились, смените её "
                "в приложении: старая перестанет работать.</p>"
                "<p class=\"muted\">Вопросы — в поддержку из приложения или в Telegram.</p>"));

    // Without a code this shows a form, which submits back to the same address with the code in
    // the query. With a code, opening the page approves the login.
    if (path == QLatin1String("/tv")) {
        const std::string code = call.param("code");
        if (code.empty())
            return html(200, QStringLiteral("Вход на телевизоре"),
                        QStringLiteral("<p>Введите код с экрана телевизора или компьютера:</p>"
                                       "<form method=\"get\" action=\"/tv\"><input name=\"code\" inputmode=\"numeric\" "
                                       "maxlength=\"6\" autofocus> <button>Подключить</button></form>"));
        // The form sends no account, so "demo" is used unless the address names another one.
        const std::string account = call.param("account").empty() ? "demo" : call.param("account");
        DeviceLogin *login = loginByCode(code);
        // confirmLogin() changes the login, so it stands last and runs only when the code and the
        // account are both good.
        if (!login || !_accounts.count(account) || !confirmLogin(*login, account))
            return html(404, QStringLiteral("Код не подошёл"),
                        QStringLiteral("<p>Код %1 не найден или устарел — сверьте его с экраном устройства.</p>"
                                       "<p><a href=\"/tv\">Ввести другой код</a></p>")
                            .arg(QString::fromStdString(code).toHtmlEscaped()));
        return html(200, QStringLiteral("Устройство подключено ✓"),
                    QStringLiteral("<p>Телевизор войдёт в Quorvel через несколько секунд.</p>"));
    }

    if (path == QLatin1String("/tg/login")) {
        const auto it = _logins.find(call.param("key"));
        const std::string account = call.param("account").empty() ? "demo" : call.param("account");
        // Opening the same link a second time gives 410, because the login already has an account
        // by then.
        if (it == _logins.end() || !_accounts.count(account) || !confirmLogin(it->second, account))
            return html(410, QStringLiteral("Ссылка устарела"),
                        QStringLiteral("<p>Эта ссылка для входа больше не действует. Начните вход в приложении "
                                       "заново.</p>"));
        return html(200, QStringLiteral("Вход подтверждён ✓"),
                    QStringLiteral("<p>Вернитесь в приложение Quorvel — оно откроется само.</p>"));
    }

    if (path.startsWith(QLatin1String("/pay/page/"))) {
        // Skips the ten characters of "/pay/page/".
        const auto it = _payments.find(path.mid(10).toStdString());
        if (it == _payments.end())
            return html(404, QStringLiteral("Платёж не найден"),
                        QStringLiteral("<p>Такого платежа нет. Начните оплату в приложении заново.</p>"));
        Payment &p = it->second;
        const auto tariff = tariffByCode(p.tariffCode);
        // Dereferenced without a check because pay() stores a payment only after finding its
        // tariff among the built-in ones.
        const int days = tariff->value("days", 30);
        // Opening the page is what completes the payment. The flag lets a reload show the page
        // again without adding the days twice.
        if (!p.paid) {
            p.paid = true;
            Account &a = _accounts.at(p.account);
            // Needs the old value of `active`, so it comes before the next line. With 17 days
            // left, a 30-day tariff gives 47; an inactive account starts at 30.
            a.daysLeft = a.active ? a.daysLeft + days : days;
            a.active = true;
            a.tariff = tariff->value("name", "");
            a.tariffDays = days;
            a.devices = p.devices;
        }
        return html(200, QStringLiteral("Оплата прошла ✓"),
                    QStringLiteral("<p>Списано %1%2₽ (%3). Подписка продлена на %4 %5.</p>"
                                   "<p>Вернитесь в приложение Quorvel.</p>")
                        .arg(p.amount)
                        .arg(QString::fromUtf8(kNbsp))
                        .arg(p.method == "crypto" ? QStringLiteral("криптовалютой") : QStringLiteral("через СБП"))
                        .arg(days)
                        .arg(QString::fromStdString(daysWord(days))));
    }

    return html(404, QStringLiteral("Страница не найдена"), QStringLiteral("<p>Такой страницы нет.</p>"));
}

// ---- test controls -------------------------------------------------------

Reply Server::dev(Call &call)
{
    const QString what = call.path.mid(5);
    const bool post = call.method == "POST";
    // Any method other than POST counts as a read.
    auto expect = [&](bool wantPost) { return post == wantPost; };

    if (what == QLatin1String("session") && expect(true)) {
        const std::string account = call.text("account");
        if (!_accounts.count(account))
            return fail(400, "unknown_account", "Нет такого аккаунта: " + account);
        // Signs in directly, without a login step and without adding a device to the account.
        return ok({{"token", newToken(account)}});
    }
    if (what == QLatin1String("revoke") && expect(true)) {
        _tokens.erase(call.text("token"));
        _meBodies.erase(call.text("token"));
        return ok();
    }
    if (what == QLatin1String("me-body") && expect(true)) {
        const std::string token = call.text("token");
        if (!_tokens.count(token))
            return fail(404, "unknown_token", "Нет такого токена");
        const auto body = call.body.find("body");
        if (body == call.body.end() || body->is_null())
            _meBodies.erase(token);
        else
            _meBodies[token] = body->is_string() ? body->get<std::string>() : body->dump();
        return ok();
    }
    if (what == QLatin1String("counts") && expect(false)) {
        Json counts = Json::object();
        for (const auto &[key, n] : _counts)
            counts[key] = n;
        return ok({{"counts", counts}});
    }
    if (what == QLatin1String("link-mode") && expect(true)) {
        const std::string mode = call.text("mode");
        if (mode != "ok" && mode != "402" && mode != "403" && mode != "500" && mode != "hang")
            return fail(400, "bad_mode", "Режим: ok, 402, 403, 500 или hang");
        _linkMode = mode;
        return ok();
    }
    if (what == QLatin1String("extra-country") && expect(true)) {
        // A country in the public list that no subscription's configuration has.
        const auto entry = call.body.find("entry");
        if (entry == call.body.end() || !entry->is_object())
            return fail(400, "bad_entry", "Нужен объект entry");
        _extraCountries.push_back(*entry);
        return ok();
    }
    if (what == QLatin1String("support-mode") && expect(true)) {
        const std::string mode = call.text("mode");
        if (mode != "ok" && mode != "hang" && mode != "refuse" && mode != "no-answer" && mode != "items-object")
            return fail(400, "bad_mode", "Режим: ok, hang, refuse, no-answer или items-object");
        // "delay_ms": how long each answer waits (0 when absent).
        const auto delay = call.body.find("delay_ms");
        // Set only after the mode has passed its check, so a refused request changes neither
        // setting. Zero or a negative number means no delay.
        _supportDelayMs = delay != call.body.end() && delay->is_number_integer() ? delay->get<int>() : 0;
        _supportMode = mode;
        return ok();
    }
    if (what == QLatin1String("support-messages") && expect(false))
        return ok({{"messages", _supportMessages}});
    if (what == QLatin1String("geo-mode") && expect(true)) {
        const std::string mode = call.text("mode");
        if (mode != "ok" && mode != "404" && mode != "hang" && mode != "small")
            return fail(400, "bad_mode", "Режим: ok, 404, hang или small");
        _geoMode = mode;
        return ok();
    }
    if (what == QLatin1String("last-code") && expect(false)) {
        // Goes through the same digit clean-up as phoneRequest(), so any spelling of the number
        // works. Reading a code doesn't use it up.
        const auto it = _codes.find(phoneDigits(call.param("phone")));
        if (it == _codes.end())
            return fail(404, "not_found", "Для этого номера кода нет");
        return ok({{"code", it->second.code}});
    }
    if (what == QLatin1String("config-body") && expect(true)) {
        const auto body = call.body.find("body");
        if (body == call.body.end() || body->is_null())
            _configBody.reset();
        else
            _configBody = *body;
        return ok();
    }
    if (what == QLatin1String("pay-status") && expect(true)) {
        // "paid": the value every status answer carries (absent or null: the truth);
        // "delay_ms": how long each status answer waits.
        const auto paid = call.body.find("paid");
        if (paid == call.body.end() || paid->is_null())
            _paidValue.reset();
        else
            _paidValue = *paid;
        const auto delay = call.body.find("delay_ms");
        // Both settings are written on each call, so leaving out "delay_ms" sets the delay back to
        // zero.
        _payStatusDelayMs = delay != call.body.end() && delay->is_number_integer() ? delay->get<int>() : 0;
        return ok();
    }
    if (what == QLatin1String("reset") && expect(true)) {
        reset();
        return ok();
    }
    if (what == QLatin1String("link") && expect(false)) {
        const std::string account = call.param("account").empty() ? "demo" : call.param("account");
        if (!_accounts.count(account))
            return fail(400, "unknown_account", "Нет такого аккаунта: " + account);
        const std::string link = linkOf(account);
        // An account without a link gives null, not an empty string.
        return ok({{"link", link.empty() ? Json(nullptr) : Json(link)}});
    }
    if (what == QLatin1String("expire-login") && expect(true)) {
        const std::string key = call.text("key");
        for (auto &[k, login] : _logins)
            if (key.empty() || k == key)
                login.expiresAt = now();
        return ok();
    }
    return fail(404, "not_found", "Такой проверочной команды нет");
}

} // namespace devserver
