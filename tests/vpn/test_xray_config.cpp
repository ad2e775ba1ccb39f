/*
 * Checks how buildXrayConfig turns a subscription, given as a JSON list of profiles or a single
 * profile object, into one tunnel configuration. Each test is a slot paired with a `_data` slot
 * that fills its table, except countryUnavailableText, which has no table. The tests either
 * compare whole outputs with golden files or feed small inline profiles through build() and
 * describeFailure(), which use the UTF-8 overload; golden() and failures() also run the QString
 * overload. The qv::detail helpers for country keys and Russian rules are tested directly, so a
 * broken helper shows up apart from the builder. The tests share no mutable state, so they can run
 * alone or in any order.
 */
#include "vpn/xray_config.h"

#include "base/json.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <optional>
#include <string>

using qv::Json;

namespace {

// Mixes backslashes, which JSON has to escape, with Cyrillic letters, so the golden comparison
// covers both escaping and encoding of the asset directory.
const QString geoDir = QStringLiteral(u"C:\\Users\\Иван\\AppData\\Roaming\\Quorvel/geo");

// QV_XRAY_GOLDEN_DIR is joined to "/" by literal concatenation, so the build must define it as a
// quoted string. The file is opened without the Text flag, so line endings arrive untranslated and
// a golden file saved with CRLF would not compare equal.
QString readGolden(const QString &name)
{
    QFile file(QStringLiteral(QV_XRAY_GOLDEN_DIR "/") + name);
    // Aborts the whole run, because a missing file returned as empty text would look like an
    // ordinary mismatch in the test that asked for it.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

// Lets a plain QString column carry an optional country. Only a null string means automatic
// selection; an empty but non-null string is still passed on as a requested country.
std::optional<QString> countryOf(const QString &column)
{
    return column.isNull() ? std::nullopt : std::optional(column);
}

// Builds from UTF-8 text and returns the parsed result.
Json build(const std::string &config, const std::optional<QString> &country, bool smart)
{
    // The explicit string_view selects the UTF-8 overload. Exceptions are not caught here, so
    // callers use this only for input that is expected to build.
    return Json::parse(qv::buildXrayConfig(std::string_view(config), "geo", country, smart));
}

// Reduces the outcome to a short text that a table can hold: "ok", "country", or "format: " plus
// the message. Other exception types pass through, so an error leaking from the JSON reader is not
// mistaken for a proper format error.
QString describeFailure(const std::string &config, const std::optional<QString> &country, bool smart)
{
    try {
        qv::buildXrayConfig(std::string_view(config), "geo", country, smart);
        return QStringLiteral("ok");
    } catch (const qv::CountryUnavailable &) {
        return QStringLiteral("country");
    } catch (const qv::XrayConfigError &e) {
        return QStringLiteral("format: ") + QString::fromUtf8(e.what());
    }
}

// Lists the keys in iteration order rather than sorted, because the callers compare the position
// of keys as well as their presence.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Wraps core in depth pairs of square brackets: nested(2, "5") gives "[[5]]", and an empty core
// makes the innermost list empty, so nested(3, "") gives "[[[]]]". Plain string building keeps the
// helper itself free of recursion at any depth.
std::string nested(std::size_t depth, const std::string &core)
{
    return std::string(depth, '[') + core + std::string(depth, ']');
}

} // namespace

// Qt Test finds the private slots through the meta-object. It does not run a slot named x_data as
// a test: it calls it before x and then runs x once per row, so the two names have to stay in step
// when one is renamed.
class TestXrayConfig : public QObject {
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void plain_data();
    void plain();
    void countryMatching_data();
    void countryMatching();
    void russianMarker_data();
    void russianMarker();
    void isRussianRule_data();
    void isRussianRule();
    void failures_data();
    void failures();
    void countryUnavailableText();
    void appendedKeysOrder_data();
    void appendedKeysOrder();
    void dnsOutbound_data();
    void dnsOutbound();
    void dns_data();
    void dns();
    void rulesKeepOrder_data();
    void rulesKeepOrder();
    void deepNesting_data();
    void deepNesting();
};

void TestXrayConfig::golden_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("country"); // null: automatic selection
    QTest::addColumn<bool>("smart");
    QTest::addColumn<QString>("expected");

    const QString subscription = QStringLiteral("subscription.json");
    QTest::newRow("auto, smart: first profile, everything kept")
        << subscription << QString() << true << QStringLiteral("auto-smart.expected.json");
    QTest::newRow("auto, plain: Russian rules and resolver stripped")
        << subscription << QString() << false << QStringLiteral("auto-plain.expected.json");
    // This row and the next ask for the same country in different spellings. Both reduce to the
    // key "нидерланды", since the flag, the space, the exclamation mark and the capital do not
    // count.
    QTest::newRow("no DNS, smart: Russian resolver ahead of public ones")
        << subscription << QStringLiteral(u"нидерланды!") << true << QStringLiteral("netherlands-smart.expected.json");
    QTest::newRow("no DNS, plain: public resolvers only") << subscription << QStringLiteral(u"🇳🇱 Нидерланды") << false
                                                          << QStringLiteral("netherlands-plain.expected.json");
    // A digit is part of the key, so a profile called "Германия 2" has the key "германия2" and
    // does not answer to "германия".
    QTest::newRow("own DNS outbound and env, smart: skips the profile numbered 2")
        << subscription << QStringLiteral(u"🇩🇪 Германия") << true << QStringLiteral("germany-smart.expected.json");
    QTest::newRow("own DNS outbound and env, plain")
        << subscription << QStringLiteral(u"германия") << false << QStringLiteral("germany-plain.expected.json");
    QTest::newRow("untagged DNS outbound, only the Russian resolver, plain")
        << subscription << QStringLiteral(u"ФИНЛЯНДИЯ") << false << QStringLiteral("finland-plain.expected.json");
    // Here the top level is the profile itself instead of a list around it.
    QTest::newRow("single profile object with an empty dns")
        << QStringLiteral("single-profile.json") << QString() << true << QStringLiteral("single-smart.expected.json");
}

