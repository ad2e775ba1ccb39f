// quorvel-devserver — a stand-in for the Quorvel backend on 127.0.0.1, with
// seeded demo accounts, for development and the app's end-to-end tests.
//
//   quorvel-devserver [--port N] [--login-ttl SECONDS] [--state FILE] [--reset]
//
// The first line of stdout is the origin, exactly "http://127.0.0.1:PORT"
// (--port 0 picks a free port; the default is 8787); a short banner follows.
// Phone sign-in codes and the confirm address of every Telegram sign-in are
// printed on stdout too.
//
// Accounts, tokens, personal links, devices and payments are kept in a JSON
// file (--state; by default state.json in the user's data folder, e.g.
// ~/.local/share/quorvel-devserver), so a restart keeps every sign-in.
// --reset starts from the seeded accounts again and overwrites the file.
//
// API under /api/app/v1: every answer is one JSON object, {"ok": true, …} or
// {"ok": false, "error": code, "message": Russian text}. Every call needs the
// header X-Install-Id; a sent "Authorization: Bearer <token>" must be valid
// (401 "unauthorized" otherwise, on every call).
//   GET  /me                    account, subscription, discount, first_month_price, trial_days   (token)
//   GET  /servers               countries: id, country, ping, works
//   GET  /config                tariffs, devices, crypto_enabled, test_days
//   POST /auth/telegram/start   key, url, code, approve_url (the key expires after --login-ttl, 300 s)
//   GET  /auth/telegram/poll    ?key= → done false | done true + token; 410 when expired or used
//   POST /auth/phone/request    {phone} → channel by the number's last digit: 0–3 "telegram_code",
//                               4–6 "telegram", 7–9 "sms"
//   POST /auth/phone/verify     {phone, code} → token (a new phone account on a trial)
//   POST /auth/link             {link} → token of the account that owns the personal link
//   POST /auth/logout           ends the token                                                  (token)
//   POST /auth/tv/approve       {code} confirms a pending device login for this account         (token)
//   POST /devices/unbind        {id}                                                            (token)
//   POST /link/rotate           new personal link; the old one answers 403                      (token)
//   POST /pay                   {tariff, devices, method: sbp|crypto} → url, payment_id, amount (token)
//   GET  /pay/status            ?id= → paid                                                     (token)
//   POST /support/chat          {message} → answer, items (kinds "link" and "human")            (token)
//
// Outside the API:
//   GET /sub/<secret>?format=xray   with header x-hwid: JSON array of Xray client profiles, one per
//                                   country; without x-hwid 400; unknown or rotated link 403;
//                                   inactive subscription 402. Without ?format=xray: base64 vless list.
//   GET /geo/geoip-lite.dat, /geo/geosite-lite.dat   geo data in the Xray core's format
//   GET /terms, /tv (form; ?code=NNNNNN approves that device login), /tg/login?key= (confirms a
//       Telegram device login), /pay/page/<id> (marks the payment paid). /tv and /tg/login sign in
//       as "demo", or as ?account=<name>.
//
// Test controls under /dev (plain JSON, no token, not counted):
//   POST /dev/session {"account": "demo"|"nosub"|"nolink"} → {"ok": true, "token": …}
//        demo: active with a personal link; nosub: inactive (its link answers 402);
//        nolink: active trial without personal_link and link
//   POST /dev/revoke {"token"}                 the token answers 401 from now on
//   POST /dev/me-body {"token", "body": text|null}   GET /me for that token answers this text
//                                              byte for byte; null goes back to the real answer
//   GET  /dev/counts                           {"counts": {"GET /api/app/v1/servers": n, …}}
//   POST /dev/link-mode {"mode": "ok"|"402"|"403"|"500"|"hang"}   personal-link downloads
//   POST /dev/extra-country {"entry": {…}}   adds the entry to GET /servers; no personal link has it
//   POST /dev/geo-mode {"mode": "ok"|"404"|"hang"|"small"}        geo files ("small": 1023 bytes)
//   POST /dev/support-mode {"mode": "ok"|"hang"|"refuse"|"no-answer"|"items-object", "delay_ms": N}
//        support answers: the keyword bot, never, 503 with a message, items without "answer", "items" not
//        a list; each after N ms (0 when absent)
//   GET  /dev/support-messages                 {"messages": [every support message received, oldest first]}
//   GET  /dev/last-code?phone=…                {"code": …}
//   GET  /dev/link?account=demo                {"link": … or null}
//   POST /dev/expire-login {"key"}             expires that device login (all without a key)
//   POST /dev/config-body {"body": object|null}   GET /config answers this object
//   POST /dev/pay-status {"paid": any|null, "delay_ms": n}   every payment status answer carries
//                                              this "paid" and waits n ms
//   POST /dev/reset                            back to the seeded state (tokens, counts and modes too)
//
// "hang" answers are simply never written: the request's connection stays
// open on the event loop until the client gives up.

#include "dev_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in Quorvel backend on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free)."),
                                        QStringLiteral("N"), QStringLiteral("8787"));
    const QCommandLineOption ttlOption(QStringLiteral("login-ttl"),
                                       QStringLiteral("Seconds until a device-login key expires."),
                                       QStringLiteral("SECONDS"), QStringLiteral("300"));
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral("File that keeps accounts, tokens and payments (default: state.json in the data folder)."),
        QStringLiteral("FILE"));
    const QCommandLineOption resetOption(QStringLiteral("reset"),
                                         QStringLiteral("Start from the seeded accounts, forgetting the kept state."));
    parser.addOption(portOption);
    parser.addOption(ttlOption);
    parser.addOption(stateOption);
    parser.addOption(resetOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    bool ttlOk = false;
    const int ttl = parser.value(ttlOption).toInt(&ttlOk);
    if (!portOk || port > 65535 || !ttlOk || ttl < 1) {
        std::fprintf(stderr, "quorvel-devserver: bad --port or --login-ttl\n");
        return 2;
    }

    devserver::Server server;
    server.setLoginTtlSeconds(ttl);
    const QString statePath =
        parser.isSet(stateOption)
            ? parser.value(stateOption)
            : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/state.json");
    QString stateError;
    if (!server.useStateFile(statePath, parser.isSet(resetOption), &stateError)) {
        std::fprintf(stderr,
                     "quorvel-devserver: cannot use the state file %s: %s\n"
                     "Start it with --reset to begin afresh from the seeded accounts.\n",
                     qPrintable(QDir::toNativeSeparators(statePath)), qPrintable(stateError));
        return 1;
    }
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "quorvel-devserver: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }

    const QByteArray origin = server.origin().toUtf8();
    std::printf("%s\n", origin.constData());
    std::fflush(stdout);
    std::printf("Quorvel dev server: API %s/api/app/v1, test controls %s/dev/…\n"
                "  demo personal link: %s\n"
                "  sign-in codes for phone numbers and Telegram confirm addresses are printed here.\n"
                "  state kept in %s%s\n",
                origin.constData(), origin.constData(), server.linkOf("demo").c_str(),
                qPrintable(QDir::toNativeSeparators(statePath)), parser.isSet(resetOption) ? " (started afresh)" : "");
    std::fflush(stdout);
    return app.exec();
}
