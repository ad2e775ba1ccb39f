#include "base/environment.h"
#include "support/test_support.h"
#include "ui/reduced_motion.h"

#include "base/frame_clock.h"
#include "ui/theme.h"
#include "ui/widgets/aurora.h"

#include <QPainter>
#include <QtTest>
#include <cmath>

using namespace qv;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<QColor>)

namespace {

// Mean and largest difference of the colour channels of two images.
std::pair<double, int> difference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (int d :
                 {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]), qBlue(p[col]) - qBlue(q[col])}) {
                sum += std::abs(d);
                most = std::max(most, std::abs(d));
            }
        }
    }
    return {sum / (3.0 * x.width() * x.height()), most};
}

} // namespace

class TestAurora : public QObject {
    Q_OBJECT
    // Motion settings for the whole test, restored after it however it ends.
    std::optional<qv::EnvironmentOverride> motion;

private slots:
    void init()
    {
        motion.emplace();
        (*motion)->reducedMotion = false;
        AppActivity::instance().poke();
    }
    void cleanup() { motion.reset(); }

    void changesSettleOverTheTween_data()
    {
        QTest::addColumn<qreal>("fromEnergy");
        QTest::addColumn<std::optional<QColor>>("fromTint");
        QTest::addColumn<qreal>("toEnergy");
        QTest::addColumn<std::optional<QColor>>("toTint");
        const std::optional<QColor> none;
        QTest::newRow("vpn on") << 0.0 << std::optional<QColor>(brand) << 1.0 << std::optional<QColor>(auroraOnTint);
        QTest::newRow("connecting") << 0.0 << none << 0.5 << std::optional<QColor>(brand);
        QTest::newRow("failed") << 1.0 << std::optional<QColor>(auroraOnTint) << 0.0 << std::optional<QColor>(badRed);
        QTest::newRow("off again") << 0.0 << std::optional<QColor>(badRed) << 0.0 << none;
    }
    void changesSettleOverTheTween()
    {
        QFETCH(qreal, fromEnergy);
        QFETCH(std::optional<QColor>, fromTint);
        QFETCH(qreal, toEnergy);
        QFETCH(std::optional<QColor>, toTint);
        qvtest::ShortTimings shortTimings;
        AuroraBackground aurora(fromEnergy, fromTint);
        aurora.resize(320, 200);
        aurora.show();
        // The first values are taken as they are.
        QVERIFY(!aurora.changing());
        QCOMPARE(aurora.paintedEnergy(), fromEnergy);
        QCOMPARE(aurora.paintedTint(), fromTint.value_or(brand));

        aurora.setEnergy(toEnergy);
        aurora.setTint(toTint);
        QVERIFY(aurora.changing());
        QCOMPARE(aurora.paintedEnergy(), fromEnergy);
        QTRY_VERIFY_WITH_TIMEOUT(!aurora.changing(), 2000);
        QCOMPARE(aurora.paintedEnergy(), toEnergy);
        QCOMPARE(aurora.paintedTint(), toTint.value_or(brand));

        // The first glow shows the new tint: its centre leans to that colour.
        const QImage shot = aurora.grab().toImage();
        const QColor centre = shot.pixelColor(int(320 * 0.18), int(200 * 0.18));
        const QColor tint = toTint.value_or(brand);
        const auto dominant = [](const QColor &c) {
            const int m = std::max({c.red(), c.green(), c.blue()});
            return m == c.red() ? 0 : (m == c.green() ? 1 : 2);
        };
        QCOMPARE(dominant(centre), dominant(tint));
    }

    void reducedMotionTakesChangesAtOnceAndStandsStill()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = true;
        AuroraBackground aurora(0, std::nullopt);
        aurora.resize(200, 120);
        aurora.show();
        QVERIFY(aurora.clock());
        QVERIFY(!aurora.clock()->enabled());
        QVERIFY(!aurora.clock()->running());
        aurora.setEnergy(1);
        aurora.setTint(auroraOnTint);
        QVERIFY(!aurora.changing());
        QCOMPARE(aurora.paintedEnergy(), 1.0);
        QCOMPARE(aurora.paintedTint(), auroraOnTint);

        const QImage before = aurora.grab().toImage();
        qvtest::spin(200ms);
        QCOMPARE(aurora.clock()->value(), 0.0);
        QCOMPARE(aurora.grab().toImage(), before);

