// End-to-end checks of the stand-in service, run as a child process.

#include "platform/network.h"
#include "support/test_support.h"

#include <QNetworkReply>
#include <QtTest>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace QTest {
// Lets QCOMPARE print both JSON values when they differ. Qt Test frees the text with delete[], so
// it has to come from qstrdup.
template <> inline char *toString(const Json &value)
{
    return qstrdup(value.dump().c_str());
}
} // namespace QTest

namespace {

// One answer in both forms: the raw bytes for exact comparisons and failure messages, and the
// parsed JSON, which is a discarded value when the body is not JSON.
struct Answer {
    int status = 0;
    QByteArray raw;
    Json json;
};

Json parse(const QByteArray &raw)
{
    return Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
}

// Sent by default, because the service answers 400 no_install_id to an app request without it.
// Tests of that refusal, and of plain pages, pass an empty list instead.
const QList<std::pair<QByteArray, QByteArray>> kInstall = {{"X-Install-Id", "0123456789abcdef"}};

// A null body sends no body at all, while Json::object() sends "{}"; the two are different
// requests. A token that is not empty is added to the given headers as a bearer token, so an empty
// one means signed out.
Answer callOn(qvtest::DevServer &server, const QByteArray &verb, const QString &path, const Json &body = nullptr,
              const QString &token = {}, QList<std::pair<QByteArray, QByteArray>> headers = kInstall)
{
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toUtf8()});
    const QByteArray data = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    auto [status, raw] = server.request(verb, path, data, headers);
    return {status, raw, parse(raw)};
}

// The secret part of a personal link, which stays when the port changes.
QString linkSecretOf(const std::string &link)
{
    const QString text = QString::fromStdString(link);
    return text.mid(text.indexOf(QStringLiteral("/sub/")));
}

} // namespace

// Most tests share one service, started once and put back to its seeded state before each test
// function and data row. Tests that restart the service or prepare its state file make a DevServer
// of their own, so the shared one keeps running for the others.
class TestDevServer : public QObject {
    Q_OBJECT

private:
    qvtest::DevServer _server;

    Answer call(const QByteArray &verb, const QString &path, const Json &body = nullptr, const QString &token = {},
                QList<std::pair<QByteArray, QByteArray>> headers = kInstall)
    {
        return callOn(_server, verb, path, body, token, headers);
    }
    Answer api(const QByteArray &verb, const QString &path, const Json &body = nullptr, const QString &token = {})
    {
        return call(verb, QStringLiteral("/api/app/v1") + path, body, token);
    }
    // Signs in through the test controls, without any of the login flows. The result is empty when
    // the answer holds no token, so a test that depends on it should check that first.
    QString session(const char *account)
    {
        const Answer a = call("POST", QStringLiteral("/dev/session"), Json{{"account", account}});
        return QString::fromStdString(a.json.value("token", ""));
    }
    // Asked anew at each call, because rotating the link or resetting the service changes it.
    QString demoLink()
    {
        return QString::fromStdString(call("GET", QStringLiteral("/dev/link?account=demo")).json.value("link", ""));
    }
    // A GET of a full address on the server (the personal link, pages).
    Answer fetch(const QString &url, const QList<std::pair<QByteArray, QByteArray>> &headers = {})
    {
        // The origin is cut off by length alone, without comparing it, so the address must belong
        // to this server. The path goes through call() and gets the origin back there.
        QString path = url;
        path.remove(0, _server.origin().size());
        return call("GET", path, nullptr, {}, headers);
    }
    // A failed check returns from this function only: the test is marked as failed, but the caller
    // goes on with its next line. The fallbacks are chosen to fail, so an answer without "ok"
    // reads as true and does not match false.
    static void checkFailure(const Answer &a, int status, const char *error)
    {
        QCOMPARE(a.status, status);
        QVERIFY2(a.json.is_object(), a.raw.constData());
        QCOMPARE(a.json.value("ok", true), false);
        QCOMPARE(a.json.value("error", ""), std::string(error));
        QVERIFY(!a.json.value("message", "").empty());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(_server.start(), "the stand-in service did not start");
        // The address must be the very first line of the output, ended by a newline; start()
        // itself accepts it anywhere in the text.
        QVERIFY(QRegularExpression(QStringLiteral(R"(^http://127\.0\.0\.1:\d+\n)"))
                    .match(QString::fromUtf8(_server.output()))
                    .hasMatch());
    }

