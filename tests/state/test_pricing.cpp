#include "state/pricing.h"

#include <QtTest>

class TestPricing : public QObject {
    Q_OBJECT
private slots:
    void daysWord_data()
    {
        QTest::addColumn<long long>("n");
        QTest::addColumn<QString>("word");
        for (long long n : {1, 21, 101})
            QTest::addRow("%lld", n) << n << QStringLiteral("день");
        for (long long n : {2, 3, 4, 22, 1004})
            QTest::addRow("%lld", n) << n << QStringLiteral("дня");
        for (long long n : {0, 5, 11, 12, 14, 111, 112, 1013})
            QTest::addRow("%lld", n) << n << QStringLiteral("дней");
    }
    void daysWord()
    {
        QFETCH(long long, n);
        QFETCH(QString, word);
        QCOMPARE(qv::daysWord(n), word);
    }
};

QTEST_GUILESS_MAIN(TestPricing)
#include "test_pricing.moc"