void TestXrayConfig::golden()
{
    QFETCH(QString, input);
    QFETCH(QString, country);
    QFETCH(bool, smart);
    QFETCH(QString, expected);

    const QString text = readGolden(input);
    QString wanted = readGolden(expected);
    // Golden files end with a line break that the builder does not write. Checking for it first
    // guarantees that the chop below removes that character and not the closing brace.
    QVERIFY(wanted.endsWith(QLatin1Char('\n')));
    wanted.chop(1);

    // Exact text is compared, not parsed JSON, so key order, spacing and escaping are all part of
    // the expected result.
    const QString config = qv::buildXrayConfig(text, geoDir, countryOf(country), smart);
    QCOMPARE(config, wanted);

    // The byte arrays are named locals because the string views below only point into them, and
    // they must live until the call returns.
    const QByteArray utf8 = text.toUtf8();
    const QByteArray dir = geoDir.toUtf8();
    const std::string fromUtf8 =
        qv::buildXrayConfig(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                            std::string_view(dir.constData(), std::size_t(dir.size())), countryOf(country), smart);
    // Compares bytes, so the UTF-8 overload has to agree with the QString overload on the very
    // same output.
    QCOMPARE(QByteArray::fromStdString(fromUtf8), wanted.toUtf8());
}

void TestXrayConfig::plain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    // A flag emoji is a pair of regional indicator symbols, which are not letters, so it vanishes
    // together with the space.
    QTest::newRow("flag and space dropped") << QStringLiteral(u"🇩🇪 Германия") << QStringLiteral(u"германия");
    QTest::newRow("punctuation dropped") << QStringLiteral(u"Германия!") << QStringLiteral(u"германия");
    QTest::newRow("capitals and double space") << QStringLiteral(u"🇩🇪  ГЕРМАНИЯ") << QStringLiteral(u"германия");
    QTest::newRow("digits kept") << QStringLiteral(u"Германия 2") << QStringLiteral(u"германия2");
    QTest::newRow("Ё lower-cased") << QStringLiteral(u"Ёлки-Палки") << QStringLiteral(u"ёлкипалки");
    QTest::newRow("Latin with connector punctuation") << QStringLiteral("US_West-2.b") << QStringLiteral("uswest2b");
    // The letter takes two UTF-16 units. Lower-casing unit by unit would leave it unchanged, so
    // this row passes only when whole code points are handled: U+10400 becomes U+10428.
    QTest::newRow("letter outside the BMP lower-cased")
        << QStringLiteral(u"\U00010400x") << QStringLiteral(u"\U00010428x"); // Deseret Long I
    // Also a surrogate pair, but without a lower-case form: both halves have to survive, since
    // dropping either would leave broken text.
    QTest::newRow("mathematical letter kept whole")
        << QStringLiteral(u"\U0001D400") << QStringLiteral(u"\U0001D400"); // no lower-case form
    // Number characters beyond the decimal digits 0 to 9 stay in the key. The Roman numeral has a
    // lower-case form and is changed; the superscript two and the Arabic digit are not.
    QTest::newRow("letter numbers, other numbers, other digits") << QStringLiteral(u"Ⅻ²٣") << QStringLiteral(u"ⅻ²٣");
    QTest::newRow("titlecase letter") << QStringLiteral(u"ǅ") << QStringLiteral(u"ǆ");
    // The text is not composed before filtering: the letter followed by U+0306 loses its mark and
    // stays "и" instead of turning into "й".
    QTest::newRow("combining mark dropped") << QStringLiteral(u"и\u0306") << QStringLiteral(u"и");
    // The half pair is built from a QChar and joined at run time, because a string literal cannot
    // properly spell a lone surrogate.
    QTest::newRow("lone surrogate dropped") << QString(QChar(0xD800)) + QStringLiteral("a") << QStringLiteral("a");
    // Nothing here is a letter or number, so the key is empty. The expected value is a null
    // string, which QCOMPARE treats as equal to an empty one.
    QTest::newRow("emoji only") << QStringLiteral(u"🇺🇳 ✈️ — «»") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestXrayConfig::plain()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(qv::detail::_plain(text), key);
}

