/*
 * Checks the arithmetic behind prices, device limits and day words with tables of inputs and
 * expected results. The functions under test take plain values, so no service or application state
 * is involved. Tariffs and configurations are written as JSON text and parsed in the test
 * function, which lets missing fields, wrong types and extreme numbers go through the same reading
 * as good ones. Expected totals are written out and not computed, so a row fails when the rounding
 * or the order of steps changes.
 */
#include "state/pricing.h"

#include <QtTest>

using qv::Json;

// QtTest carries column values as Qt meta types, so this type has to be declared before
// addColumn() and QFETCH use it.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestPricing : public QObject {
    Q_OBJECT
private slots:
    void daysWord_data()
    {
        QTest::addColumn<long long>("n");
        QTest::addColumn<QString>("word");
        // The last digit picks the word: 21 and 101 end in 1 and go with 1.
        for (long long n : {1, 21, 101})
            QTest::addRow("%lld", n) << n << QStringLiteral("день");
        for (long long n : {2, 3, 4, 22, 1004})
            QTest::addRow("%lld", n) << n << QStringLiteral("дня");
        // 11 to 14 are the exception to the last digit, also behind hundreds: 111 ends in 1 and
        // 1013 in 3, yet both take this form.
        for (long long n : {0, 5, 11, 12, 14, 111, 112, 1013})
            QTest::addRow("%lld", n) << n << QStringLiteral("дней");
    }
    void daysWord()
    {
        QFETCH(long long, n);
        QFETCH(QString, word);
        QCOMPARE(qv::daysWord(n), word);
    }

    void payTotal_data()
    {
        QTest::addColumn<QString>("tariff");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<qint64>("devices");
        QTest::addColumn<qint64>("maxDevices");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<std::optional<qint64>>("firstMonth");
        QTest::addColumn<qint64>("total");
        // QtTest checks each value's type against its column, hence a typed empty optional here
        // and the LL suffixes in the rows.
        const std::optional<qint64> none;
        const QString m1 = R"({"code":"1m","price":100,"device_price":50})";
        const QString m3 = R"({"code":"3m","price":270,"device_price":90})";
        // The first-month price replaces only the tariff price; extra devices are still paid in
        // full: 1 + 2 * 50 = 101.
        QTest::newRow("first month with extra devices")
            << m1 << 2LL << 4LL << 10LL << 0LL << std::optional<qint64>(1) << 101LL;
        // The two offers are not combined, the lower total wins: 200 less 20 % is 160, against
        // 101.
        QTest::newRow("first month beats the discount")
            << m1 << 2LL << 4LL << 10LL << 20LL << std::optional<qint64>(1) << 101LL;
        QTest::newRow("discount beats the first month")
            << m1 << 2LL << 4LL << 10LL << 50LL << std::optional<qint64>(150) << 100LL;
        QTest::newRow("first month dearer than the tariff")
            << m1 << 2LL << 2LL << 10LL << 0LL << std::optional<qint64>(500) << 100LL;
        QTest::newRow("discount on the base") << m3 << 2LL << 2LL << 10LL << 20LL << none << 216LL;
        // 99 % is cut to 95 %, so 5 % of 270 is 13.5, and the fraction is dropped.
        QTest::newRow("discount capped at 95") << m3 << 2LL << 2LL << 10LL << 99LL << none << 13LL;
        QTest::newRow("floor of 10") << R"({"code":"x","price":100})" << 2LL << 2LL << 10LL << 95LL << none << 10LL;
        // The discount gives 5, raised to the floor of 10, but the first-month price of 1 is lower
        // still and has no floor.
        QTest::newRow("floor only on the discounted figure")
            << R"({"code":"1m","price":100})" << 2LL << 2LL << 10LL << 95LL << std::optional<qint64>(1) << 1LL;
        QTest::newRow("first month only for 1m") << R"({"code":"3m","price":100,"device_price":50})" << 2LL << 4LL
                                                 << 10LL << 0LL << std::optional<qint64>(1) << 200LL;
        QTest::newRow("negative discount is none") << m3 << 2LL << 2LL << 10LL << -30LL << none << 270LL;
        // 15 devices are priced as 10: 100 + 8 * 50 = 500.
        QTest::newRow("above max priced at max") << m1 << 2LL << 15LL << 10LL << 0LL << none << 500LL;
        QTest::newRow("below base priced at base") << m1 << 2LL << 1LL << 10LL << 0LL << none << 100LL;
        QTest::newRow("max below base fixes base") << m1 << 3LL << 7LL << 2LL << 0LL << none << 100LL;
        // Each price is truncated before adding: 270 + 90 = 360, where truncating the sum of 361.4
        // would give 361.
        QTest::newRow("reals truncated") << R"({"code":"3m","price":270.9,"device_price":90.5})" << 2LL << 3LL << 10LL
                                         << 0LL << none << 360LL;
        QTest::newRow("price as text reads absent")
            << R"({"code":"3m","price":"270","device_price":90})" << 2LL << 3LL << 10LL << 0LL << none << 90LL;
        QTest::newRow("code as a number is no 1m")
            << R"({"code":1,"price":100})" << 2LL << 2LL << 10LL << 0LL << std::optional<qint64>(1) << 100LL;
        // The floor of 10 does not apply without a discount, so a tariff with no prices costs 0.
        QTest::newRow("empty tariff") << R"({})" << 2LL << 5LL << 10LL << 0LL << none << 0LL;
        // 199 * 90 / 100 is 179.1, cut to 179. Truncating the discount itself to 19 would leave
        // 180.
        QTest::newRow("discount remainder dropped")
            << R"({"code":"3m","price":199})" << 2LL << 2LL << 10LL << 10LL << none << 179LL;
        // The result shows each price held at 10^12: one base price and eight extra devices make 9
        // * 10^12, halved by the discount.
        QTest::newRow("huge price does not overflow") << R"({"code":"3m","price":1e300,"device_price":1e300})" << 2LL
                                                      << 10LL << 10LL << 50LL << none << 4'500'000'000'000LL;
    }
    void payTotal()
    {
        QFETCH(QString, tariff);
        QFETCH(qint64, base);
        QFETCH(qint64, devices);
        QFETCH(qint64, maxDevices);
        QFETCH(qint64, discount);
        QFETCH(std::optional<qint64>, firstMonth);
        QFETCH(qint64, total);
        qv::PayTerms terms;
        terms.base = base;
        terms.devices = devices;
        terms.maxDevices = maxDevices;
        terms.discountPercent = discount;
        terms.firstMonthPrice = firstMonth;
        QCOMPARE(qv::payTotal(Json::parse(tariff.toStdString()), terms), total);
    }

    void deviceBounds_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<double>("choice");
        QTest::addColumn<double>("clamped");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<qint64>("maxDevices");
        // Without usable rules the bounds are 2 and 10. Once there is a rules object, a missing
        // maximum falls back to the base instead, as the rows below show.
        QTest::newRow("no rules at all") << R"({})" << 4.0 << 4.0 << 2LL << 10LL;
        QTest::newRow("rules not a map") << R"({"devices":"many"})" << 15.0 << 10.0 << 2LL << 10LL;
        QTest::newRow("above max") << R"({"devices":{"base":2,"max":10}})" << 15.0 << 10.0 << 2LL << 10LL;
        QTest::newRow("max below base") << R"({"devices":{"base":3,"max":1}})" << 7.0 << 3.0 << 3LL << 3LL;
        QTest::newRow("max absent is base") << R"({"devices":{"base":3}})" << 7.0 << 3.0 << 3LL << 3LL;
        QTest::newRow("base absent is 2") << R"({"devices":{"max":5}})" << 1.0 << 2.0 << 2LL << 5LL;
        // clamp() works on the unrounded bounds, so 1 rises to 2.5, while the two whole-number
        // fields are rounded to 3 and 7.
        QTest::newRow("reals at .5 round away") << R"({"devices":{"base":2.5,"max":6.5}})" << 1.0 << 2.5 << 3LL << 7LL;
        QTest::newRow("max as text reads absent") << R"({"devices":{"base":2,"max":"9"}})" << 5.0 << 2.0 << 2LL << 2LL;
    }
    void deviceBounds()
    {
        QFETCH(QString, config);
        QFETCH(double, choice);
        QFETCH(double, clamped);
        QFETCH(qint64, base);
        QFETCH(qint64, maxDevices);
        const qv::DeviceBounds b = qv::deviceBounds(Json::parse(config.toStdString()));
        QCOMPARE(b.clamp(choice), clamped);
        QCOMPARE(b.baseDevices, base);
        QCOMPARE(b.maxDevices, maxDevices);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("2.5") << 2.5 << 3LL;
        QTest::newRow("3.5") << 3.5 << 4LL;
        // Tells rounding away from zero from floor(x + 0.5), which would give -2; 2.5 above does
        // the same for rounding to even, which would give 2.
        QTest::newRow("-2.5") << -2.5 << -3LL;
        QTest::newRow("2.49") << 2.49 << 2LL;
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(qint64, rounded);
        QCOMPARE(qv::roundHalfAway(value), rounded);
    }
};

QTEST_GUILESS_MAIN(TestPricing)
#include "test_pricing.moc"
