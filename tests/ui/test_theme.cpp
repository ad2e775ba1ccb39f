/*
 * Checks the values that shape the look and motion of the interface: easing curves, shadows,
 * reduced motion, width classes, text styles, fonts and the palette. The settle curve is measured
 * against a separately computed Bézier, and the reveal curve is then measured against the settle
 * curve, so the second check leans on the first. Slots ending in _data supply the rows for the
 * slot of the same name. Qt Test runs the slots in declaration order in one process, so loaded
 * fonts and the application's theme stay in place for later slots.
 */
#include "base/environment.h"
#include "ui/reduced_motion.h"
#include "ui/theme.h"
#include "ui/widgets/reveal.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>
#include <cmath>

using namespace qv;

namespace {

// The reference cubic Bézier easing: solve x(t) = progress by bisection, return y(t).
qreal bezier(qreal x1, qreal y1, qreal x2, qreal y2, qreal progress)
{
    const auto coord = [](qreal a, qreal b, qreal t) {
        const qreal u = 1 - t;
        // The end points are fixed at 0 and 1, so only the two inner control values enter. For
        // 0.22 and 0.36 at t = 0.5 this gives 0.0825 + 0.135 + 0.125 = 0.3425.
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    qreal lo = 0, hi = 1;
    // Bisection needs x(t) to rise steadily, which holds while x1 and x2 lie in 0..1. Eighty
    // halvings exhaust the precision of a double, so the reference adds no visible error of its
    // own.
    for (int i = 0; i < 80; ++i) {
        const qreal mid = (lo + hi) / 2;
        (coord(x1, x2, mid) < progress ? lo : hi) = mid;
    }
    return coord(y1, y2, (lo + hi) / 2);
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void settleCurveIsTheBezier_data()
    {
        QTest::addColumn<qreal>("progress");
        // The rows crowd towards the start, where the curve is steepest and a deviation shows
        // most.
        for (qreal p : {0.0, 0.02, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0})
            QTest::addRow("%.2f", p) << p;
    }
    void settleCurveIsTheBezier()
    {
        QFETCH(qreal, progress);
        QVERIFY(std::abs(settleCurve().valueForProgress(progress) - bezier(0.22, 1.0, 0.36, 1.0, progress)) < 2e-3);
    }

    void settleCurveStartsFast()
    {
        // A quarter of the way in, most of the distance is covered.
        QVERIFY(settleCurve().valueForProgress(0.25) > 0.65);
        QCOMPARE(settleCurve().valueForProgress(1.0), 1.0);
    }

    void revealCurveWaitsForItsDelay_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("atMs");
        QTest::addColumn<qreal>("expected"); // negative: compare with the settle curve
        QTest::newRow("200 ms, at 100") << 200 << 100 << 0.0;
        QTest::newRow("200 ms, at 199") << 200 << 199 << 0.0;
        // 425 ms is the 200 ms delay plus 225 ms, the middle of the 450 ms movement.
        QTest::newRow("200 ms, at 425") << 200 << 425 << -1.0;
        QTest::newRow("200 ms, at 650") << 200 << 650 << 1.0;
        QTest::newRow("no delay, at 225") << 0 << 225 << -1.0;
    }
    void revealCurveWaitsForItsDelay()
    {
        QFETCH(int, delay);
        QFETCH(int, atMs);
        QFETCH(qreal, expected);
        // A floating-point total keeps atMs / total from being an integer division. With a delay
        // of 200, 425 / 650 is about 0.654 of the whole curve but 0.5 of the settle part.
        const qreal total = delay + 450;
        const qreal v = Reveal::curveFor(delay).valueForProgress(atMs / total);
        if (expected < 0)
            expected = settleCurve().valueForProgress(qreal(atMs - delay) / 450.0);
        QVERIFY2(std::abs(v - expected) < 2e-3, qPrintable(QStringLiteral("%1 vs %2").arg(v).arg(expected)));
    }

    void glowIsOneSoftShadowBelow()
    {
        const Shadow s = Qv::glow(brand, 0.85);
        QCOMPARE(s.blurRadius, 50.0);
        QCOMPARE(s.spread, -12.0);
        QCOMPARE(s.offset, QPointF(0, 18));
        // rgb() leaves the alpha out, so the opacity needs the separate check: 0.85 * 255 =
        // 216.75, rounded to 217.
        QCOMPARE(s.color.rgb(), brand.rgb());
        QCOMPARE(s.color.alpha(), qRound(0.85 * 255));
        // It reaches further below than above.
        QVERIFY(s.extent().bottom() > s.extent().top());
    }

    void shadowPaintsAroundTheBox()
    {
        QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; after this fill, any alpha read back comes from the
        // shadow.
        img.fill(Qt::transparent);
        QPainter p(&img);
        // The box covers y 70 to 110, and the glow's offset lowers that to 88 to 128. So y 100
        // lies within the lowered box, 150 is below it and 60 above it.
        paintShadow(p, QRectF(70, 70, 60, 40), 14, Qv::glow(brand, 1.0));
        p.end();
        // Strongest under the lowered box, fading below it, nothing far above.
        const int under = qAlpha(img.pixel(100, 100));
        QVERIFY(under > 20);
        QVERIFY(qAlpha(img.pixel(100, 150)) > 0);
        QVERIFY(qAlpha(img.pixel(100, 150)) < under);
        QVERIFY(qAlpha(img.pixel(100, 60)) < under);
        QCOMPARE(qAlpha(img.pixel(100, 2)), 0);
    }

    // Without a choice of the environment the platform's setting counts.
    void calmFollowsThePlatformUnlessChosen()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion.reset();
        QCOMPARE(Qv::calm(), systemAsksReducedMotion());
        // Choosing the opposite of the platform's answer proves that the choice wins, whatever the
        // machine is set to.
        env->reducedMotion = !systemAsksReducedMotion();
        QCOMPARE(Qv::calm(), !systemAsksReducedMotion());
    }

