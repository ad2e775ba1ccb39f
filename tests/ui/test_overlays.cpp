/*
 * Checks toasts and confirmation dialogs on real top-level windows by driving them with synthetic
 * keys and clicks and reading back their state. Each test builds its own window on the stack,
 * opens an overlay over it, then inspects geometry, focus, signals or rendered pixels. Dialog
 * tests reach the buttons by searching the modal's children, so they depend on cancel coming
 * before the action. Tests with a matching _data function run once per row.
 */
#include "ui/widgets/button.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/toast.h"

#include "base/environment.h"

#include <QApplication>
#include <QtTest>

using namespace qv;

class TestOverlays : public QObject {
    Q_OBJECT
private slots:
    void toastReplacesThePreviousOne()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        // Held in a QPointer because showing the second toast may delete the first; the pointer
        // then turns null instead of dangling, and either a deleted or a hidden toast passes.
        QPointer<QWidget> first = toast(&window, QStringLiteral("Первое"));
        QWidget *second = toast(&window, QStringLiteral("Второе"));
        QVERIFY(!first || !first->isVisible());
        QCOMPARE(currentToast(), second);
        QCOMPARE(second->accessibleName(), QStringLiteral("Второе"));
        // Floating near the bottom, centred.
        QVERIFY(second->geometry().center().y() > window.height() / 2);
        // One pixel of slack covers integer rounding: a 200 wide toast at x = 200 has its QRect
        // centre at (200 + 399) / 2 = 299, while half the window is 300.
        QVERIFY(std::abs(second->geometry().center().x() - window.width() / 2) <= 1);
    }

    // The invalid QVariant in the last two rows keeps closing without an answer distinct from an
    // explicit false in the finished signal.
    void confirmationAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("action") << QStringLiteral("action") << QVariant(true);
        QTest::newRow("cancel") << QStringLiteral("cancel") << QVariant(false);
        QTest::newRow("escape") << QStringLiteral("escape") << QVariant();
        QTest::newRow("barrier") << QStringLiteral("barrier") << QVariant();
    }
    void confirmationAnswers()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, answer);
        QWidget window;
        window.resize(600, 500);
        window.show();
        // Starts empty so that a callback that never runs fails the last comparison, since an
        // empty optional differs from one holding false.
        std::optional<bool> got;
        Modal *modal =
            showConfirmation(&window,
                             {QStringLiteral("Сменить ссылку?"), QStringLiteral("Старая перестанет работать."),
                              QStringLiteral("Сменить"), false},
                             [&got](bool yes) { got = yes; });
        // The spy records only what is emitted after it is connected, so it has to exist before
        // the dialog is answered.
        QSignalSpy finished(modal, &Modal::finished);
        const auto buttons = modal->findChildren<TextButton *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), QStringLiteral("Отмена"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("Сменить"));
        if (how == QLatin1String("action"))
            buttons[1]->activate();
        else if (how == QLatin1String("cancel"))
            buttons[0]->activate();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<QVariant>(), answer);
        // Anything but the action counts as "Отмена".
        QCOMPARE(got, std::optional<bool>(answer.toBool()));
    }

    // A dialog takes the focus onto its first button, Tab goes round its
    // buttons only, and the barrier is never a stop.
    void dialogKeepsTheFocusInside()
    {
        QWidget window;
        window.resize(600, 500);
        auto *under = new QvButton(
            QStringLiteral("Под диалогом"), ButtonKind::primary, [] {}, &window);
        under->setGeometry(20, 20, 200, 52);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() reports a widget only in the active window, so the focus
        // checks below need activation to have finished.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        under->setFocus();
        Modal *modal = showConfirmation(
            &window, {QStringLiteral("Сменить ссылку?"), QStringLiteral("Текст"), QStringLiteral("Сменить"), false});
        const auto buttons = modal->findChildren<TextButton *>();
        QCOMPARE(buttons.size(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), buttons[0]);
        QCOMPARE(modal->focusPolicy(), Qt::NoFocus);
        QList<QWidget *> visited;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
        }
        // Starting on buttons[0], four Tabs make two full rounds; the button under the dialog
        // would show up here if focus escaped. The round ends on buttons[0], so Backtab must wrap
        // to buttons[1].
        QCOMPARE(visited, (QList<QWidget *>{buttons[1], buttons[0], buttons[1], buttons[0]}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), buttons[1]);
        modal->dismiss();
    }

    void destructiveActionIsRed_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("destructive") << true << badRed;
        QTest::newRow("ordinary") << false << brand;
    }
    // The action's label is drawn in red when it destroys something, in the
    // brand blue otherwise.
    void destructiveActionIsRed()
    {
        QFETCH(bool, destructive);
        QFETCH(QColor, colour);
        qv::EnvironmentOverride env;
        env->reducedMotion = true; // the dialog stands in place at once
        QWidget window;
        window.resize(600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Modal *modal = showConfirmation(
            &window, {QStringLiteral("Отключить?"), QStringLiteral("Текст"), QStringLiteral("Отключить"), destructive});
        const auto buttons = modal->findChildren<TextButton *>();
        QCOMPARE(buttons.size(), 2);
        TextButton *action = buttons[1];
        QCOMPARE(action->label(), QStringLiteral("Отключить"));
        // The most saturated pixel of the action is its label's colour.
        QTRY_VERIFY(action->isVisible() && action->mapTo(&window, QPoint()) != buttons[0]->mapTo(&window, QPoint()));
        QApplication::processEvents();
        const QImage img = window.grab(QRect(action->mapTo(&window, QPoint()), action->size())).toImage();
        QColor strongest;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // The first pixel seeds the search. After that the product of saturation and value
                // ranks pixels: white scores 0 * 255 = 0, so it loses to any coloured pixel of the
                // label.
                if (!strongest.isValid() ||
                    c.hsvSaturation() * c.value() > strongest.hsvSaturation() * strongest.value())
                    strongest = c;
            }
        // Only hue is compared, within 12 degrees, so a paler or darker shade from blended glyph
        // edges does not matter.
        QVERIFY2(std::abs(strongest.hsvHue() - colour.hsvHue()) < 12,
                 qPrintable(strongest.name() + QStringLiteral(" vs ") + colour.name()));
        modal->dismiss();
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestOverlays)
#include "test_overlays.moc"