void TestXrayConfig::countryMatching_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("remarks"); // JSON value of "remarks", empty: no key
    QTest::addColumn<bool>("matches");

    const QString germany = QStringLiteral(u"🇩🇪 Германия");
    QTest::newRow("name alone") << germany << QStringLiteral(u"\"Германия\"") << true;
    QTest::newRow("lower case with exclamation") << germany << QStringLiteral(u"\"германия!\"") << true;
    QTest::newRow("flag, two spaces, capitals") << germany << QStringLiteral(u"\"🇩🇪  ГЕРМАНИЯ\"") << true;
    QTest::newRow("space and digit differ") << germany << QStringLiteral(u"\"Германия 2\"") << false;
    QTest::newRow("other letters differ") << germany << QStringLiteral(u"\"Германии\"") << false;
    // The flag reduces to an empty key, and so does a profile without remarks, so the two match.
    // The next row gets the same result from "!" and a JSON null.
    QTest::newRow("no remarks is empty text") << QStringLiteral(u"🇺🇳") << QString() << true;
    QTest::newRow("null remarks is empty text") << QStringLiteral("!") << QStringLiteral("null") << true;
    QTest::newRow("no remarks against a name") << germany << QString() << false;
    QTest::newRow("number remarks as text") << QStringLiteral("42") << QStringLiteral("42") << true;
    // Remarks that are not text are compared by their JSON form. The brackets, quotes, comma and
    // flag all drop out of it, which leaves "германия".
    QTest::newRow("list remarks as text")
        << QStringLiteral(u"Германия") << QStringLiteral(u"[\"🇩🇪\", \"Германия\"]") << true;
}

void TestXrayConfig::countryMatching()
{
    QFETCH(QString, country);
    QFETCH(QString, remarks);
    QFETCH(bool, matches);

    const std::string profile = remarks.isEmpty() ? std::string(R"({"stats":{}})")
                                                  : R"({"remarks":)" + remarks.toStdString() + R"(,"stats":{}})";
    // The first profile is a decoy that holds "policy" instead of "stats". Finding "stats" in the
    // result therefore proves that the second profile was chosen by its remarks and not by
    // position.
    const std::string config = R"([{"remarks":"other","policy":{}},)" + profile + "]";
    if (matches) {
        const Json result = build(config, country, true);
        QVERIFY(result.contains("stats"));
        // The remarks serve only to choose the profile and are not passed on to the output.
        QVERIFY(!result.contains("remarks"));
    } else {
        QCOMPARE(describeFailure(config, country, true), QStringLiteral("country"));
    }
}

void TestXrayConfig::russianMarker_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    QTest::newRow("category ru") << QStringLiteral("geosite:category-ru") << true;
    // Further words may stand between "category-" and the final "ru", but "ru" has to close the
    // text, as the rows below with "-x" and a line break show.
    QTest::newRow("category gov-ru") << QStringLiteral("geosite:category-gov-ru") << true;
    QTest::newRow("category ads-all") << QStringLiteral("geosite:category-ads-all") << false;
    QTest::newRow("category ru, more after") << QStringLiteral("geosite:category-ru-x") << false;
    // A plain "$" in a regular expression also matches just before a final line break. This row
    // and the geoip one below require the strict end of the text.
    QTest::newRow("category ru, final line break") << QStringLiteral("geosite:category-ru\n") << false;
    QTest::newRow("category in capitals") << QStringLiteral("geosite:category-RU") << false;
    QTest::newRow("category with digits") << QStringLiteral("geosite:category-2ru") << false;
    QTest::newRow("yandex") << QStringLiteral("geosite:yandex") << true;
    // Site names are matched by their beginning: "vk" is enough for "vkontakte", and "mailru@ads"
    // passes because of "mailru".
    QTest::newRow("vk as a prefix") << QStringLiteral("geosite:vkontakte") << true;
    QTest::newRow("mailru with a suffix") << QStringLiteral("geosite:mailru@ads") << true;
    QTest::newRow("other site") << QStringLiteral("geosite:google") << false;
    QTest::newRow("upper-case scheme") << QStringLiteral("GEOSITE:yandex") << false;
    // The marker has to begin at the first character, so even one leading space prevents a match.
    QTest::newRow("leading space") << QStringLiteral(" geosite:yandex") << false;
    QTest::newRow("geoip ru") << QStringLiteral("geoip:ru") << true;
    QTest::newRow("geoip ru, more after") << QStringLiteral("geoip:ru-v6") << false;
    QTest::newRow("geoip ru, final line break") << QStringLiteral("geoip:ru\n") << false;
    QTest::newRow("geoip private") << QStringLiteral("geoip:private") << false;
    QTest::newRow("domain regexp .ru$") << QStringLiteral(R"(regexp:\.ru$)") << true;
    QTest::newRow("domain regexp with prefix, su") << QStringLiteral(R"(regexp:^(.+)\.su$)") << true;
    QTest::newRow("domain regexp, plain dot") << QStringLiteral("regexp:.ru$") << true;
    // The dollar sign must directly follow "ru" or "su", but what comes after it does not matter.
    // The next two rows fail because that literal dollar is absent.
    QTest::newRow("domain regexp, text after the dollar") << QStringLiteral(R"(regexp:\.ru$|x)") << true;
    QTest::newRow("domain regexp without dollar") << QStringLiteral(R"(regexp:\.ru)") << false;
    QTest::newRow("domain regexp, dollar is no anchor") << QStringLiteral(R"(regexp:\.ru\z)") << false;
    QTest::newRow("domain regexp in capitals") << QStringLiteral(R"(regexp:\.RU$)") << false;
    QTest::newRow("domain regexp .com") << QStringLiteral(R"(regexp:\.com$)") << false;
    // The part between "regexp:" and the ending may not run across a line break. The next row asks
    // the same for the separator U+2028.
    QTest::newRow("domain regexp across a line break") << QStringLiteral("regexp:a\n.ru$") << false;
    QTest::newRow("domain regexp across a line separator") << QStringLiteral(u"regexp:a\u2028.ru$") << false;
    QTest::newRow("domain regexp rf") << QStringLiteral(R"(regexp:^.*\.xn--p1ai$)") << true;
    // The Punycode form is recognised with no dot before it and no dollar after it, unlike "ru"
    // and "su".
    QTest::newRow("domain regexp rf without anything") << QStringLiteral("regexp:xn--p1ai") << true;
    QTest::newRow("domain regexp rf in Cyrillic") << QStringLiteral(u"regexp:\\.рф$") << false;
    QTest::newRow("plain domain") << QStringLiteral("domain:yandex.ru") << false;
    QTest::newRow("full domain") << QStringLiteral("full:ya.ru") << false;
}