    // A change of the setting while the app runs reaches what is shown: the
    // subscribers hear it, and a running one-shot animation ends at once.
    void aMotionChangeReachesRunningAnimations()
    {
        qv::EnvironmentOverride env;
        // Motion must be on at first, or a machine that asks for reduced motion could fail the
        // running() check below.
        env->reducedMotion = false;
        QList<bool> heard;
        QObject listener;
        // The listener is declared after the list and so destroyed before it, which cuts the
        // connection before the captured reference dangles.
        connect(&ReducedMotion::instance(), &ReducedMotion::changed, &listener, [&](bool r) { heard << r; });
        Reveal reveal(new QWidget, 200);
        reveal.show();
        QVERIFY(reveal.running());
        env->reducedMotion = true;
        ReducedMotion::instance().refresh();
        // Comparing the whole list also catches a repeated signal.
        QCOMPARE(heard, QList<bool>{true});
        QVERIFY(!reveal.running());
        QCOMPARE(reveal.value(), 1.0);
    }

    void widthClasses_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("widthClass");
        QTest::newRow("360") << 360 << int(WidthClass::narrow);
        QTest::newRow("899") << 899 << int(WidthClass::narrow);
        // 900 and 1600 are the first widths of their classes; 899 and 1599 still belong to the
        // class before.
        QTest::newRow("900") << 900 << int(WidthClass::wide);
        QTest::newRow("1599") << 1599 << int(WidthClass::wide);
        QTest::newRow("1600") << 1600 << int(WidthClass::television);
    }
    void widthClasses()
    {
        QFETCH(int, width);
        QFETCH(int, widthClass);
        QCOMPARE(int(Qv::widthClass(width)), widthClass);
    }

    void textStylesBuildTheirFonts()
    {
        const QFont f = titleStyle.font();
        QCOMPARE(f.family(), QStringLiteral("Unbounded"));
        QCOMPARE(f.pixelSize(), 32);
        QCOMPARE(f.weight(), QFont::ExtraBold);
        QCOMPARE(displayStyle.withSize(56).font().pixelSize(), 56);
        QCOMPARE(captionStyle.color, inkMuted);
    }

    void fontsLoadFromTheAssets()
    {
        const int loaded = loadFonts(QStringLiteral(QV_ASSETS_DIR "/fonts"));
        QVERIFY(loaded >= 14);
        // QFontInfo names the font actually matched, whereas QFont::family() only repeats the
        // request, so a silent fallback would show here.
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Unbounded"))).family(), QStringLiteral("Unbounded"));
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Inter"))).family(), QStringLiteral("Inter"));
        QCOMPARE(QFontInfo(QFont(QStringLiteral("JetBrainsMono"))).family(), QStringLiteral("JetBrains Mono"));
        QCOMPARE(QFontInfo(monoStyle.font()).family(), QStringLiteral("JetBrains Mono"));
    }

    void themeSetsPaletteAndFont()
    {
        buildTheme(*qApp);
        QCOMPARE(QApplication::palette().color(QPalette::Window), bg);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), textSelection);
        QCOMPARE(QApplication::font().family(), QStringLiteral("Inter"));
        // Qt's own texts speak Russian (on Windows from translations/ beside the executable).
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    }
};

// Widgets, fonts and the palette need a full QApplication, which this macro creates when the
// widgets module is in use.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
