/*
 * Types and sets text in a QLineEdit wrapped by CodeCells, then checks which digits survive, which
 * cell is next and how often the completion callback runs. Each widget test builds its own pair:
 * input goes into the line edit, and results come back from its text, from the cells and from a
 * counter the callback raises. Reduced motion holds for the whole run, except in the animation
 * test, which overrides it locally.
 */
#include "base/environment.h"
#include "ui/theme.h"
#include "ui/widgets/code_cells.h"

#include <QLineEdit>
#include <QtTest>

using namespace qv;

class TestCodeCells : public QObject {
    Q_OBJECT

    // Motion settings for the whole test, restored after it however it ends.
    std::optional<qv::EnvironmentOverride> motion;

private slots:
    void initTestCase()
    {
        motion.emplace();
        (*motion)->reducedMotion = true;
    }

    void keepsDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("completions");
        QTest::newRow("letter between digits") << QStringLiteral("12a3") << QStringLiteral("123") << 0;
        QTest::newRow("six digits") << QStringLiteral("123456") << QStringLiteral("123456") << 1;
        QTest::newRow("seventh dropped") << QStringLiteral("1234567") << QStringLiteral("123456") << 1;
        // Seven characters but only five digits, so the code stays incomplete: the limit counts
        // digits, not keys.
        QTest::newRow("spaces and dashes") << QStringLiteral("12-3 45") << QStringLiteral("12345") << 0;
    }
    void keepsDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(int, completions);
        // It must be on the heap: cells goes out of scope first and deletes its children, which
        // would be fatal for a stack object.
        auto *inputOwned = new QLineEdit; // the cells take it as their child
        QLineEdit &input = *inputOwned;
        int completed = 0;
        CodeCells cells(&input, [&] { ++completed; });
        cells.resize(400, 60);
        cells.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cells));
        QTest::keyClicks(&input, typed);
        QCOMPARE(input.text(), kept);
        // The next cell's index equals the number of digits kept, so a full code gives 6, one past
        // the last cell's index 5.
        QCOMPARE(cells.nextCell(), int(kept.size()));
        QCOMPARE(completed, completions);
    }

    // With six digits in, a further digit is refused wherever the cursor
    // is: the code is neither rewritten nor sent again.
    void seventhDigitIsRefused_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::newRow("at the start") << 0;
        QTest::newRow("inside") << 2;
        QTest::newRow("at the end") << 6;
    }
    void seventhDigitIsRefused()
    {
        QFETCH(int, cursor);
        auto *inputOwned = new QLineEdit; // the cells take it as their child
        QLineEdit &input = *inputOwned;
        int completed = 0;
        CodeCells cells(&input, [&] { ++completed; });
        cells.resize(400, 60);
        cells.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cells));
        QTest::keyClicks(&input, QStringLiteral("123456"));
        QCOMPARE(completed, 1);
        // Typing left the cursor at the end, so it is moved for each row. At 2, inserting the 9
        // and cutting the tail would give 129345, which the text check below would catch.
        input.setCursorPosition(cursor);
        QTest::keyClicks(&input, QStringLiteral("9"));
        QCOMPARE(input.text(), QStringLiteral("123456"));
        QCOMPARE(cells.nextCell(), 6);
        QCOMPARE(completed, 1);
    }

    void pastedCodeCompletesOnce()
    {
        auto *inputOwned = new QLineEdit; // the cells take it as their child
        QLineEdit &input = *inputOwned;
        int completed = 0;
        CodeCells cells(&input, [&] { ++completed; });
        // The text arrives in one piece, and its first six characters hold only one digit, so
        // filtering has to come before the cut to six.
        input.setText(QStringLiteral("Код: 654 321"));
        QCOMPARE(input.text(), QStringLiteral("654321"));
        QCOMPARE(completed, 1);
    }

    void deletingMovesHighlightBack()
    {
        auto *inputOwned = new QLineEdit; // the cells take it as their child
        QLineEdit &input = *inputOwned;
        CodeCells cells(&input, {});
        cells.resize(400, 60);
        cells.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cells));
        QTest::keyClicks(&input, QStringLiteral("1234"));
        QCOMPARE(cells.nextCell(), 4);
        QTest::keyClick(&input, Qt::Key_Backspace);
        QCOMPARE(cells.nextCell(), 3);
        input.clear();
        QCOMPARE(cells.nextCell(), 0);
    }

    void newDigitScalesIn()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = false;
        auto *inputOwned = new QLineEdit; // the cells take it as their child
        QLineEdit &input = *inputOwned;
        CodeCells cells(&input, {});
        cells.resize(400, 60);
        cells.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cells));
        QTest::keyClick(&input, Qt::Key_7);
        // Read right after the key press, while the digit is still growing; the next line then
        // polls for up to a second until it reaches full size.
        QVERIFY(cells.digitScale(0) < 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(cells.digitScale(0), 1.0, 1000);
        env->reducedMotion = true;
    }

    void takingTheInputAwayLetsItGo()
    {
        auto *inputOwned = new QLineEdit; // the cells take it as their child
        QLineEdit &input = *inputOwned;
        int completed = 0;
        auto *cells = new CodeCells(&input, [&] { ++completed; });
        // Without a parent the line edit belongs to the test again, which is why both objects are
        // deleted by hand below. A full code set now must not reach the callback.
        input.setParent(nullptr);
        input.setText(QStringLiteral("123456"));
        QCOMPARE(completed, 0);
        delete cells;
        delete inputOwned;
    }
};

QTEST_MAIN(TestCodeCells)
#include "test_code_cells.moc"