void TestXrayConfig::russianMarker()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    // An invalid QRegularExpression matches nothing, which would let the rows that expect false
    // pass unnoticed.
    QVERIFY(qv::detail::_russianMarker().isValid());
    QCOMPARE(qv::detail::_russianMarker().match(text).hasMatch(), matches);
}

void TestXrayConfig::isRussianRule_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("russian");

    // A rule has to be an object: a bare list or text is not Russian even when it holds a marker.
    QTest::newRow("not an object") << QStringLiteral(R"(["geoip:ru"])") << false;
    QTest::newRow("text") << QStringLiteral(R"("geoip:ru")") << false;
    QTest::newRow("null") << QStringLiteral("null") << false;
    // The tag "ru-v6" decides by itself, and the lists are not consulted. The tag "direct" needs
    // at least one marker in "domain" or "ip".
    QTest::newRow("ru-v6 whatever it holds")
        << QStringLiteral(R"({"outboundTag":"ru-v6","domain":["geosite:google"]})") << true;
    QTest::newRow("ru-v6 with nothing") << QStringLiteral(R"({"outboundTag":"ru-v6"})") << true;
    QTest::newRow("direct, ads category")
        << QStringLiteral(R"({"outboundTag":"direct","domain":["geosite:category-ads-all"]})") << false;
    QTest::newRow("direct, ru category") << QStringLiteral(
                                                R"({"outboundTag":"direct","domain":["geosite:category-ru"]})")
                                         << true;
    QTest::newRow("direct, geoip ru") << QStringLiteral(R"({"outboundTag":"direct","ip":["10.0.0.0/8","geoip:ru"]})")
                                      << true;
    // One marker anywhere in the list is enough. The doubled backslash is JSON escaping, so the
    // tested entry is "regexp:\.su$".
    QTest::newRow("direct, marker after other domains")
        << QStringLiteral(R"({"outboundTag":"direct","domain":["full:a.com","regexp:\\.su$"],"ip":["1.2.3.4"]})")
        << true;
    QTest::newRow("direct, nothing listed") << QStringLiteral(R"({"outboundTag":"direct"})") << false;
    QTest::newRow("direct, null lists") << QStringLiteral(R"({"outboundTag":"direct","domain":null,"ip":null})")
                                        << false;
    // Entries that are not text are skipped, and nested lists or objects are not searched, so the
    // markers inside them do not count.
    QTest::newRow("direct, values that are not text")
        << QStringLiteral(R"({"outboundTag":"direct","domain":[1,null,true,["geoip:ru"],{"a":"geoip:ru"}]})") << false;
    QTest::newRow("proxy with geoip ru") << QStringLiteral(R"({"outboundTag":"proxy","ip":["geoip:ru"]})") << false;
    QTest::newRow("block with ru category")
        << QStringLiteral(R"({"outboundTag":"block","domain":["geosite:category-ru"]})") << false;
    QTest::newRow("no outbound tag") << QStringLiteral(R"({"ip":["geoip:ru"]})") << false;
    QTest::newRow("tag in other case") << QStringLiteral(R"({"outboundTag":"Direct","ip":["geoip:ru"]})") << false;
    QTest::newRow("tag that is not text") << QStringLiteral(R"({"outboundTag":["direct"],"ip":["geoip:ru"]})") << false;
    // With the tag "proxy" the lists are left unread, so the wrong type of "domain" passes
    // quietly. Under "direct" the same value is a format error, which failures() checks.
    QTest::newRow("proxy with a domain that is not a list")
        << QStringLiteral(R"({"outboundTag":"proxy","domain":"geoip:ru"})") << false;
}

void TestXrayConfig::isRussianRule()
{
    QFETCH(QString, rule);
    QFETCH(bool, russian);
    QCOMPARE(qv::detail::_isRussianRule(Json::parse(rule.toStdString())), russian);
}

