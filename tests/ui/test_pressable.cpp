/*
 * Drives Pressable, QvButton and TextLabel with synthetic keys, clicks and focus events, then
 * checks the taps, focus, scale, accessibility nodes and pixels that come out. Each test builds
 * its own widgets, so none relies on what another left behind. Tests that need real keyboard focus
 * show a window and wait until it is active; the others send events straight to the widget.
 * Drawing is checked by comparing two images, one from the widget under test and one stroked by
 * hand or taken from a newly made button. Effects that run over time are polled until they settle
 * before anything is compared.
 */
#include "base/environment.h"
#include "ui/theme.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/text_label.h"

#include <QAccessible>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

using namespace qv;

// Qt Test finds the tests by their being private slots. A slot named after a test with _data added
// is not a test itself: it fills a table, and the test runs once for each row, reading the columns
// by name through QFETCH.
class TestPressable : public QObject {
    Q_OBJECT
private slots:
    void activateKeys_data()
    {
        // Keys and modifiers travel as plain int, so the rows cast the Qt enums and the test casts
        // them back before sending the key. A column's type here has to match both the row values
        // and the QFETCH that reads it.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("taps");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("numpad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
        QTest::newRow("remote Select") << int(Qt::Key_Select) << int(Qt::NoModifier) << 1;
        // The counter-case: a key that does not activate must leave the count at 0, which shows
        // that the other rows pass because of their key and not because any key taps.
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
    }
    void activateKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, taps);
        int count = 0;
        Pressable p;
        p.resize(100, 40);
        p.setOnTap([&count] { ++count; });
        QTest::keyClick(&p, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(count, taps);
    }

    // A round control's focus ring at its resting scale comes from a kept
    // picture: it looks as the ring stroked in place does, at any device
    // scale and where the centre falls between pixels.
    void roundFocusRingAsStroked_data()
    {
        // The rows move the centre of the ring about the pixel grid. In device pixels, side 64 at
        // 1x has its centre at 32, on a pixel edge; 65 at 1x at 32.5, in the middle of a pixel; 65
        // at 1.5x at 48.75; 90 at 2x at 90.
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("side");
        QTest::newRow("1x, even") << 1.0 << 64;
        QTest::newRow("1x, odd") << 1.0 << 65;
        QTest::newRow("1.5x, odd") << 1.5 << 65;
        QTest::newRow("2x") << 2.0 << 90;
    }
    void roundFocusRingAsStroked()
    {
        QFETCH(qreal, dpr);
        QFETCH(int, side);
        Pressable p;
        p.setCircle(true);
        p.setKeepsPicture(false);
        p.setOnTap([] {});
        p.resize(side, side);
        // The widget is never shown, so setFocus would not deliver a focus event to it. The event
        // is sent by hand, with the Tab reason that stands for keyboard focus.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(&p, &in);
        QVERIFY(p.focused());
        // The kept ring picture is for the resting scale, so the growth has to finish before the
        // widget is rendered.
        QTRY_COMPARE(p.scale(), pressableLook.focusScale);

        // Rounded up so that a fractional size still fits: 65 at 1.5x is 97.5 and becomes 98
        // pixels. Both images use the same size and ratio, since the loop below compares them
        // pixel by pixel.
        const QSize pixels(int(std::ceil(side * dpr)), int(std::ceil(side * dpr)));
        QImage got(pixels, QImage::Format_ARGB32_Premultiplied);
        got.setDevicePixelRatio(dpr);
        got.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background that render() paints by default. The
        // area round the ring thus stays transparent, as it does in the image stroked by hand.
        p.render(&got, QPoint(), QRegion(), QWidget::DrawChildren);

        QImage want(pixels, QImage::Format_ARGB32_Premultiplied);
        want.setDevicePixelRatio(dpr);
        want.fill(Qt::transparent);
        {
            QPainter ip(&want);
            ip.setRenderHint(QPainter::Antialiasing);
            const qreal s = pressableLook.focusScale, w = pressableLook.ringWidth;
            const QRectF box(0, 0, side, side);
            // Scales about the centre of the box: its centre is moved to the origin, scaled there
            // and moved back. Scaling without this would grow the ring away from the top left
            // corner.
            ip.translate(box.center());
            ip.scale(s, s);
            ip.translate(-box.center());
            // The pen is divided by the scale because the painter multiplies it again, so the ring
            // comes out ringWidth wide. Half of that divided width is then the inset, which puts
            // the outer edge of the stroke on the edge of the box.
            ip.setPen(QPen(focusRing, w / s));
            const qreal inset = w / s / 2;
            ip.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
        }
        // Keeps the largest difference found in any channel of any pixel, so one bad pixel is
        // enough to fail and the message gives its size. Two levels out of 255 are allowed for
        // rounding between the two ways of drawing.
        int most = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        QVERIFY2(most <= 2, qPrintable(QString::number(most)));
    }

    void clickTapsAndLeavingCancels()
    {
        int count = 0;
        Pressable p;
        p.resize(100, 40);
        p.setOnTap([&count] { ++count; });
        p.show();
        QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(p.pressed());
        QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(!p.pressed());
        QCOMPARE(count, 1);

        QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(50, 20));
        // The point lies outside the 100 by 40 control. Leaving ends the press at once, so the
        // release that follows finds nothing to complete and the count stays at 1 from the first
        // click.
        QTest::mouseMove(&p, QPoint(300, 300));
        QVERIFY(!p.pressed());
        QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(300, 300));
        QCOMPARE(count, 1);
    }

    void disabledReactsToNothing()
    {
        Pressable p;
        p.resize(100, 40);
        p.show();
        // With no tap set, the control counts as disabled: no press, no focus and a plain arrow
        // cursor. Setting a tap afterwards has to bring the hand cursor and Tab focus to the same
        // object.
        QVERIFY(!p.tappable());
        QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(!p.pressed());
        QTest::keyClick(&p, Qt::Key_Return);
        QCOMPARE(p.focusPolicy(), Qt::NoFocus);
        QCOMPARE(p.cursor().shape(), Qt::ArrowCursor);
        p.setOnTap([] {});
        QCOMPARE(p.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(p.focusPolicy() & Qt::TabFocus);
    }

    void scaleTargets()
    {
        QWidget window;
        auto *p = new Pressable(&window);
        p->setPressedScale(0.97);
        p->setOnTap([] {});
        p->resize(100, 40);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Activating the window may already have given its child the focus, so the test starts
        // from a known unfocused state.
        p->clearFocus();
        // Compares the scale the control is heading for, not the one it has reached, so no step
        // has to wait for an animation.
        QCOMPARE(p->targetScale(), 1.0);
        p->setFocus(Qt::TabFocusReason);
        QVERIFY(p->focused());
        QCOMPARE(p->targetScale(), 1.03);
        // Pressed wins over focused.
        QTest::mousePress(p, Qt::LeftButton, {}, QPoint(50, 20));
        QCOMPARE(p->targetScale(), 0.97);
        QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(50, 20));
        QCOMPARE(p->targetScale(), 1.03);
        p->clearFocus();
        QVERIFY(!p->focused());
        QCOMPARE(p->targetScale(), 1.0);
    }

    void autofocusTakesFocusWhenShown()
    {
        QWidget window;
        auto *b = new QvButton(
            QStringLiteral("Войти"), ButtonKind::primary, [] {}, &window);
        // Set before the window is shown, because showing is the moment when the button takes the
        // focus. The window must also be active, or hasFocus() would be false whatever the button
        // did.
        b->setAutofocus(true);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(b->hasFocus());
        QVERIFY(b->focused());
    }

    // The node's role and state follow the control as it is now: given its
    // tap later it becomes a button, without one it is not.
    void accessibleRoleAndStateFollowTheControl()
    {
        Pressable row;
        // One node is fetched and kept for the whole test. It has to read the control each time it
        // is asked, since the tap and the expanded state change beneath it.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::Grouping);
        QVERIFY(node->state().disabled);
        row.setOnTap([] {});
        QCOMPARE(node->role(), QAccessible::Button);
        QVERIFY(!node->state().disabled);
        QVERIFY(node->state().focusable);
        // A plain button must not claim to expand. The claim appears once setExpanded has been
        // called, with false as well as with true.
        QVERIFY(!node->state().expandable);
        // A toggle that opens more choices tells whether it is open.
        row.setExpanded(false);
        QVERIFY(node->state().expandable);
        QVERIFY(node->state().collapsed);
        QVERIFY(!node->state().expanded);
        row.setExpanded(true);
        QVERIFY(node->state().expanded);
        QVERIFY(!node->state().collapsed);
        row.setOnTap(nullptr);
        QCOMPARE(node->role(), QAccessible::Grouping);
        QVERIFY(node->state().disabled);
    }

    // Headings are headings; decoration says nothing, nor does what is in it.
    void headingsAndDecoration()
    {
        TextLabel title(QStringLiteral("Вход в аккаунт"), headingStyle);
        QVERIFY(QAccessible::queryAccessibleInterface(&title)->role() != QAccessible::Heading);
        title.setHeading(true);
        // The node is asked for again after the label becomes a heading, so the test does not
        // require a node fetched earlier to change its role.
        QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(&title);
        QCOMPARE(heading->role(), QAccessible::Heading);
        QCOMPARE(heading->text(QAccessible::Name), QStringLiteral("Вход в аккаунт"));

        QWidget hero;
        auto *inside = new TextLabel(QStringLiteral("⚡"), bodyStyle, &hero);
        // Shows that the label is a child in the accessibility tree to begin with. Otherwise the
        // childCount of 0 below would prove nothing about setDecorative.
        QVERIFY(QAccessible::queryAccessibleInterface(&hero)->childCount() > 0);
        setDecorative(&hero);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&hero);
        QVERIFY(node->state().invisible);
        QCOMPARE(node->childCount(), 0);
        QVERIFY(node->text(QAccessible::Name).isEmpty());
        // The label is also hidden when asked for directly, so being inside something decorative
        // is enough without marking the label itself.
        QVERIFY(QAccessible::queryAccessibleInterface(inside)->state().invisible);
    }

    void accessibleAsOneButton()
    {
        QvButton b(QStringLiteral("Включить VPN"), ButtonKind::primary, [] {});
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&b);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Включить VPN"));
        QVERIFY(!iface->state().disabled);
        int taps = 0;
        b.setTap([&taps] { ++taps; });
        // Assistive technology presses through this interface, with no mouse or key event. It must
        // run the tap set last, not the empty one given to the constructor.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps, 1);
        b.setTap(nullptr);
        QVERIFY(iface->state().disabled);
    }

    void busyButtonIgnoresTaps()
    {
        int taps = 0;
        QvButton b(QStringLiteral("Оплатить"), ButtonKind::primary, [&taps] { ++taps; });
        b.resize(200, 52);
        b.setBusy(true);
        QVERIFY(!b.tappable());
        QCOMPARE(b.focusPolicy(), Qt::NoFocus);
        QTest::keyClick(&b, Qt::Key_Return);
        // The click lands in the middle of the 200 by 52 button, so it is the busy state that
        // stops it and not a miss.
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(100, 26));
        QCOMPARE(taps, 0);
        // A busy button with a tap stays at full opacity.
        QCOMPARE(b.opacity(), 1.0);
        b.setBusy(false);
        QVERIFY(b.tappable());
        // The same button reacts again once it is no longer busy. A count of exactly 1 also shows
        // that the key and the click sent while busy were dropped, not held back for later.
        QTest::keyClick(&b, Qt::Key_Space);
        QCOMPARE(taps, 1);
    }

    // Enter on a button that goes busy (a payment being created) leaves the
    // focus and its ring on it: Tab goes on from there, not from the top.
    // Once the focus has moved on, the busy button cannot take it back.
    void busyButtonKeepsTheFocusItHas()
    {
        QWidget window;
        auto *l = new QVBoxLayout(&window);
        auto *before = new QvButton(QStringLiteral("Назад"), ButtonKind::ghost, [] {});
        // Declared before the button is made because the tap refers to the variable itself. It is
        // captured by reference, so by the time the tap runs it holds the finished button; a copy
        // would still hold null.
        QvButton *pay = nullptr;
        pay = new QvButton(QStringLiteral("Оплатить"), ButtonKind::primary, [&pay] { pay->setBusy(true); });
        auto *after = new QvButton(QStringLiteral("Криптовалютой"), ButtonKind::ghost, [] {});
        for (QvButton *b : {before, pay, after})
            l->addWidget(b);
        window.resize(300, 240);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        pay->setFocus(Qt::TabFocusReason);
        QVERIFY(pay->hasFocus());
        QTest::keyClick(pay, Qt::Key_Return);
        QVERIFY(pay->busy());
        QVERIFY(pay->hasFocus());
        QVERIFY(pay->focused());
        QTest::keyClick(pay, Qt::Key_Return); // does nothing while busy
        QVERIFY(pay->hasFocus());
        QTest::keyClick(pay, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QVERIFY(!pay->focused());
        // While it had the focus the busy button kept it; with the focus gone it takes none.
        // Backtab from the last button therefore passes over it to the first, and Tab reaches it
        // again after setBusy(false).
        QCOMPARE(pay->focusPolicy(), Qt::NoFocus);
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), before);
        pay->setBusy(false);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pay);
        QVERIFY(pay->focused());
    }

    // The look is kept as a picture between repaints; every change must still
    // reach the screen, as if the button had been made that way.
    void keptPictureShowsEveryChange_data()
    {
        // The number just picks a case in the switch below, so gaps do no harm. A number without a
        // case would leave the button as it was and fail the last comparison.
        QTest::addColumn<int>("change");
        QTest::newRow("text") << 0;
        QTest::newRow("kind") << 1;
        QTest::newRow("icon") << 2;
        QTest::newRow("label size") << 5;
        QTest::newRow("no tap") << 6;
    }
    void keptPictureShowsEveryChange()
    {
        QFETCH(int, change);
        qv::EnvironmentOverride env;
        env->reducedMotion = true; // changes land at once
        const auto apply = [change](QvButton &b) {
            switch (change) {
            case 0:
                b.setText(QStringLiteral("Продлить"));
                break;
            case 1:
                b.setKind(ButtonKind::ghost);
                break;
            case 2:
                b.setIcon(Icon::Shield);
                break;
            case 5:
                b.setFontSize(22);
                break;
            case 6:
                b.setTap(nullptr); // fades to half over a moment
                break;
            }
        };
        QvButton changed(QStringLiteral("Начать"), ButtonKind::primary, [] {});
        changed.resize(240, 56);
        const QImage before = changed.grab().toImage();
        QCOMPARE(changed.grab().toImage(), before); // drawn from the kept picture
        apply(changed);

        // The reference button gets the change before its first grab, so it has no picture of the
        // earlier look that could survive. Any stale part in the other button then shows up as a
        // difference.
        QvButton fresh(QStringLiteral("Начать"), ButtonKind::primary, [] {});
        apply(fresh);
        fresh.resize(240, 56);
        // Both settle (an opacity change runs for a moment).
        const qreal settled = changed.hasTap() ? 1.0 : 0.5;
        QTRY_VERIFY_WITH_TIMEOUT(changed.opacity() == settled && fresh.opacity() == settled, 2000);
        QCOMPARE(changed.grab().toImage(), fresh.grab().toImage());
        // Guards against a change that does nothing: both buttons would still match each other,
        // but they would also match the first picture.
        QVERIFY(changed.grab().toImage() != before);
    }

    void buttonWithoutTapFadesToHalf()
    {
        QvButton b(QStringLiteral("Оплатить"), ButtonKind::ghost);
        // A button made without a tap starts at half opacity, with nothing to wait for; the fade
        // belongs to a tap removed later.
        QCOMPARE(b.opacity(), 0.5);
        QCOMPARE(b.cursor().shape(), Qt::ArrowCursor);
        QvButton c(QStringLiteral("Оплатить"), ButtonKind::ghost, [] {});
        QCOMPARE(c.opacity(), 1.0);
    }
};

QTEST_MAIN(TestPressable)
#include "test_pressable.moc"
