/*
 * Checks where the sign-in token is kept and how the preferences file is read and written. A token
 * goes to the keychain and is read back; if the keychain fails, returns something else or does not
 * answer in time, the token is kept in the preferences under the same key, "qv_token". Reading
 * moves a token found in the preferences into a working keychain. The tests steer this by
 * replacing the services of a temporary platform or setting failure flags on the in-memory ones.
 * The INI tests use the settings class directly, on files in a temporary folder.
 */
#include "platform/preferences.h"
#include "state/token_store.h"
#include "support/test_support.h"

#include <QOperatingSystemVersion>
#include <QtTest>
#include <coroutine>
#include <vector>

using namespace qvtest;

namespace {
// Stops the test program when the read itself fails, so an empty result means only that there is
// no token.
std::optional<QString> readToken()
{
    auto [o, token] = runValue(qv::TokenStore::read());
    if (!o.ok())
        qFatal("TokenStore::read failed: %s", qPrintable(o.errorText()));
    // Takes off one of two optional layers: the outer one says whether the call gave a value, the
    // inner one whether a token exists.
    return *token;
}
// A keychain whose calls do not end while it lives (a prompt nobody
// answers). Its destruction ends them, so no call outlives the test.
class SilentSecureStorage final : public qv::SecureStorage {
public:
    ~SilentSecureStorage() override
    {
        // The list is emptied before the first resume, so a coroutine that suspends here again
        // appends to the member and not to the vector being looped over.
        for (auto h : std::exchange(waiting, {}))
            h.resume();
    }
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        // Goes on only when the destructor resumes it; the call then ends as if nothing were
        // stored.
        co_await Never{this};
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_await Never{this}; }
    QCoro::Task<> remove(QString) override { co_await Never{this}; }

private:
    // An awaitable that never finishes by itself: it is not ready at first, and suspending just
    // leaves the handle with the owner. Resuming does not touch the owner, which is being
    // destroyed at that point.
    struct Never {
        SilentSecureStorage *owner;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h) { owner->waiting.push_back(h); }
        void await_resume() const {}
    };
    std::vector<std::coroutine_handle<>> waiting;
};

} // namespace

// The real keychain (Secret Service in the test's private D-Bus session),
// and doubles for a keychain that fails or mangles what it stores.
class TestTokenStore : public QObject {
    Q_OBJECT
private slots:
    void realKeychainRoundTrip()
    {
        TempPlatform p;
        QVERIFY(!readToken());
        QVERIFY(run(qv::TokenStore::write("tok-1")).ok());
        QCOMPARE(readToken(), std::optional<QString>("tok-1"));
        QVERIFY(!qv::preferences().contains("qv_token")); // one place only
        // Asks the keychain directly, past the token store, to show that the token really lies
        // there and under which key.
        auto [o, secure] = runValue(p.services.secureStorage->read("qv_token"));
        QVERIFY2(o.ok(), qPrintable(o.errorText()));
        QCOMPARE(*secure, std::optional<QString>("tok-1"));

        QVERIFY(run(qv::TokenStore::remove()).ok());
        QVERIFY(!readToken());
    }

    void migratesFromPreferences()
    {
        TempPlatform p;
        // Puts the token where an installation without a keychain copy has it. The first read
        // returns it and moves it.
        qv::preferences().setText("qv_token", "old-install");
        QCOMPARE(readToken(), std::optional<QString>("old-install"));
        QVERIFY(!qv::preferences().contains("qv_token"));
        // A restart finds it in the keychain.
        p.reopenPreferences();
        // Checked again on a reopened store, because the removal has to reach the file and not
        // only the copy in memory.
        QVERIFY(!qv::preferences().contains("qv_token"));
        QCOMPARE(readToken(), std::optional<QString>("old-install"));
    }