void TestXrayConfig::failures_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("country");
    QTest::addColumn<bool>("smart");
    // Bare "format" accepts any message, for cases where the wording comes from the reader or
    // names a wrong type. The full form pins the message exactly.
    QTest::addColumn<QString>("failure"); // "ok", "country", "format: <message>" or "format"

    const QString noProfiles = QStringLiteral(u"format: в подписке нет профилей");
    const QString de = QStringLiteral(u"Германия");

    QTest::newRow("empty text") << QString() << QString() << true << QStringLiteral("format");
    QTest::newRow("not JSON") << QStringLiteral("<html>") << QString() << true << QStringLiteral("format");
    QTest::newRow("trailing text") << QStringLiteral("{} {}") << QString() << true << QStringLiteral("format");
    QTest::newRow("cut short") << QStringLiteral(R"([{"remarks":"a")") << QString() << true << QStringLiteral("format");
    QTest::newRow("empty array") << QStringLiteral("[]") << QString() << true << noProfiles;
    QTest::newRow("numbers only") << QStringLiteral("[1, 2, 3]") << QString() << true << noProfiles;
    // Having no profiles at all is reported ahead of the missing country, so the user is not told
    // to pick another one when none exists.
    QTest::newRow("numbers only, with a country") << QStringLiteral("[1]") << de << true << noProfiles;
    QTest::newRow("a number") << QStringLiteral("5") << QString() << false << noProfiles;
    // The input is a JSON string whose content happens to look like an object; it is not parsed a
    // second time.
    QTest::newRow("a text") << QStringLiteral(R"("{}")") << QString() << false << noProfiles;
    QTest::newRow("null") << QStringLiteral("null") << QString() << false << noProfiles;
    QTest::newRow("nested array is no profile") << QStringLiteral("[[{}]]") << QString() << false << noProfiles;
    // The profile is third in the list, behind a number and a text, and is still found.
    QTest::newRow("non-objects skipped") << QStringLiteral(R"([1, "x", {"remarks":"Германия"}])") << de << false
                                         << QStringLiteral("ok");
    QTest::newRow("no such country") << QStringLiteral(R"([{"remarks":"Финляндия"}])") << de << true
                                     << QStringLiteral("country");
    QTest::newRow("single profile, other country")
        << QStringLiteral(R"({"remarks":"Финляндия"})") << de << true << QStringLiteral("country");

    // Present values of the wrong type; absent or null ones are fine.
    struct Case {
        const char *name;
        const char *profile;
        bool smart;
        bool fails;
    };
    // The type is checked before emptiness, so "servers" given as "" fails although an empty list
    // would be accepted. In plain mode both lists of a direct rule are checked: a marker found in
    // "domain" does not excuse an "ip" of the wrong type.
    const Case cases[] = {
        {"outbounds an object", R"({"outbounds":{}})", true, true},
        {"outbounds null", R"({"outbounds":null})", true, false},
        {"routing a list", R"({"routing":[]})", true, true},
        {"routing text", R"({"routing":"x"})", true, true},
        {"rules an object", R"({"routing":{"rules":{}}})", true, true},
        {"rules null", R"({"routing":{"rules":null}})", false, false},
        {"dns text", R"({"dns":"1.1.1.1"})", true, true},
        {"servers an object", R"({"dns":{"servers":{}}})", true, true},
        {"servers empty text", R"({"dns":{"servers":""}})", false, true},
        {"env a list", R"({"env":[]})", true, true},
        {"env null", R"({"env":null})", true, false},
        {"inbounds and log of any type", R"({"inbounds":"x","log":5})", true, false},
        {"direct rule domain text, plain",
         R"({"routing":{"rules":[{"outboundTag":"direct","domain":"geosite:category-ru"}]}})", false, true},
        {"direct rule ip number, plain", R"({"routing":{"rules":[{"outboundTag":"direct","ip":5}]}})", false, true},
        {"direct rule, listed domain matches, ip wrong",
         R"({"routing":{"rules":[{"outboundTag":"direct","domain":["geoip:ru"],"ip":{}}]}})", false, true},
        {"direct rule domain text, smart: rules are not read",
         R"({"routing":{"rules":[{"outboundTag":"direct","domain":"x"}]}})", true, false},
        {"proxy rule domain text, plain: lists are not read",
         R"({"routing":{"rules":[{"outboundTag":"proxy","domain":"x"}]}})", false, false},
        {"ru-v6 rule domain text, plain: lists are not read",
         R"({"routing":{"rules":[{"outboundTag":"ru-v6","domain":"x"}]}})", false, false},
    };
    for (const Case &c : cases)
        QTest::newRow(c.name) << QString::fromUtf8(c.profile) << QString() << c.smart
                              << QString::fromLatin1(c.fails ? "format" : "ok");
}

void TestXrayConfig::failures()
{
    QFETCH(QString, config);
    QFETCH(QString, country);
    QFETCH(bool, smart);
    QFETCH(QString, failure);

    QString outcome = describeFailure(config.toStdString(), countryOf(country), smart);
    // The message is dropped only for rows that ask for bare "format". A "country" outcome is left
    // alone and still fails such a row.
    if (failure == QLatin1String("format") && outcome.startsWith(QLatin1String("format: ")))
        outcome = failure;
    QCOMPARE(outcome, failure);

    // The text form fails the same way.
    bool thrown = false;
    // Only whether one of the two exceptions is thrown is compared here; which one it is and its
    // wording were already checked through the UTF-8 overload.
    try {
        qv::buildXrayConfig(config, geoDir, countryOf(country), smart);
    } catch (const qv::CountryUnavailable &) {
        thrown = true;
    } catch (const qv::XrayConfigError &) {
        thrown = true;
    }
    QCOMPARE(thrown, failure != QLatin1String("ok"));
}

