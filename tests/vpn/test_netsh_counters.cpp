/*
 * Table-driven checks for two pure functions: one picks an adapter's byte counts out of the text
 * of a netsh table, the other turns two counter readings into a bounded traffic delta. The parse
 * rows cover spacing, names that nearly match, malformed numbers and text that is no table at all.
 * The clamp rows cover falling counters, the upper cap and the limits of 64-bit arithmetic.
 */
#include "vpn/netsh_counters.h"

#include <QtTest>
#include <limits>

using qv::clampTrafficDelta;
using qv::parseNetshCounters;

namespace {
using Pair = std::pair<qint64, qint64>;

// The first lines carry no counts, and the loopback row has a name with spaces, so the parser has
// to get past both before it reaches the wanted adapter.
const QString kHeader =
    QStringLiteral("\r\n   MTU  MediaSenseState   Bytes In  Bytes Out  Interface\r\n"
                   "------  ---------------  ---------  ---------  -------------\r\n"
                   "4294967295                1          0      84140  Loopback Pseudo-Interface 1\r\n");
const QString kTail = QStringLiteral("  1500                1  2466213698  158722048  Ethernet\r\n"
                                     "  1500                5          0          0  Wi-Fi\r\n\r\n");
} // namespace

class NetshCountersTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<bool>("found");
        // In rows where found is false the two counts are placeholders and are not compared.
        QTest::addColumn<qint64>("bytesIn");
        QTest::addColumn<qint64>("bytesOut");

        const QString q = QStringLiteral("Quorvel");
        QTest::newRow("real table with CRLF")
            << kHeader + QStringLiteral("  1500                1   18446721    2038473  Quorvel\r\n") + kTail << q
            << true << qint64(18446721) << qint64(2038473);
        QTest::newRow("only LF, tabs and many spaces")
            << QStringLiteral("  1500 \t  1      77\t\t   88      Quorvel   \n") << q << true << qint64(77)
            << qint64(88);
        QTest::newRow("adapter missing") << kHeader + kTail << q << false << qint64(0) << qint64(0);
        // The name is everything after the fourth field, so "Quorvel 2" must not pass for
        // "Quorvel".
        QTest::newRow("name followed by 2 does not match")
            << kHeader + QStringLiteral("  1500                1        500        600  Quorvel 2\r\n") + kTail << q
            << false << qint64(0) << qint64(0);
        // A near match must not end the search: the result is 7 and 8 from the second line, not
        // 500 and 600.
        QTest::newRow("Quorvel 2 before Quorvel")
            << kHeader + QStringLiteral("  1500  1  500  600  Quorvel 2\r\n  1500  1  7  8  Quorvel\r\n") << q << true
            << qint64(7) << qint64(8);
        QTest::newRow("name differs in case")
            << QStringLiteral("1500 1 5 6 quorvel\r\n") << q << false << qint64(0) << qint64(0);
        // A line with the right name but an unusable count is skipped, and the search goes on to
        // 11 and 12.
        QTest::newRow("bad third field, next line qualifies")
            << QStringLiteral("1500 1 n/a 600 Quorvel\r\n1500 1 11 12 Quorvel\r\n") << q << true << qint64(11)
            << qint64(12);
        QTest::newRow("bad fourth field only")
            << QStringLiteral("1500 1 10 1e5 Quorvel\r\n") << q << false << qint64(0) << qint64(0);
        QTest::newRow("four fields are too few")
            << QStringLiteral("1 5 6 Quorvel\r\n") << q << false << qint64(0) << qint64(0);
        QTest::newRow("hex is not decimal")
            << QStringLiteral("1500 1 0x10 5 Quorvel\r\n") << q << false << qint64(0) << qint64(0);
        QTest::newRow("largest 64-bit counts")
            << QStringLiteral("1500 1 9223372036854775807 9223372036854775806 Quorvel\r\n") << q << true
            << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max() - 1;
        // This is 2^63, one more than a qint64 holds; the line must be dropped, not wrapped or cut
        // to the maximum.
        QTest::newRow("count beyond 64 bits does not qualify")
            << QStringLiteral("1500 1 9223372036854775808 5 Quorvel\r\n") << q << false << qint64(0) << qint64(0);
        // Splitting on whitespace loses the original gaps, so the caller's adapter name must
        // itself use single spaces.
        QTest::newRow("name with spaces is joined with single spaces")
            << QStringLiteral("1500 1 3 4 vEthernet    (Default   Switch)\r\n")
            << QStringLiteral("vEthernet (Default Switch)") << true << qint64(3) << qint64(4);
        QTest::newRow("empty text") << QString() << q << false << qint64(0) << qint64(0);
        // The last line does have five fields and ends in the right name; only its non-numeric
        // counts rule it out.
        QTest::newRow("garbage") << QStringLiteral("\x01\x02 Quorvel\r\r\n\n\t\xff Quorvel Quorvel Quorvel Quorvel")
                                 << q << false << qint64(0) << qint64(0);
        QTest::newRow("error message of netsh")
            << QStringLiteral("The following command was not found: interface ipv4 show subinterfaces.\r\n") << q
            << false << qint64(0) << qint64(0);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, adapter);
        QFETCH(bool, found);
        QFETCH(qint64, bytesIn);
        QFETCH(qint64, bytesOut);
        const auto result = parseNetshCounters(text, adapter);
        QCOMPARE(result.has_value(), found);
        // Dereferencing an empty optional is undefined, hence the guard. The extra parentheses
        // keep the comma inside the braces from splitting the macro's arguments.
        if (found)
            QCOMPARE(*result, (Pair{bytesIn, bytesOut}));
    }

    void clamp_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<qint64>("delta");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // The cast comes before the shift because 1 << 40 would overflow an int.
        const qint64 cap = qint64(1) << 40;
        QTest::newRow("growth") << qint64(1500) << qint64(500) << qint64(1000);
        QTest::newRow("no change") << qint64(500) << qint64(500) << qint64(0);
        // A lower reading gives 0 instead of 100 - 90000 = -89900.
        QTest::newRow("counters fell") << qint64(100) << qint64(90000) << qint64(0);
        QTest::newRow("exactly 2^40") << cap + 7 << qint64(7) << cap;
        // The true difference is 2^40 + 1, the first value to be cut back to the cap.
        QTest::newRow("above 2^40") << cap + 8 << qint64(7) << cap;
        // The true difference, 2^64 - 1, doesn't fit a qint64, so a plain signed subtraction would
        // overflow before any clamping.
        QTest::newRow("extremes up") << max << min << cap;
        QTest::newRow("extremes down") << min << max << qint64(0);
    }
    void clamp()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, previous);
        QFETCH(qint64, delta);
        QCOMPARE(clampTrafficDelta(current, previous), delta);
    }
};

QTEST_GUILESS_MAIN(NetshCountersTest)
#include "test_netsh_counters.moc"