    void fallback_data()
    {
        QTest::addColumn<bool>("failReads");
        QTest::addColumn<bool>("failWrites");
        QTest::addColumn<bool>("mangle");
        QTest::newRow("storage fails entirely") << true << true << false;
        // Here the keychain can be read but holds nothing, so the read must go on to the
        // preferences instead of reporting no token.
        QTest::newRow("writes fail") << false << true << false;
        // The write reports success and the stored value is wrong, which only reading it back can
        // reveal.
        QTest::newRow("read-back differs") << false << false << true;
    }
    void fallback()
    {
        QFETCH(bool, failReads);
        QFETCH(bool, failWrites);
        QFETCH(bool, mangle);
        TempPlatform p(TempPlatform::Keychain::Memory);
        // The cast holds only because the platform was created with the in-memory keychain.
        auto &secure = static_cast<qv::MemorySecureStorage &>(*p.services.secureStorage);
        secure.failReads = failReads;
        secure.failWrites = failWrites;
        secure.mangleWrites = mangle;

        // Falling back is no failure for the caller: the write ends well as long as one place has
        // kept the token.
        QVERIFY(run(qv::TokenStore::write("tok-2")).ok());
        QCOMPARE(qv::preferences().text("qv_token"), std::optional<QString>("tok-2"));
        // The fallback file is for its owner's eyes only. Windows has no
        // group and other bits (Qt reports them from the read-only flag):
        // there the user's own profile folder keeps the file private.
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows)
            QCOMPARE(QFile::permissions(p.settingsFile()) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(p.settingsFile()) & QFileDevice::ReadOwner);
        // Every start reads it back from the preferences file.
        for (int start = 0; start < 2; ++start) {
            // Two rounds, because a read tries to move the token into the keychain. With these
            // doubles the move cannot succeed, so the first read must leave the only copy in the
            // file for the second.
            p.reopenPreferences();
            QCOMPARE(readToken(), std::optional<QString>("tok-2"));
        }
    }

    void verifiedKeychainCopySurvivesFailingPreferences()
    {
        TempPlatform p(TempPlatform::Keychain::Memory);
        auto &secure = static_cast<qv::MemorySecureStorage &>(*p.services.secureStorage);
        auto prefs = std::make_shared<qv::MemoryPreferences>();
        // The opposite of the fallback: once the keychain copy is confirmed, the token is stored,
        // and preferences that cannot be written must not turn that into an error.
        prefs->failWrites = true;
        p.services.preferences = prefs;
        QVERIFY(run(qv::TokenStore::write("tok-3")).ok());
        QCOMPARE(secure.values.value("qv_token"), QString("tok-3"));
        QCOMPARE(readToken(), std::optional<QString>("tok-3"));
    }

    void oneFailedFlushDoesNotFailTheNext()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.ini");
        QVERIFY(QDir().mkpath(file)); // a folder where the file should be: the write fails
        qv::SettingsPreferences prefs(file);
        prefs.setText("a", "1");
        // The value "a" stays pending after the failed flush. The next flush has to write it
        // together with "b".
        QVERIFY(run(prefs.flush()).as<qv::PreferencesError>());
        QVERIFY(QDir(file).removeRecursively());
        prefs.setText("b", "2");
        QVERIFY(run(prefs.flush()).ok());
        // A second store on the same file sees what is on disk and not what the first one holds in
        // memory.
        qv::SettingsPreferences again(file);
        QCOMPARE(again.text("a"), std::optional<QString>("1"));
        QCOMPARE(again.text("b"), std::optional<QString>("2"));
    }

    // The store reads and writes the file's INI text itself. Files Qt's own
    // INI writer made read the same, and Qt reads what the store writes.
    void iniTextMatchesQtsOwn()
    {
        // Each text tries one difficulty of the format: a leading "@", which QSettings uses to
        // mark typed values, separators and quotes, spaces at the ends, control characters, text
        // beyond ASCII, an empty value, a key that needs escaping, and a list encoded as text.
        const QHash<QString, QString> texts{
            {"plain", "de"},
            {"at", "@Variant(just text)"},
            {"marks", "a,b; c=d \"e\" \\f"},
            {"spaces", "  both ends  "},
            {"controls", QString("line\nnext\ttab") + QChar(1) + "a" + QChar(0x7f)},
            {"words", "Ошибка «сервер» — 😀"},
            {"empty", ""},
            {"ключ с пробелом", "key"},
            {"error_log", qv::preference_values::encodeList({"a, \"b\"", "@x"})},
        };
        QTemporaryDir dir;
        const QString ours = dir.filePath("ours.ini");
        const QString qts = dir.filePath("qts.ini");
        {
            // The inner block makes sure both files are complete before the other side reads them:
            // our store is flushed explicitly, and QSettings writes its pending values when it is
            // destroyed at the end of the block.
            qv::SettingsPreferences prefs(ours);
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                prefs.setText(it.key(), it.value());
            prefs.setBoolean("on", true);
            QVERIFY(run(prefs.flush()).ok());
            QSettings qt(qts, QSettings::IniFormat);
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                qt.setValue(it.key(), it.value());
            qt.setValue("on", true);
            qt.setValue("list", QStringList{"x", "y, z"});
        }
        QSettings qtReadsOurs(ours, QSettings::IniFormat);
        qv::SettingsPreferences oursReadsQts(qts);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            QCOMPARE(qtReadsOurs.value(it.key()), QVariant(it.value()));
            QCOMPARE(oursReadsQts.text(it.key()), std::optional<QString>(it.value()));
        }
        // The INI format keeps no types, so QSettings gives the boolean back as the text "true".
        QCOMPARE(qtReadsOurs.value("on").toString(), QString("true"));
        QCOMPARE(oursReadsQts.boolean("on"), std::optional<bool>(true));
        QCOMPARE(oursReadsQts.textList("error_log"), std::optional<QStringList>({"a, \"b\"", "@x"}));
        // A list Qt wrote goes back whole when the store writes the file.
        QCOMPARE(oursReadsQts.textList("list"), std::optional<QStringList>({"x", "y, z"}));
        // Changing an unrelated key makes the store write the file again, which must carry the
        // list along in a form QSettings still reads as the same two items.
        oursReadsQts.setText("more", "1");
        QVERIFY(run(oursReadsQts.flush()).ok());
        QCOMPARE(QSettings(qts, QSettings::IniFormat).value("list").toStringList(), QStringList({"x", "y, z"}));
    }

    // A value in a serialized form (which the store never writes) reads as
    // absent and is never decoded: a damaged file may claim any count in it.
    void serializedValuesReadAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("line");
        // A list claiming 0x65417272 items: decoded as it stands, gigabytes.
        QTest::newRow("huge list") << QByteArray("error_log=@Variant(\\0\\0\\0\\teArray(x)");
        QTest::newRow("date") << QByteArray("error_log=@DateTime(\\0\\0\\0\\x10\\0)");
        // In this row and the next the marker is not visible in the raw line: here its "@" is an
        // escape, there a line continuation splits the word. A check made before unescaping would
        // miss both.
        QTest::newRow("escaped @") << QByteArray("error_log=\\x40Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)");
        QTest::newRow("continued") << QByteArray("error_log=@Var\\\niant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)");
        // The marker can also sit in a single quoted item, so looking only at the start of the
        // whole value is not enough.
        QTest::newRow("item of a list") << QByteArray("error_log=a, \"@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\"");
    }
    void serializedValuesReadAsAbsent()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.ini");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Good keys stand on both sides of the bad line, to show that only that one value is
            // lost. The byte order mark, the mixed line ends and the comment after a value have to
            // be accepted as well.
            f.write("\xEF\xBB\xBF[General]\r\ninstall_id=abc ; a comment\r\n" + line + "\nsmart=false\n");
        }
        qv::SettingsPreferences prefs(file);
        QCOMPARE(prefs.text("install_id"), std::optional<QString>("abc"));
        QCOMPARE(prefs.boolean("smart"), std::optional<bool>(false));
        QVERIFY(!prefs.contains("error_log"));
        // Writing the file after reading such a value must work too and keep the good neighbours.
        prefs.setText("server", "de");
        QVERIFY(run(prefs.flush()).ok());
        qv::SettingsPreferences again(file);
        QCOMPARE(again.text("install_id"), std::optional<QString>("abc"));
        QCOMPARE(again.text("server"), std::optional<QString>("de"));
    }

    void keychainThatNeverAnswersFallsBack()
    {
        TempPlatform p(TempPlatform::Keychain::Memory);
        ShortTimings timings;
        // Limits each wait for the keychain. Without an end to the wait, the calls below would
        // hang until the limit given to run().
        timings.t.secureStorageWait = 50ms;
        p.services.secureStorage = std::make_shared<SilentSecureStorage>();
        QVERIFY(run(qv::TokenStore::write("tok-4"), 5s).ok());
        QCOMPARE(qv::preferences().text("qv_token"), std::optional<QString>("tok-4"));
        // The read also waits in vain for the keychain and then finds the token in the
        // preferences.
        QCOMPARE(readToken(), std::optional<QString>("tok-4"));
        QVERIFY(run(qv::TokenStore::remove(), 5s).ok());
        QVERIFY(!qv::preferences().contains("qv_token"));
    }

    void removeClearsBothPlaces()
    {
        TempPlatform p(TempPlatform::Keychain::Memory);
        auto &secure = static_cast<qv::MemorySecureStorage &>(*p.services.secureStorage);
        secure.values.insert("qv_token", "a");
        // The two places hold different values, so each can be checked on its own.
        qv::preferences().setText("qv_token", "b");
        secure.failRemoves = true; // a failing keychain does not stop the preferences clean-up
        QVERIFY(run(qv::TokenStore::remove()).ok());
        QVERIFY(!qv::preferences().contains("qv_token"));
        secure.failRemoves = false;
        // The first removal left the keychain copy behind. Repeating it with a working keychain
        // clears that too, although the preferences no longer hold a token.
        QVERIFY(run(qv::TokenStore::remove()).ok());
        QVERIFY(secure.values.isEmpty());
    }

    void wrongTypeOrEmptyInPreferencesReadsAsNone()
    {
        TempPlatform p(TempPlatform::Keychain::Memory);
        auto prefs = std::make_shared<qv::MemoryPreferences>();
        prefs->setRaw("qv_token", QVariant(12));
        p.services.preferences = prefs;
        QVERIFY(!readToken());
        // A text of the right type but without characters counts as no token, so the caller does
        // not get an empty one.
        prefs->setRaw("qv_token", QString());
        QVERIFY(!readToken());
    }
};

// Runs the tests under a QCoreApplication, which gives the coroutines an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestTokenStore)
#include "test_token_store.moc"