    // Tokens, link and geo modes, set bodies and request counts of the previous test end here, so
    // the tests do not depend on their order.
    void init() { QCOMPARE(call("POST", QStringLiteral("/dev/reset")).status, 200); }

    void envelopeAndTokens()
    {
        // Three refusals that must stay apart: a known path without a token, an unknown path, and
        // a request without the install header.
        checkFailure(api("GET", QStringLiteral("/me")), 401, "unauthorized");
        checkFailure(api("GET", QStringLiteral("/nowhere")), 404, "not_found");
        checkFailure(call("GET", QStringLiteral("/api/app/v1/servers"), nullptr, {}, {}), 400, "no_install_id");

        const QString token = session("demo");
        QVERIFY(!token.isEmpty());
        const Answer me = api("GET", QStringLiteral("/me"), nullptr, token);
        QCOMPARE(me.status, 200);
        QCOMPARE(me.json["ok"], true);
        // A reference into `me`, which has to outlive it.
        const Json &sub = me.json["subscription"];
        QCOMPARE(sub["active"], true);
        QVERIFY(sub["days_left"].get<int>() > 3);
        QCOMPARE(QString::fromStdString(sub["personal_link"].get<std::string>()), demoLink());
        QVERIFY(sub["connected_devices"].is_array());
        for (const char *key : {"account", "discount", "first_month_price", "trial_days"})
            QVERIFY2(me.json.contains(key), key);

        // This account has a subscription but no personal link, and neither key may appear, not
        // even with an empty value. The next account has no active subscription.
        const Json noLink = api("GET", QStringLiteral("/me"), nullptr, session("nolink")).json["subscription"];
        QVERIFY(!noLink.contains("personal_link") && !noLink.contains("link"));
        QCOMPARE(api("GET", QStringLiteral("/me"), nullptr, session("nosub")).json["subscription"]["active"], false);

        const Answer servers = api("GET", QStringLiteral("/servers"));
        QCOMPARE(servers.status, 200);
        const Json &countries = servers.json["countries"];
        QVERIFY(countries.size() >= 5);
        // The list must offer a country for each speed band and one that does not work. The bands
        // meet without a gap: 69 is fast, 70 and 129 are medium, 130 is slow.
        bool fast = false, medium = false, slow = false, broken = false;
        for (const Json &c : countries) {
            QVERIFY(c["id"].is_string());
            const int ping = c["ping"];
            fast |= ping < 70;
            medium |= ping >= 70 && ping < 130;
            slow |= ping >= 130;
            broken |= c["works"] == false;
        }
        QVERIFY(fast && medium && slow && broken);

        // The list of servers is open to requests without a token, as above, but a revoked token
        // is refused there too instead of being treated as signed out.
        QCOMPARE(call("POST", QStringLiteral("/dev/revoke"), Json{{"token", token.toStdString()}}).status, 200);
        checkFailure(api("GET", QStringLiteral("/me"), nullptr, token), 401, "unauthorized");
        checkFailure(api("GET", QStringLiteral("/servers"), nullptr, token), 401, "unauthorized");
    }

    // A body nested deeper than the app's reader accepts is refused, not
    // parsed: the service stays up.
    void deepBodyIsRefused()
    {
        // 100000 nested arrays in the "link" field, sent as raw bytes through the server object
        // because call() takes a built Json value. The request for the servers afterwards shows
        // that the process survived.
        const QByteArray deep = "{\"link\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
        auto [status, raw] = _server.request("POST", QStringLiteral("/api/app/v1/auth/link"), deep,
                                             {{"X-Install-Id", "0123456789abcdef"}});
        checkFailure({status, raw, parse(raw)}, 400, "bad_request");
        QCOMPARE(api("GET", QStringLiteral("/servers")).status, 200);
    }