void TestXrayConfig::countryUnavailableText()
{
    const QString expected = QStringLiteral(u"Эта страна сейчас недоступна. Выберите другую или «Автовыбор»");
    QCOMPARE(qv::CountryUnavailable::text(), expected);
    const qv::CountryUnavailable error;
    // Reading the message through the base class shows that what() is overridden and returns
    // UTF-8, so a handler that catches std::exception gets the same text.
    const std::exception &base = error;
    QCOMPARE(QString::fromUtf8(base.what()), expected);
}

void TestXrayConfig::appendedKeysOrder_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QStringList>("keys");

    // Keys the profile lacks are added at the end in a fixed order: inbounds, outbounds, routing,
    // dns, log, env. Here "policy" and "stats" stay in front and all six follow.
    QTest::newRow("none of the keys") << QStringLiteral(R"({"remarks":"a","policy":{},"stats":{}})")
                                      << QStringList{"policy",  "stats", "inbounds", "outbounds",
                                                     "routing", "dns",   "log",      "env"};
    // A key whose value is null counts as present: it keeps its place and only its value is
    // replaced.
    QTest::newRow("all present, in reverse, some null")
        << QStringLiteral(R"({"env":null,"log":null,"dns":null,"routing":null,"outbounds":null,"inbounds":null,)"
                          R"("remarks":"a","policy":{}})")
        << QStringList{"env", "log", "dns", "routing", "outbounds", "inbounds", "policy"};
    // "dns", "api" and "log" keep their places, "remarks" goes, and the four missing keys follow
    // in the fixed order.
    QTest::newRow("some present") << QStringLiteral(
                                         R"({"dns":{},"api":{"tag":"api"},"log":{"loglevel":"debug"},"remarks":"a"})")
                                  << QStringList{"dns", "api", "log", "inbounds", "outbounds", "routing", "env"};
}

void TestXrayConfig::appendedKeysOrder()
{
    QFETCH(QString, profile);
    QFETCH(QStringList, keys);

    const Json result = build(profile.toStdString(), std::nullopt, true);
    QCOMPARE(keysOf(result), keys);
    // One row supplies the level "debug" and still has to end with "warning", so the profile's own
    // log settings are replaced, not merged.
    QCOMPARE(result["log"].dump(), std::string(R"({"loglevel":"warning"})"));
    QCOMPARE(result["env"].dump(), std::string(R"({"xray.location.asset":"geo"})"));
    QCOMPARE(result["inbounds"].size(), std::size_t(1));
    QCOMPARE(result["inbounds"][0]["settings"]["name"].get<std::string>(), std::string(qv::kTunnelAdapterName));
}

void TestXrayConfig::dnsOutbound_data()
{
    QTest::addColumn<QString>("outbounds");
    QTest::addColumn<QString>("expectedOutbounds");
    QTest::addColumn<QString>("ruleTag"); // JSON of the DNS query rule's "outboundTag"

    QTest::newRow("absent") << QString() << QStringLiteral(R"([{"protocol":"dns","tag":"dns-out"}])")
                            << QStringLiteral(R"("dns-out")");
    // The protocol name is compared with its case, so "DNS" does not count as a DNS outbound and a
    // new one is appended. The stray 7 is passed through untouched.
    QTest::newRow("no DNS outbound")
        << QStringLiteral(R"([{"tag":"proxy","protocol":"vless"},7,{"protocol":"DNS","tag":"x"}])")
        << QStringLiteral(
               R"([{"tag":"proxy","protocol":"vless"},7,{"protocol":"DNS","tag":"x"},{"protocol":"dns","tag":"dns-out"}])")
        << QStringLiteral(R"("dns-out")");
    QTest::newRow("own one tagged dns") << QStringLiteral(R"([{"tag":"proxy"},{"protocol":"dns","tag":"dns"}])")
                                        << QStringLiteral(R"([{"tag":"proxy"},{"protocol":"dns","tag":"dns"}])")
                                        << QStringLiteral(R"("dns")");
    QTest::newRow("first of two") << QStringLiteral(R"([{"protocol":"dns","tag":"a"},{"protocol":"dns","tag":"b"}])")
                                  << QStringLiteral(R"([{"protocol":"dns","tag":"a"},{"protocol":"dns","tag":"b"}])")
                                  << QStringLiteral(R"("a")");
    // The first DNS outbound wins even without a tag. The rule then gets a null tag instead of
    // moving on to "b".
    QTest::newRow("untagged first") << QStringLiteral(R"([{"protocol":"dns"},{"protocol":"dns","tag":"b"}])")
                                    << QStringLiteral(R"([{"protocol":"dns"},{"protocol":"dns","tag":"b"}])")
                                    << QStringLiteral("null");
    // The tag is carried into the rule as a JSON value, whatever its type, without being turned
    // into text.
    QTest::newRow("tag of another type") << QStringLiteral(R"([{"protocol":"dns","tag":{"n":[1]}}])")
                                         << QStringLiteral(R"([{"protocol":"dns","tag":{"n":[1]}}])")
                                         << QStringLiteral(R"({"n":[1]})");
}