        // When the setting goes off, the backdrop moves again.
        env->reducedMotion = false;
        qv::ReducedMotion::instance().refresh(); // the app passes a change of the setting on
        QVERIFY(aurora.clock()->running());
    }

    void televisionStandsStill()
    {
        AuroraBackground aurora(1, auroraOnTint);
        aurora.resize(200, 120);
        aurora.show();
        QVERIFY(aurora.clock()->running());
        aurora.setTelevision(true);
        QVERIFY(!aurora.clock()->running());
        const double value = aurora.clock()->value();
        qvtest::spin(200ms);
        QCOMPARE(aurora.clock()->value(), value);
    }

    void clockRestsWithTheAppAndResumes()
    {
        qvtest::ShortTimings shortTimings; // rest after 300 ms
        AuroraBackground aurora(0, std::nullopt);
        aurora.resize(200, 120);
        aurora.show();
        FrameClock *clock = aurora.clock();
        QCOMPARE(clock->fps(), 12);
        QSignalSpy ticks(clock, &FrameClock::ticked);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!clock->running(), 3000);
        QVERIFY(!AppActivity::instance().awake());

        // At rest nothing is drawn anew.
        const double value = clock->value();
        QVERIFY(value > 0);
        const int renders = aurora.layer().renders();
        ticks.clear();
        qvtest::spin(250ms);
        QCOMPARE(ticks.size(), 0);
        QCOMPARE(aurora.layer().renders(), renders);

        // Input wakes it; running time goes on from where it stopped.
        AppActivity::instance().poke();
        QVERIFY(clock->running());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 1, 2000);
        QVERIFY(clock->value() >= value);
        QVERIFY(clock->value() < value + 0.5);
    }

    void nothingTicksWhileHidden()
    {
        auto *aurora = new AuroraBackground(0.5, brand);
        aurora->resize(200, 120);
        aurora->show();
        QPointer<FrameClock> clock = aurora->clock();
        QVERIFY(clock->running());
        QCOMPARE(clock->listenerCount(), 1);

        aurora->hide();
        QVERIFY(!clock->running());
        QCOMPARE(clock->listenerCount(), 0);
        QSignalSpy ticks(clock.data(), &FrameClock::ticked);
        const int renders = aurora->layer().renders();
        qvtest::spin(250ms);
        QCOMPARE(ticks.size(), 0);
        QCOMPARE(aurora->layer().renders(), renders);

        aurora->show();
        QVERIFY(clock->running());
        delete aurora; // the clock goes with the view
        QVERIFY(clock.isNull());
    }

    void smallPictureMatchesTheFullOne_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qreal>("energy");
        QTest::newRow("wide, at rest") << QSize(640, 400) << 0.0 << 0.0;
        QTest::newRow("wide, lively") << QSize(640, 400) << 37.5 << 1.0;
        QTest::newRow("tall") << QSize(300, 560) << 12.0 << 0.5;
    }
    void smallPictureMatchesTheFullOne()
    {
        QFETCH(QSize, size);
        QFETCH(double, seconds);
        QFETCH(qreal, energy);
        QImage full(size, QImage::Format_RGB32);
        {
            QPainter p(&full);
            AuroraLayer::paintScene(p, QRectF(QPointF(0, 0), size), seconds, energy, brand);
        }
        QImage scaled(size, QImage::Format_RGB32);
        {
            QPainter p(&scaled);
            AuroraLayer layer;
            layer.paint(p, QRectF(QPointF(0, 0), size), 1.0, seconds, energy, brand);
        }
        // The first glow reaches the corner...
        QVERIFY(full.pixelColor(0, 0) != bg);
        // ...and the scaled-up small picture is the same picture.
        const auto [mean, most] = difference(full, scaled);
        QVERIFY2(mean < 1.0, qPrintable(QString::number(mean)));
        QVERIFY2(most <= 6, qPrintable(QString::number(most)));
    }

    void unseenMomentsAreNotTaken()
    {
        const QSize size(640, 400);
        const QRectF box(QPointF(0, 0), size);
        AuroraLayer layer;
        QVERIFY(layer.advance(size, 1.0, 10.0, 0, brand));
        const int renders = layer.renders();
        // One tick later at energy 0 the glows have moved by less than a
        // colour level: nothing to draw, nothing to repaint.
        const double next = 10.0 + 1.0 / 12;
        QVERIFY(!layer.advance(size, 1.0, next, 0, brand));
        QCOMPARE(layer.renders(), renders);
        // What stays on screen is within that level of the exact picture
        // (plus the rounding of each spread).
        QImage shown(size, QImage::Format_RGB32), exact(size, QImage::Format_RGB32);
        {
            QPainter p(&shown);
            layer.paint(p, box, 1.0, next, 0, brand);
        }
        {
            QPainter p(&exact);
            AuroraLayer fresh;
            fresh.paint(p, box, 1.0, next, 0, brand);
        }
        QVERIFY(difference(shown, exact).second <= AuroraLayer::kUnseenLevels + 1);

        // A moment that looks different is taken, and so is any new one when
        // asked to (the end of an energy or tint change).
        QVERIFY(layer.advance(size, 1.0, 14.0, 0, brand));
        QVERIFY(layer.advance(size, 1.0, 14.0 + 1.0 / 12, 0, brand, true));
        QCOMPARE(layer.renders(), renders + 2);
        // The same moment again is no change at all.
        QVERIFY(!layer.advance(size, 1.0, 14.0 + 1.0 / 12, 0, brand, true));
    }

    // A repaint of a part of the window writes that part of the backdrop and
    // nothing else, wherever the backdrop sits (the suite runs this at the
    // screen's scale 1 and 2).
    void repaintWritesOnlyItsPart_data()
    {
        QTest::addColumn<QRect>("part");
        QTest::newRow("inside") << QRect(50, 40, 90, 70);
        QTest::newRow("across its edge") << QRect(11, 9, 131, 61);
        QTest::newRow("whole window") << QRect(0, 0, 320, 240);
    }
    void repaintWritesOnlyItsPart()
    {
        QFETCH(QRect, part);
        (*motion)->reducedMotion = true; // one moment for both pictures
        const QColor host = argb(0xFF204060), untouched = argb(0xFFFF00FF);
        QWidget window;
        window.resize(320, 240);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, host);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *aurora = new AuroraBackground(0.6, std::nullopt, nullptr, &window);
        const QRect place(37, 23, 200, 150);
        aurora->setGeometry(place);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qreal dpr = window.devicePixelRatioF();

        const QImage alone = aurora->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(alone.size(), place.size() * dpr);
        QImage shot(window.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(dpr);
        shot.fill(untouched);
        // (the part's top-left is put at the offset given)
        window.render(&shot, part.topLeft(), QRegion(part));

        const auto inDevice = [dpr](const QRect &r) {
            return QRect(QPoint(int(r.left() * dpr), int(r.top() * dpr)), r.size() * dpr);
        };
        const QRect repainted = inDevice(part), backdrop = inDevice(place);
        int wrong = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QPoint at(x, y);
                const QRgb want = !repainted.contains(at) ? untouched.rgb()
                                  : backdrop.contains(at) ? alone.pixel(at - backdrop.topLeft())
                                                          : host.rgb();
                const QRgb got = shot.pixel(at);
                if (std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                              std::abs(qBlue(got) - qBlue(want))}) > 0 &&
                    ++wrong <= 3)
                    qWarning("pixel (%d, %d): %08x, not %08x", x, y, got, want);
            }
        QCOMPARE(wrong, 0);
        // The backdrop is not one colour: the comparison could tell a shifted picture.
        QVERIFY(alone.pixel(0, 0) != alone.pixel(alone.width() - 1, alone.height() - 1));
    }

    // Samples are computed several to a step where the processor allows and
    // one by one at a row's end: a sample is the same either way.
    void sampleDoesNotDependOnItsPlaceInTheRow()
    {
        for (const double seconds : {0.0, 7.3, 95.1})
            for (const qreal energy : {0.0, 0.5, 1.0}) {
                QImage narrow(161, 101, QImage::Format_RGB32), wide(164, 101, QImage::Format_RGB32);
                AuroraLayer::sampleScene(narrow, QSizeF(1280, 800), 8, seconds, energy, auroraOnTint);
                AuroraLayer::sampleScene(wide, QSizeF(1280, 800), 8, seconds, energy, auroraOnTint);
                QCOMPARE(wide.copy(narrow.rect()), narrow);
                // Glows reach the last column: the comparison sees them.
                QVERIFY(narrow.pixel(160, 50) != bg.rgb());
            }
    }

    void longerSideSetsTheGlowSize()
    {
        // The first glow reaches 0.55 × the longer side from its centre: in a
        // tall area it passes well below the width's reach.
        const QSize size(200, 600);
        QImage img(size, QImage::Format_RGB32);
        QPainter p(&img);
        AuroraLayer::paintScene(p, QRectF(QPointF(0, 0), size), 0, 0, argb(0xFF00FF00));
        p.end();
        // centre at t = 0: (0.18 W, 0.18 H); a point 0.4 × H below it
        const QColor below = img.pixelColor(int(0.18 * 200), int(0.18 * 600 + 0.4 * 600));
        QVERIFY2(below.green() > bg.green() + 3, qPrintable(below.name()));
    }
};

QTEST_MAIN(TestAurora)
#include "test_aurora.moc"