    // The token won by the first login is needed again below, where it approves the second one as
    // the signed-in device.
    void telegramLogin()
    {
        // Confirmed by opening the confirm page.
        const Json start = api("POST", QStringLiteral("/auth/telegram/start"), Json::object()).json;
        const QString key = QString::fromStdString(start["key"].get<std::string>());
        const QString poll = QStringLiteral("/auth/telegram/poll?key=") + key;
        // Polling before the confirmation changes nothing: the same key is confirmed by opening
        // the page and polled again.
        QCOMPARE(api("GET", poll).json["done"], false);
        QCOMPARE(fetch(QString::fromStdString(start["url"].get<std::string>())).status, 200);
        const Answer done = api("GET", poll);
        QCOMPARE(done.json["done"], true);
        const QString token = QString::fromStdString(done.json["token"].get<std::string>());
        QCOMPARE(api("GET", QStringLiteral("/me"), nullptr, token).json["account"]["name"], "Алексей");
        // The key is good for one token: once a poll has handed it out, the next one answers as
        // for an expired key.
        checkFailure(api("GET", poll), 410, "expired");

        // Confirmed from another device with the six-digit code.
        const Json tv = api("POST", QStringLiteral("/auth/telegram/start")).json;
        const std::string code = tv["code"];
        QCOMPARE(code.size(), size_t(6));
        QCOMPARE(QString::fromStdString(tv["approve_url"].get<std::string>()),
                 _server.origin() + QStringLiteral("/tv?code=") + QString::fromStdString(code));
        // Seven characters with a letter can never equal a real six-digit code, so this refusal
        // does not depend on the code drawn.
        checkFailure(api("POST", QStringLiteral("/auth/tv/approve"), Json{{"code", "000000x"}}, token), 404,
                     "bad_code");
        QCOMPARE(api("POST", QStringLiteral("/auth/tv/approve"), Json{{"code", code}}, token).status, 200);
        QCOMPARE(api("GET",
                     QStringLiteral("/auth/telegram/poll?key=") + QString::fromStdString(tv["key"].get<std::string>()))
                     .json["done"],
                 true);

        // An expired key answers 410, and so does its confirm page.
        const Json old = api("POST", QStringLiteral("/auth/telegram/start")).json;
        // The test control ends the key at once, so the test need not wait for it to run out.
        QCOMPARE(call("POST", QStringLiteral("/dev/expire-login"), Json{{"key", old["key"]}}).status, 200);
        checkFailure(api("GET", QStringLiteral("/auth/telegram/poll?key=") +
                                    QString::fromStdString(old["key"].get<std::string>())),
                     410, "expired");
        QCOMPARE(fetch(QString::fromStdString(old["url"].get<std::string>())).status, 410);
    }

    // The number is written in three ways, +7 900 123-45-67, 79001234567 and 89001234567, and the
    // service must take them as one; otherwise the code would not be found or would not fit.
    void phoneSignIn()
    {
        const Answer sent = api("POST", QStringLiteral("/auth/phone/request"), Json{{"phone", "+7 900 123-45-67"}});
        QCOMPARE(sent.status, 200);
        QVERIFY(!sent.json.value("channel", "").empty());
        checkFailure(api("POST", QStringLiteral("/auth/phone/request"), Json{{"phone", "12"}}), 400, "bad_phone");

        const Json last = call("GET", QStringLiteral("/dev/last-code?phone=79001234567")).json;
        const std::string code = last.value("code", "");
        QCOMPARE(code.size(), size_t(6));
        // Picks a code that surely differs from the real one: 000000, or 111111 in case the real
        // one is 000000.
        const std::string wrong = code == "000000" ? "111111" : "000000";
        checkFailure(
            api("POST", QStringLiteral("/auth/phone/verify"), Json{{"phone", "+7 900 123-45-67"}, {"code", wrong}}),
            400, "bad_code");
        // The right code still works after one wrong try.
        const Answer ok =
            api("POST", QStringLiteral("/auth/phone/verify"), Json{{"phone", "89001234567"}, {"code", code}});
        QCOMPARE(ok.status, 200);
        const QString token = QString::fromStdString(ok.json["token"].get<std::string>());
        QCOMPARE(api("GET", QStringLiteral("/me"), nullptr, token).json["account"]["kind"], "phone");
    }

