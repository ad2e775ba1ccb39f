/*
 * Checks how a six-digit code becomes a Bluetooth LE advertisement and how that advertisement
 * starts, gets replaced and stops. A test calls advertiseCode or stopAdvertisingCode, then reads
 * what the recording peripheral was asked to do. Debug messages go into one shared list, so a test
 * can also demand that nothing was written. The peripheral, the environment override and the
 * message handler are made anew in init() and taken down in cleanup().
 */
#include "base/environment.h"
#include "nearby/beacon.h"
#include "platform/ble_peripheral.h"
#include "support/test_support.h"

#include <QtTest>

using namespace qv;
using namespace qvtest;

namespace {

QStringList debugLines;

// Keeps debug messages only. Warnings and other types are dropped while it is installed, not
// passed on to the previous handler.
void capture(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg)
        debugLines << text;
}

} // namespace

class TestBeacon : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingBlePeripheral> ble;
    QtMessageHandler previous = nullptr;
    std::optional<qv::EnvironmentOverride> env;

private slots:
    void init()
    {
        ble = std::make_shared<RecordingBlePeripheral>();
        env.emplace();
        (*env)->services.blePeripheral = ble;
        debugLines.clear();
        previous = qInstallMessageHandler(capture);
    }
    void cleanup()
    {
        // The handler goes back first, so messages from taking down the environment no longer
        // reach the list.
        qInstallMessageHandler(previous);
        env.reset();
    }

    void uuidAndPayload()
    {
        // The code fills the end of the last group, padded to twelve digits: "012345" gives
        // "000000012345", its leading zero kept.
        QCOMPARE(nearbyUuid(QStringLiteral("012345")), QStringLiteral("5156c0de-0000-4000-8000-000000012345"));
        QCOMPARE(nearbyUuid(QStringLiteral("012345")).size(), 36);
        QCOMPARE(nearbyPayload(QStringLiteral("012345")), QByteArray("\x51\x56\x30\x31\x32\x33\x34\x35", 8));
    }

    void refusesCodesThatAreNotSixDigits_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("five digits") << QStringLiteral("12345");
        QTest::newRow("seven digits") << QStringLiteral("1234567");
        QTest::newRow("a letter") << QStringLiteral("12a456");
        QTest::newRow("empty") << QString();
        // A pattern ending in "$" would let this one through, as "$" also matches before a final
        // line feed.
        QTest::newRow("trailing line feed") << QStringLiteral("123456\n");
        QTest::newRow("leading line feed") << QStringLiteral("\n123456");
        // Six characters that Unicode counts as digits: only ASCII ones may pass.
        QTest::newRow("other script's digits") << QStringLiteral("١٢٣٤٥٦");
    }
    void refusesCodesThatAreNotSixDigits()
    {
        QFETCH(QString, code);
        // A refused code still reports success. The check comes before the capability query, so
        // the peripheral is not touched.
        QVERIFY(run(advertiseCode(code)).ok());
        QCOMPARE(ble->capabilityQueries, 0);
        QVERIFY(ble->started.isEmpty());
        QVERIFY(!ble->advertising);
        QVERIFY(debugLines.isEmpty());
    }

    void formByCapabilities_data()
    {
        QTest::addColumn<bool>("manufacturer");
        QTest::newRow("service form") << false;
        QTest::newRow("manufacturer-data form") << true;
    }
    void formByCapabilities()
    {
        QFETCH(bool, manufacturer);
        // First the peripheral role, then manufacturer data.
        ble->caps = {true, manufacturer};
        QVERIFY(run(advertiseCode(QStringLiteral("012345"))).ok());
        QVERIFY(ble->advertising);
        const BleAdvertisement &ad = *ble->advertising;
        if (manufacturer) {
            QVERIFY(ad.serviceUuids.isEmpty());
            QVERIFY(!ad.localName);
            QVERIFY(ad.manufacturerData);
            QCOMPARE(ad.manufacturerData->companyId, quint16(0xFFFF));
            QCOMPARE(ad.manufacturerData->bytes, QByteArray("QV012345"));
        } else {
            QCOMPARE(ad.serviceUuids, QStringList{QStringLiteral("5156c0de-0000-4000-8000-000000012345")});
            QCOMPARE(ad.localName, std::optional<QString>(QStringLiteral("QV-012345")));
            QVERIFY(!ad.manufacturerData);
        }
        QVERIFY(debugLines.isEmpty());
    }

    void noPeripheralRoleAdvertisesNothing()
    {
        // Manufacturer data alone does not help: without the role nothing starts.
        ble->caps = {false, true};
        QVERIFY(run(advertiseCode(QStringLiteral("123456"))).ok());
        QCOMPARE(ble->capabilityQueries, 1);
        QVERIFY(ble->started.isEmpty());
        QVERIFY(debugLines.isEmpty());
    }

    void secondCodeReplacesFirst()
    {
        QVERIFY(run(advertiseCode(QStringLiteral("111111"))).ok());
        QVERIFY(run(advertiseCode(QStringLiteral("222222"))).ok());
        // Two starts and two stops: the first start calls stop too, with nothing on the air.
        QCOMPARE(ble->started.size(), 2);
        QVERIFY(ble->advertising);
        QCOMPARE(ble->advertising->localName, std::optional<QString>(QStringLiteral("QV-222222")));
        QCOMPARE(ble->stops, 2); // each start stops what was on the air first
    }

    void refusedStartWritesDebugLine()
    {
        ble->refuseWith = QStringLiteral("адаптер занят");
        // The refusal shows in the debug line only, not in the outcome.
        QVERIFY(run(advertiseCode(QStringLiteral("123456"))).ok());
        QVERIFY(!ble->advertising);
        QCOMPARE(debugLines, QStringList{QStringLiteral("nearby: объявление не запустилось: адаптер занят")});
    }

    void stopEndsAdvertising()
    {
        QVERIFY(run(advertiseCode(QStringLiteral("123456"))).ok());
        QVERIFY(ble->advertising);
        QVERIFY(run(stopAdvertisingCode()).ok());
        QVERIFY(!ble->advertising);
    }
};

QTEST_GUILESS_MAIN(TestBeacon)
#include "test_beacon.moc"