void TestXrayConfig::dnsOutbound()
{
    QFETCH(QString, outbounds);
    QFETCH(QString, expectedOutbounds);
    QFETCH(QString, ruleTag);

    const std::string profile =
        outbounds.isNull() ? std::string("{}") : R"({"outbounds":)" + outbounds.toStdString() + "}";
    const Json result = build(profile, std::nullopt, false);
    QCOMPARE(QString::fromStdString(result["outbounds"].dump()), expectedOutbounds);
    // The DNS query rule is expected at index 0, ahead of the profile's own rules, because routing
    // rules are tried in order and an earlier match would take the query first.
    const std::string rule =
        R"({"type":"field","inboundTag":["tun-in"],"port":"53","outboundTag":)" + ruleTag.toStdString() + "}";
    QCOMPARE(QString::fromStdString(result["routing"]["rules"][0].dump()), QString::fromStdString(rule));
}

void TestXrayConfig::dns_data()
{
    QTest::addColumn<QString>("dns"); // null: no "dns" key
    QTest::addColumn<bool>("smart");
    QTest::addColumn<QString>("expected");

    // The raw literal keeps the doubled backslashes because it is compared with dumped JSON, where
    // they are still escaped.
    const QString smartServer =
        QStringLiteral(R"({"address":"77.88.8.8","domains":["regexp:\\.ru$","regexp:\\.su$","regexp:\\.xn--p1ai$"],)"
                       R"("skipFallback":true})");
    const QString withSmart =
        QStringLiteral(R"({"servers":[)") + smartServer + QStringLiteral(R"(,"1.1.1.1","8.8.8.8"]})");
    const QString publicOnly = QStringLiteral(R"({"servers":["1.1.1.1","8.8.8.8"]})");

    QTest::newRow("absent, smart") << QString() << true << withSmart;
    QTest::newRow("absent, plain") << QString() << false << publicOnly;
    QTest::newRow("null, smart") << QStringLiteral("null") << true << withSmart;
    QTest::newRow("empty object, smart") << QStringLiteral("{}") << true << withSmart;
    QTest::newRow("empty object, plain") << QStringLiteral("{}") << false << publicOnly;
    // A missing or empty server list causes the whole "dns" object to be replaced, so "tag" and
    // "hosts" go with it. They survive only when the profile brings servers of its own.
    QTest::newRow("empty servers, other keys dropped")
        << QStringLiteral(R"({"tag":"d","servers":[],"hosts":{"a":"1.2.3.4"}})") << false << publicOnly;
    QTest::newRow("null servers, other keys dropped")
        << QStringLiteral(R"({"servers":null,"queryStrategy":"UseIPv4"})") << true << withSmart;
    // Whether to use the default servers is decided before the Russian resolver is removed, so a
    // list emptied by that removal stays empty.
    QTest::newRow("only the Russian resolver, plain")
        << QStringLiteral(R"({"servers":[{"address":"77.88.8.8","domains":["regexp:\\.ru$"]}]})") << false
        << QStringLiteral(R"({"servers":[]})");
    // An entry is removed only if it is an object whose "address" is exactly that text. The bare
    // string, the address given as a list and the number 5 all stay, as do the other keys.
    QTest::newRow("mixed, plain: only objects at 77.88.8.8 go")
        << QStringLiteral(R"({"hosts":{},"servers":["77.88.8.8",{"address":"77.88.8.8"},{"address":"8.8.4.4"},)"
                          R"({"address":["77.88.8.8"]},5],"tag":"t"})")
        << false
        << QStringLiteral(
               R"({"hosts":{},"servers":["77.88.8.8",{"address":"8.8.4.4"},{"address":["77.88.8.8"]},5],"tag":"t"})");
    QTest::newRow("mixed, smart: left as it is")
        << QStringLiteral(R"({"hosts":{},"servers":["77.88.8.8",{"address":"77.88.8.8"}],"tag":"t"})") << true
        << QStringLiteral(R"({"hosts":{},"servers":["77.88.8.8",{"address":"77.88.8.8"}],"tag":"t"})");
}

void TestXrayConfig::dns()
{
    QFETCH(QString, dns);
    QFETCH(bool, smart);
    QFETCH(QString, expected);

    const std::string profile = dns.isNull() ? std::string("{}") : R"({"dns":)" + dns.toStdString() + "}";
    const Json result = build(profile, std::nullopt, smart);
    QCOMPARE(QString::fromStdString(result["dns"].dump()), expected);
}

void TestXrayConfig::rulesKeepOrder_data()
{
    QTest::addColumn<bool>("smart");
    QTest::addColumn<QString>("expected"); // the rules after the DNS query rule

    QTest::newRow("smart: all") << true
                                << QStringLiteral(R"([5,{"outboundTag":"direct","ip":["geoip:ru"]},"x",)"
                                                  R"({"outboundTag":"ru-v6"},{"outboundTag":"proxy"}])");
    // Of the five rules the two Russian ones go. The number and the text are not rules at all, yet
    // they keep their places.
    QTest::newRow("plain: Russian ones dropped, others kept")
        << false << QStringLiteral(R"([5,"x",{"outboundTag":"proxy"}])");
}