    void linkSignInAndRotation()
    {
        const QString oldLink = demoLink();
        // The link is wrapped in a sentence, as a user may paste a whole message, and the service
        // has to find it in there.
        const Answer signedIn = api("POST", QStringLiteral("/auth/link"),
                                    Json{{"link", "Ваша ссылка: " + oldLink.toStdString() + " — не делитесь"}});
        QCOMPARE(signedIn.status, 200);
        const QString token = QString::fromStdString(signedIn.json["token"].get<std::string>());

        QCOMPARE(api("POST", QStringLiteral("/link/rotate"), Json::object(), token).status, 200);
        // The token from before the rotation still works; only the link has changed.
        const QString newLink = QString::fromStdString(
            api("GET", QStringLiteral("/me"), nullptr, token).json["subscription"]["personal_link"].get<std::string>());
        QVERIFY(newLink != oldLink);
        QCOMPARE(newLink, demoLink());
        // The x-hwid header is sent so that the refusal comes from the revoked link and not from a
        // missing header, which would give 400.
        checkFailure(fetch(oldLink + QStringLiteral("?format=xray"), {{"x-hwid", "abc"}}), 403, "link_revoked");
        QCOMPARE(fetch(newLink + QStringLiteral("?format=xray"), {{"x-hwid", "abc"}}).status, 200);
        checkFailure(api("POST", QStringLiteral("/auth/link"), Json{{"link", oldLink.toStdString()}}), 400, "bad_link");
    }

