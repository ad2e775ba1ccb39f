/*
 * Checks the error log through its static calls: how a text is cleaned, what a stored entry looks
 * like, how many entries are kept, and how the log behaves when the preferences store fails or
 * holds a value of the wrong type. A fresh in-memory platform is set up and the log installed
 * before each test function and each data row. The two tests of a bad store put their own
 * preferences into the environment instead.
 */
#include "api/api.h"
#include "base/environment.h"
#include "state/error_log.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

using namespace qvtest;

class TestErrorLog : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        _platform = std::make_unique<TempPlatform>(TempPlatform::Keychain::Memory);
        qv::ErrorLog::install();
    }
    // Resetting here destroys the old platform before init() builds the next one; plain assignment
    // in init() would build the new one while the old one still lived.
    void cleanup() { _platform.reset(); }

    void clean_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("web link in the middle") << "failed GET https://api.example.com/me?x=1 after 3 tries"
                                                << "failed GET <ссылка> after 3 tries";
        // A link runs to the next white space, so port, query and fragment go with it, while the
        // tab after the second link stays.
        QTest::newRow("vpn links") << "bad vless://uuid@host:443?sec=reality#DE and ss://abc\tnext"
                                   << "bad <ссылка> and <ссылка>\tnext";
        QTest::newRow("all schemes") << "http://a vmess://b trojan://c"
                                     << "<ссылка> <ссылка> <ссылка>";
        QTest::newRow("link ends at no-break space")
            << QString("see https://x.ru/a\u00A0now") << QString("see <ссылка>\u00A0now");
        // The schemes are matched with their case, so a capital one is left as it stands.
        QTest::newRow("capital scheme kept") << "HTTPS://example.com stays"
                                             << "HTTPS://example.com stays";
        QTest::newRow("other scheme kept") << "ftp://host/file stays"
                                           << "ftp://host/file stays";
        QTest::newRow("300 stays whole") << QString(300, 'a') << QString(300, 'a');
        // The limit counts UTF-16 units and the ellipsis comes on top of it: 301 units become 300
        // plus one.
        QTest::newRow("301 is cut") << QString(301, 'a') << QString(300, 'a') + QChar(0x2026);
    }
    void clean()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(qv::ErrorLog::clean(input), expected);
    }

    void cutNeverSplitsSurrogatePair()
    {
        // The emoji takes units 299 and 300, so a cut at 300 would keep half of it. The cut moves
        // back to 299 instead.
        const QString text = QString(299, 'a') + QString::fromUtf8("😀") + "tail";
        const QString cut = qv::ErrorLog::clean(text);
        QCOMPARE(cut, QString(299, 'a') + QChar(0x2026));
        QVERIFY(cut.isValidUtf16());
    }

    void entryFormatAndTextForm()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        // Only the message reaches the entry: the exact comparison below leaves no room for the
        // status 500 or the code "bad_response".
        qv::ErrorLog::add(std::make_exception_ptr(qv::ApiError(500, "bad_response", "Сообщение https://x.y/z")));
        const QStringList log = qv::ErrorLog::recent();
        QCOMPARE(log.size(), 1);
        static const QRegularExpression re(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}) (.*)$)");
        const auto m = re.match(log[0]);
        QVERIFY2(m.hasMatch(), qPrintable(log[0]));
        QCOMPARE(m.captured(2), QString("Сообщение <ссылка>"));
        QDateTime stamp = QDateTime::fromString(m.captured(1), "yyyy-MM-ddTHH:mm:ss");
        QVERIFY(stamp.isValid());
        // The text names no zone, so fromString() takes it as local time. setTimeSpec() changes
        // the label and keeps the clock reading; without it the comparisons would be off by the
        // machine's UTC offset.
        stamp.setTimeSpec(Qt::UTC); // the entry is UTC time
        QVERIFY(stamp >= before.addSecs(-1));
        QVERIFY(stamp <= QDateTime::currentDateTimeUtc().addSecs(1));
    }

    void keepsLastTenOldestFirst()
    {
        // One more than the log holds, so entry 1 drops out and entry 2 becomes the oldest.
        for (int i = 1; i <= 11; ++i)
            qv::ErrorLog::add(QString("ошибка %1").arg(i));
        const QStringList log = qv::ErrorLog::recent();
        QCOMPARE(log.size(), 10);
        QVERIFY(log.first().endsWith(" ошибка 2"));
        QVERIFY(log.last().endsWith(" ошибка 11"));
        // Survives a restart: the entries are in the preferences file.
        _platform->reopenPreferences();
        QCOMPARE(qv::ErrorLog::recent(), log);
        qv::ErrorLog::clear();
        QVERIFY(qv::ErrorLog::recent().isEmpty());
    }

    void failingStoreLosesEntrySilently()
    {
        auto prefs = std::make_shared<qv::MemoryPreferences>();
        prefs->failWrites = true;
        qv::EnvironmentOverride env;
        env->services.preferences = prefs;
        qv::ErrorLog::add(QString("lost"));
        QVERIFY(qv::ErrorLog::recent().isEmpty());
    }

    void wrongTypeInStoreReadsAsEmpty()
    {
        auto prefs = std::make_shared<qv::MemoryPreferences>();
        prefs->setRaw("error_log", 42);
        qv::EnvironmentOverride env;
        env->services.preferences = prefs;
        QVERIFY(qv::ErrorLog::recent().isEmpty());
        // Adding over the value of the wrong type replaces it, so one such value does not block
        // the log for good.
        qv::ErrorLog::add(QString("first"));
        QCOMPARE(qv::ErrorLog::recent().size(), 1);
    }

    void withReport()
    {
        // With no entries the text comes back unchanged, without a heading; otherwise the heading
        // carries the number of entries.
        QCOMPARE(qv::ErrorLog::withReport("Текст", {}), QString("Текст"));
        QCOMPARE(qv::ErrorLog::withReport("Текст", {"a", "b"}),
                 QString("Текст\n\nОтчёт об ошибках программы (2):\na\nb"));
    }

private:
    std::unique_ptr<TempPlatform> _platform;
};

QTEST_GUILESS_MAIN(TestErrorLog)
#include "test_error_log.moc"