void TestXrayConfig::rulesKeepOrder()
{
    QFETCH(bool, smart);
    QFETCH(QString, expected);

    const std::string profile =
        R"({"routing":{"domainStrategy":"AsIs","rules":[5,{"outboundTag":"direct","ip":["geoip:ru"]},"x",)"
        R"({"outboundTag":"ru-v6"},{"outboundTag":"proxy"}],"balancers":[]}})";
    Json result = build(profile, std::nullopt, smart);
    Json &routing = result["routing"];
    // "rules" is rewritten in place, between its neighbours. The extra parentheses keep the commas
    // of the braced list from splitting the macro's arguments.
    QCOMPARE(keysOf(routing), (QStringList{"domainStrategy", "rules", "balancers"}));
    Json &rules = routing["rules"];
    // Confirms that the first entry is the DNS query rule before it is erased, so the comparison
    // below cannot lose one of the profile's own rules unnoticed.
    QCOMPARE(rules[0]["inboundTag"].dump(), std::string(R"(["tun-in"])"));
    rules.erase(rules.begin());
    QCOMPARE(QString::fromStdString(rules.dump()), expected);
}

void TestXrayConfig::deepNesting_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("smart");

    // Each name selects one branch in deepNesting(), where the last branch takes any name not
    // tested before it, so a new place needs a branch of its own.
    for (const char *place : {"whole text", "unclosed", "other key", "remarks", "dns tag", "rule", "dns server"}) {
        QTest::newRow(place) << QString::fromLatin1(place) << false;
        QTest::newRow((std::string(place) + ", smart").c_str()) << QString::fromLatin1(place) << true;
    }
}

void TestXrayConfig::deepNesting()
{
    QFETCH(QString, place);
    QFETCH(bool, smart);

    // Far too deep for any real configuration, and deep enough to overflow
    // the stack of anything that recurses: refused as a format error, never
    // a crash. Just inside the reader's limit the same shapes pass through.
    for (const std::size_t depth : {std::size_t(100000), qv::kMaxJsonDepth - 8}) {
        const bool refused = depth > qv::kMaxJsonDepth;
        const std::string deep = nested(depth, "\"77.88.8.8\"");
        std::string config;
        std::string expected; // what the output must contain when it passes
        if (place == QLatin1String("whole text")) {
            config = nested(depth, "{}");
        } else if (place == QLatin1String("unclosed")) {
            // Brackets that are not closed are malformed at any depth, so this shape has to be
            // refused inside the limit as well.
            config = std::string(depth, '[');
        } else if (place == QLatin1String("other key")) {
            config = R"([{"remarks":"a","policy":)" + deep + "}]";
            // The match runs from the opening brace to the next appended key, which also shows
            // that "remarks" was removed and that the nested value was written back whole.
            expected = R"({"policy":)" + deep + R"(,"inbounds":)";
        } else if (place == QLatin1String("remarks")) {
            // The country has to be found inside deeply nested remarks. Their JSON text loses all
            // its brackets in the key, leaving "германия", so the second profile is chosen.
            config = R"([{"remarks":"other"},{"remarks":)" + nested(depth, "\"Германия\"") + R"(,"policy":1}])";
            expected = R"({"policy":1,)";
        } else if (place == QLatin1String("dns tag")) {
            config = R"({"outbounds":[{"protocol":"dns","tag":)" + deep + "}]}";
            expected = R"("port":"53","outboundTag":)" + deep + "}";
        } else if (place == QLatin1String("rule")) {
            // The nested value is a valid list whose entry is another list, not text. The rule
            // therefore holds no marker and stays in the output even in plain mode.
            config = R"({"routing":{"rules":[{"outboundTag":"direct","ip":)" + nested(depth, "") + "}]}}";
            expected = nested(depth, "");
        } else {
            // The resolver's address sits inside nested lists here, not in an object, so that
            // entry stays in both modes. Only the object after it depends on smart.
            config = R"({"dns":{"servers":[)" + deep + R"(,{"address":"77.88.8.8"}]}})";
            expected = deep;
        }
        // "other key" asks for "A" to match the remarks "a", and "remarks" asks for the nested
        // name. The remaining places use automatic selection.
        const std::optional<QString> country =
            place == QLatin1String("remarks")
                ? std::optional(QStringLiteral(u"германия"))
                : (place == QLatin1String("other key") ? std::optional(QStringLiteral("A")) : std::nullopt);
        const QString failure = describeFailure(config, country, smart);
        if (refused || place == QLatin1String("unclosed")) {
            QVERIFY2(failure.startsWith(QLatin1String("format: ")), qPrintable(failure));
            continue;
        }
        if (place == QLatin1String("whole text")) {
            // Inside the limit the text parses, but its outer list holds only another list, so
            // there is no profile to choose.
            QCOMPARE(failure, QStringLiteral(u"format: в подписке нет профилей"));
            continue;
        }
        QCOMPARE(failure, QStringLiteral("ok"));
        const std::string out = qv::buildXrayConfig(std::string_view(config), "geo", country, smart);
        QVERIFY(out.find(expected) != std::string::npos);
        // The resolver the builder adds itself also has "domains", so this exact short object can
        // only come from the profile: kept in smart mode, removed in plain mode.
        if (place == QLatin1String("dns server"))
            QCOMPARE(out.find(R"({"address":"77.88.8.8"})") != std::string::npos, smart);
    }
}

// Creates no application object, so what is tested here has to work without one. The class is
// declared in a .cpp file, so the moc output has to be included below for its meta-object to be
// defined.
QTEST_APPLESS_MAIN(TestXrayConfig)
#include "test_xray_config.moc"
