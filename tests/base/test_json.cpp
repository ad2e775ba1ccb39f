/*
 * Checks the app's JSON code one direction at a time, with nlohmann's as the reference. For
 * writing, one value parsed by nlohmann is written by both; for reading, one text is read by both
 * and both results are dumped by nlohmann. A mismatch therefore points to the app's writer or
 * reader alone.
 */
#include "base/json.h"

#include <QTest>
#include <string>

using qv::Json;

// The app's own reader and writer against nlohmann's: the same values, the
// same text, key order kept.
class TestJson : public QObject {
    Q_OBJECT
private slots:
    void compactJson_data();
    void compactJson();
    void parseJson_data();
    void parseJson();
};

void TestJson::compactJson_data()
{
    QTest::addColumn<QString>("json");

    // Holds the largest unsigned and the smallest signed 64-bit integers. 1E2 is read as floating
    // point, so it is written as 100.0, not 100.
    QTest::newRow("scalars") << QStringLiteral(R"([null,true,false,0,-0,-12,18446744073709551615,-9223372036854775808,)"
                                               R"(1.5,-0.0,0.1,1e308,2.5e-300,1E2])");
    // Not a plain round trip: `\/` comes back as a bare slash and U+007F unescaped, while control
    // characters below U+0020 stay escaped.
    QTest::newRow("escapes") << QStringLiteral(R"(["\u0001\b\f\n\r\t\"\\\/ \u001f\u007f"])");
    QTest::newRow("non-ASCII text") << QStringLiteral(u"[\"Пароль «рф» — 🇩🇪\",\"\\u2028\\ud83d\\ude00\"]");
    QTest::newRow("keys") << QStringLiteral(u"{\"a\\\"b\":1,\"ключ\":2,\"\\n\":3,\"\":4,\"x/y\":{}}");
    QTest::newRow("empty containers") << QStringLiteral(R"({"a":[],"b":{},"c":[[],{}],"d":[{}]})");
    QTest::newRow("empty object") << QStringLiteral("{}");
    QTest::newRow("text alone") << QStringLiteral(R"("x")");
    QTest::newRow("nested and ordered") << QStringLiteral(
        R"({"z":{"y":[1,{"x":[2,[3,{"w":null}]]}],"a":"b"},"m":[[[]]],"a":0})");
}

void TestJson::compactJson()
{
    QFETCH(QString, json);
    const Json value = Json::parse(json.toStdString());
    QCOMPARE(QString::fromStdString(qv::compactJson(value)), QString::fromStdString(value.dump()));
}

void TestJson::parseJson_data()
{
    QTest::addColumn<QString>("json");

    QString manyKeys = QStringLiteral("{");
    // Keys k0 to k14 come twice, as i runs to 39: k3 gets 3, then 28, and last the object below.
    // It stays fourth, with the value {"a":{},"b":3}.
    for (int i = 0; i < 40; ++i)
        manyKeys += QStringLiteral(R"("k%1":%2,)").arg(i % 25).arg(i);
    manyKeys += QStringLiteral(R"("k3":{"a":1,"a":[2],"b":3,"a":{}}})");

    QTest::newRow("scalars") << QStringLiteral(R"([null,true,false,-1,18446744073709551615,1.25e3,"x\u00e9y"])");
    // Expected result: {"a":{"c":3},"b":null,"d":4}.
    QTest::newRow("repeated keys keep the first place, take the last value")
        << QStringLiteral(R"({"a":1,"b":2,"a":{"c":3},"d":4,"b":null})");
    QTest::newRow("repeated keys in a large object") << manyKeys;
    QTest::newRow("nested") << QStringLiteral(R"({"z":[{"y":[]},{"x":{"w":[1,[2,[3]]]}}],"v":{}})");
    QTest::newRow("text alone") << QStringLiteral(R"(  "Пароль"  )");
}

void TestJson::parseJson()
{
    QFETCH(QString, json);
    const std::string text = json.toStdString();
    QCOMPARE(QString::fromStdString(qv::parseJson(text).dump()), QString::fromStdString(Json::parse(text).dump()));
}

QTEST_APPLESS_MAIN(TestJson)
#include "test_json.moc"