    void personalLinkConfig_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("hwid");
        QTest::addColumn<int>("status");
        QTest::newRow("profiles") << QByteArray("ok") << true << 200;
        // Same mode as the row above, so the missing header alone accounts for the 400.
        QTest::newRow("without x-hwid") << QByteArray("ok") << false << 400;
        QTest::newRow("402") << QByteArray("402") << true << 402;
        QTest::newRow("403") << QByteArray("403") << true << 403;
        QTest::newRow("500") << QByteArray("500") << true << 500;
    }

    // Each row sets the mode of the link and fetches the configuration. Rows with a failure end at
    // the status; the others go on to check the profiles.
    void personalLinkConfig()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, hwid);
        QFETCH(int, status);
        QCOMPARE(call("POST", QStringLiteral("/dev/link-mode"), Json{{"mode", mode.toStdString()}}).status, 200);
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (hwid)
            headers.append({QByteArray("x-hwid"), QByteArray("0123456789abcdef")});
        const Answer a = fetch(demoLink() + QStringLiteral("?format=xray"), headers);
        QCOMPARE(a.status, status);
        if (status != 200)
            return;

        const Json countries = api("GET", QStringLiteral("/servers")).json["countries"];
        QVERIFY(a.json.is_array());
        // Profiles and countries run in parallel: profile i carries the name of country i, so the
        // order counts as well as the number.
        QCOMPARE(a.json.size(), countries.size());
        int withDnsOutbound = 0, withoutDns = 0;
        for (size_t i = 0; i < a.json.size(); ++i) {
            const Json &p = a.json[i];
            QCOMPARE(p["remarks"], countries[i]["country"]);
            // Maps the tag of each outbound to its protocol. Looking up a missing tag gives an
            // empty string, so the comparison fails with a readable message instead of an
            // exception.
            std::map<std::string, std::string> tags;
            for (const Json &o : p["outbounds"])
                tags[o["tag"]] = o["protocol"];
            QCOMPARE(tags["proxy"], "vless");
            QCOMPARE(tags["direct"], "freedom");
            QCOMPARE(tags["block"], "blackhole");
            // Each profile adds 0 or 1 to either counter. Exactly one profile in the list has an
            // outbound tagged dns-out, and exactly one comes without a "dns" section.
            withDnsOutbound += tags.count("dns-out");
            withoutDns += !p.contains("dns");
            bool russianDirect = false;
            // The address list is compared as text, so it must hold geoip:ru and nothing else; a
            // rule with a second entry does not count.
            for (const Json &r : p["routing"]["rules"])
                russianDirect |=
                    r.value("outboundTag", "") == "direct" && r.value("ip", Json::array()).dump() == R"(["geoip:ru"])";
            QVERIFY(russianDirect);
        }
        QCOMPARE(withDnsOutbound, 1);
        QCOMPARE(withoutDns, 1);
        // Checked on the raw bytes, where the backslash is still escaped: the two backslashes here
        // stand for the single one in the parsed pattern.
        QVERIFY(a.raw.contains(R"("regexp:.*\\.ru$")"));
    }

    void geoFiles_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("minSize");
        QTest::addColumn<int>("maxSize");
        // Sizes are inclusive bounds in bytes: from 4096 up to 1048576 for a good file, and
        // exactly 1023 for a small one. The sizes of the 404 row are not looked at.
        QTest::newRow("ok") << QByteArray("ok") << 200 << 4096 << (1 << 20);
        QTest::newRow("small") << QByteArray("small") << 200 << 1023 << 1023;
        QTest::newRow("404") << QByteArray("404") << 404 << 0 << 0;
    }

    void geoFiles()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, status);
        QFETCH(int, minSize);
        QFETCH(int, maxSize);
        QCOMPARE(call("POST", QStringLiteral("/dev/geo-mode"), Json{{"mode", mode.toStdString()}}).status, 200);
        for (const char *name : {"geoip-lite.dat", "geosite-lite.dat"}) {
            // The empty header list shows that the files are served without the install header.
            const Answer a = call("GET", QStringLiteral("/geo/") + QLatin1String(name), nullptr, {}, {});
            QCOMPARE(a.status, status);
            if (status == 200) {
                QVERIFY2(a.raw.size() >= minSize && a.raw.size() <= maxSize, name);
            }
        }
    }

    // A hanging answer leaves the request open without holding up others.
    void hangingAnswers()
    {
        QCOMPARE(call("POST", QStringLiteral("/dev/link-mode"), Json{{"mode", "hang"}}).status, 200);
        QCOMPARE(call("POST", QStringLiteral("/dev/geo-mode"), Json{{"mode", "hang"}}).status, 200);
        // Sent straight through the network manager, because call() would wait for the answer
        // until its time limit.
        QNetworkRequest linkRequest(QUrl(demoLink() + QStringLiteral("?format=xray")));
        linkRequest.setRawHeader("x-hwid", "0123456789abcdef");
        std::unique_ptr<QNetworkReply> link(qv::network().get(linkRequest));
        std::unique_ptr<QNetworkReply> geo(
            qv::network().get(QNetworkRequest(QUrl(_server.origin() + QStringLiteral("/geo/geoip-lite.dat")))));
        // Gives both requests time to reach the service before another one is made.
        qvtest::spin(300ms);
        QCOMPARE(api("GET", QStringLiteral("/servers")).status, 200);
        QVERIFY(!link->isFinished());
        QVERIFY(!geo->isFinished());
        // Ended by hand, so that neither request stays open into the next test; its reset also
        // clears the hanging modes.
        link->abort();
        geo->abort();
    }

    void devControls()
    {
        const QString token = session("demo");
        // The double space and the accented letter would show if the service parsed the body and
        // wrote it out again, since the answer is compared byte for byte.
        const QByteArray raw = R"({"ok": true,  "subscription": {"active": false}, "x": "é"})";
        QCOMPARE(call("POST", QStringLiteral("/dev/me-body"),
                      Json{{"token", token.toStdString()}, {"body", raw.toStdString()}})
                     .status,
                 200);
        QCOMPARE(api("GET", QStringLiteral("/me"), nullptr, token).raw, raw);
        // A null body takes the override away, and the answer is built from the account again.
        QCOMPARE(call("POST", QStringLiteral("/dev/me-body"), Json{{"token", token.toStdString()}, {"body", nullptr}})
                     .status,
                 200);
        QCOMPARE(api("GET", QStringLiteral("/me"), nullptr, token).json["subscription"]["active"], true);

        api("GET", QStringLiteral("/servers"));
        api("GET", QStringLiteral("/servers"));
        const Json counts = call("GET", QStringLiteral("/dev/counts")).json["counts"];
        // Counts begin at the reset before this test: two calls for the servers just now, and two
        // for /me, one with the set body and one without.
        QCOMPARE(counts["GET /api/app/v1/servers"], 2);
        QCOMPARE(counts["GET /api/app/v1/me"], 2);

        const QString before = demoLink();
        QCOMPARE(api("POST", QStringLiteral("/link/rotate"), Json::object(), token).status, 200);
        QCOMPARE(call("POST", QStringLiteral("/dev/reset")).status, 200);
        QCOMPARE(demoLink(), before);
        QCOMPARE(api("GET", QStringLiteral("/me"), nullptr, token).status, 401);
        // The refused /me is the only app request since the reset, so there is one entry; the
        // calls to /dev/ add none.
        QCOMPARE(call("GET", QStringLiteral("/dev/counts")).json["counts"].size(), size_t(1));
    }

    // Accounts, tokens, personal links, devices and payments outlive a
    // restart of the service; --reset starts from the seeded state again.
    void stateKeptAcrossRestart()
    {
        qvtest::DevServer server;
        QVERIFY(server.start());
        // Hides the member of the same name, so that all requests below go to this test's own
        // server.
        auto api = [&](const QByteArray &verb, const QString &path, const Json &body = nullptr,
                       const QString &token = {}) {
            return callOn(server, verb, QStringLiteral("/api/app/v1") + path, body, token);
        };
        auto me = [&](const QString &token) { return api("GET", QStringLiteral("/me"), nullptr, token); };

        const std::string seededLink = callOn(server, "GET", QStringLiteral("/dev/link?account=demo")).json["link"];
        const Answer signedIn = api("POST", QStringLiteral("/auth/link"), Json{{"link", seededLink}});
        QCOMPARE(signedIn.status, 200);
        const QString token = QString::fromStdString(signedIn.json["token"].get<std::string>());
        QCOMPARE(api("POST", QStringLiteral("/link/rotate"), Json::object(), token).status, 200);
        QCOMPARE(api("POST", QStringLiteral("/devices/unbind"), Json{{"id", "d-7f3a1c"}}, token).status, 200);
        const Answer paid =
            api("POST", QStringLiteral("/pay"), Json{{"tariff", "1m"}, {"devices", 3}, {"method", "sbp"}}, token);
        QCOMPARE(paid.status, 200);
        const std::string payment = paid.json["payment_id"];
        const QString payUrl = QString::fromStdString(paid.json["url"].get<std::string>());
        // Opening the payment page is what pays; the origin is cut off because callOn() adds it
        // again.
        QCOMPARE(callOn(server, "GET", payUrl.mid(server.origin().size())).status, 200);
        const Json before = me(token).json;
        // The rotated link must differ from the seeded one, or the checks after the restart could
        // not tell kept state from newly seeded state.
        QVERIFY(linkSecretOf(before["subscription"]["personal_link"]) != linkSecretOf(seededLink));

        // The same object keeps its state file over the stop, while the port may change; that is
        // why links are compared by their secret part.
        server.stop();
        QVERIFY(server.start());
        const Answer after = me(token);
        QCOMPARE(after.status, 200);
        QCOMPARE(linkSecretOf(after.json["subscription"]["personal_link"]),
                 linkSecretOf(before["subscription"]["personal_link"]));
        QCOMPARE(after.json["subscription"]["connected_devices"], before["subscription"]["connected_devices"]);
        QCOMPARE(after.json["subscription"]["days_left"], before["subscription"]["days_left"]);
        QCOMPARE(api("GET", QStringLiteral("/pay/status?id=") + QString::fromStdString(payment), nullptr, token)
                     .json["paid"],
                 true);
        // The test controls' reset goes back to the seeded link of this state.
        QCOMPARE(callOn(server, "POST", QStringLiteral("/dev/reset")).status, 200);
        QCOMPARE(linkSecretOf(callOn(server, "GET", QStringLiteral("/dev/link?account=demo")).json["link"]),
                 linkSecretOf(seededLink));
        // A new token, since the reset has ended the first one; it shows next that --reset drops
        // tokens too.
        const QString second = QString::fromStdString(
            callOn(server, "POST", QStringLiteral("/dev/session"), Json{{"account", "demo"}}).json["token"]);

        server.stop();
        QVERIFY(server.start({QStringLiteral("--reset")}));
        checkFailure(me(second), 401, "unauthorized");
        // start() clears the gathered output, so the word comes from this run and not from an
        // earlier one.
        QVERIFY(server.output().contains("afresh"));
        // A fresh start makes new personal links.
        QVERIFY(linkSecretOf(callOn(server, "GET", QStringLiteral("/dev/link?account=demo")).json["link"]) !=
                linkSecretOf(seededLink));
    }

    // A state file that is not one the service wrote stops it with a word on
    // --reset, instead of being overwritten.
    void unreadableStateFile()
    {
        // The state file lies in the folder of the server object, so it can be written before the
        // first start. Its content is valid JSON of the wrong shape: "accounts" is a string.
        qvtest::DevServer server;
        QFile file(server.stateFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 1, "accounts": "none"})");
        file.close();
        QVERIFY(!server.start());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte: the refused start must not have touched the file.
        QCOMPARE(file.readAll(), QByteArray(R"({"version": 1, "accounts": "none"})"));
        file.close();
        QVERIFY(server.start({QStringLiteral("--reset")}));
        QCOMPARE(callOn(server, "GET", QStringLiteral("/api/app/v1/servers")).status, 200);
    }

    void paymentAndSupport()
    {
        const QString token = session("nosub");
        const Answer created =
            api("POST", QStringLiteral("/pay"), Json{{"tariff", "1m"}, {"devices", 3}, {"method", "sbp"}}, token);
        QCOMPARE(created.status, 200);
        const std::string id = created.json["payment_id"];
        const QString status = QStringLiteral("/pay/status?id=") + QString::fromStdString(id);
        // A payment stays unpaid until its page is opened, just as the login key above waits for
        // its confirm page.
        QCOMPARE(api("GET", status, nullptr, token).json["paid"], false);
        QCOMPARE(fetch(QString::fromStdString(created.json["url"].get<std::string>())).status, 200);
        QCOMPARE(api("GET", status, nullptr, token).json["paid"], true);
        const Json sub = api("GET", QStringLiteral("/me"), nullptr, token).json["subscription"];
        QCOMPARE(sub["active"], true);
        // The account had no active subscription before, so the days are those of the one month
        // bought, with nothing added from earlier.
        QCOMPARE(sub["days_left"], 30);
        checkFailure(
            api("POST", QStringLiteral("/pay"), Json{{"tariff", "7y"}, {"devices", 2}, {"method", "sbp"}}, token), 400,
            "bad_tariff");

        // The kind of the first item follows from the message: a question about the link gives
        // "link", and a request for a person gives "human" with an address to open.
        const Json link =
            api("POST", QStringLiteral("/support/chat"), Json{{"message", "Где моя ссылка?"}}, token).json;
        QCOMPARE(link["items"][0]["kind"], "link");
        QVERIFY(!link.value("answer", "").empty());
        const Json human =
            api("POST", QStringLiteral("/support/chat"), Json{{"message", "Позовите человека"}}, token).json;
        QCOMPARE(human["items"][0]["kind"], "human");
        QVERIFY(!human["items"][0].value("url", "").empty());
    }
};

QTEST_MAIN(TestDevServer)
#include "test_devserver.moc"
