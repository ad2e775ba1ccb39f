// Where the main window opens: the first start fits today's size into the
// work area of the screen (at its scale) and centres it; a remembered place
// comes back, shrunk and moved onto the screen holding most of it, or onto the
// primary screen when no screen holds its title bar any more.
#include "app/window_place.h"
#include "platform/platform.h"
#include "support/test_support.h"

#include <QScreen>
#include <QtTest>

using namespace qvtest;
using qv::placeWindow;
using qv::ScreenArea;
using qv::WindowPlace;

Q_DECLARE_METATYPE(qv::ScreenArea)
Q_DECLARE_METATYPE(qv::WindowPlace)
Q_DECLARE_METATYPE(std::optional<qv::WindowPlace>)

namespace {

// A Windows 10 frame: 31 for the title bar, 8 for each invisible border.
const QMargins kFrame(8, 31, 8, 8);
const QSize kMinimum(360, 480);

// The work area of a screen of `size` physical pixels at `scale`, with a
// 48-pixel taskbar at the bottom, at `origin` (logical pixels).
ScreenArea screen(QSize size, qreal scale, QPoint origin = {}, bool primary = true)
{
    const int w = qRound(size.width() / scale);
    const int h = qRound((size.height() - 48) / scale);
    return {QRect(origin, QSize(w, h)), primary};
}

bool fitsWhole(const QRect &inside, const QRect &area)
{
    return area.contains(inside.marginsAdded(kFrame));
}

} // namespace

class TestWindowPlace : public QObject {
    Q_OBJECT

private slots:
    void firstStart_data()
    {
        QTest::addColumn<ScreenArea>("area");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("1920×1080 at 100 %") << screen({1920, 1080}, 1.0) << QSize(1120, 760) << true;
        QTest::newRow("1440×900") << screen({1440, 900}, 1.0) << QSize(1120, 760) << true;
        QTest::newRow("1366×768") << screen({1366, 768}, 1.0) << QSize(1120, 681) << true;
        QTest::newRow("1920×1080 at 150 %") << screen({1920, 1080}, 1.5) << QSize(1120, 649) << true;
        QTest::newRow("1280×720") << screen({1280, 720}, 1.0) << QSize(1120, 633) << true;
        // Never below the smallest size the window allows.
        QTest::newRow("lower than the minimum") << screen({800, 500}, 1.0) << QSize(784, 480) << false;
    }
    void firstStart()
    {
        QFETCH(ScreenArea, area);
        QFETCH(QSize, size);
        QFETCH(bool, fits);
        const WindowPlace place = placeWindow(std::nullopt, {area}, {1120, 760}, kMinimum, kFrame);
        QCOMPARE(place.normal.size(), size);
        QVERIFY(!place.maximized);
        if (fits) {
            QVERIFY2(fitsWhole(place.normal, area.available), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                                             .arg(place.normal.x())
                                                                             .arg(place.normal.y())
                                                                             .arg(place.normal.width())
                                                                             .arg(place.normal.height())));
            // Centred, frame included.
            const QRect outer = place.normal.marginsAdded(kFrame);
            QVERIFY(qAbs(outer.center().x() - area.available.center().x()) <= 1);
            QVERIFY(qAbs(outer.center().y() - area.available.center().y()) <= 1);
        }
    }

    void remembered_data()
    {
        QTest::addColumn<QList<ScreenArea>>("screens");
        QTest::addColumn<std::optional<WindowPlace>>("remembered");
        QTest::addColumn<WindowPlace>("expected");
        const ScreenArea left = screen({1920, 1080}, 1.0);
        const ScreenArea right = screen({1920, 1080}, 1.0, {1920, 0}, false);
        QTest::newRow("kept where it was")
            << QList<ScreenArea>{left} << std::optional(WindowPlace{QRect(100, 80, 900, 600), false})
            << WindowPlace{QRect(100, 80, 900, 600), false};
        QTest::newRow("maximised stays maximised")
            << QList<ScreenArea>{left} << std::optional(WindowPlace{QRect(100, 80, 900, 600), true})
            << WindowPlace{QRect(100, 80, 900, 600), true};
        QTest::newRow("on the second screen")
            << QList<ScreenArea>{left, right} << std::optional(WindowPlace{QRect(2100, 200, 1000, 700), false})
            << WindowPlace{QRect(2100, 200, 1000, 700), false};
        // The second monitor is gone: back onto the primary one, centred.
        QTest::newRow("its screen unplugged")
            << QList<ScreenArea>{left} << std::optional(WindowPlace{QRect(2100, 200, 1000, 700), false})
            << WindowPlace{QRect((1920 - 1016) / 2 + 8, (1032 - 739) / 2 + 31, 1000, 700), false};
        // Only a sliver of the frame on the screen: the title bar cannot be grabbed.
        QTest::newRow("title bar off the screen")
            << QList<ScreenArea>{left} << std::optional(WindowPlace{QRect(1900, 300, 1000, 700), false})
            << WindowPlace{QRect((1920 - 1016) / 2 + 8, (1032 - 739) / 2 + 31, 1000, 700), false};
        QTest::newRow("above the top") << QList<ScreenArea>{left}
                                       << std::optional(WindowPlace{QRect(300, -900, 1000, 700), false})
                                       << WindowPlace{QRect((1920 - 1016) / 2 + 8, (1032 - 739) / 2 + 31, 1000, 700),
                                                      false};
        // Partly past the right edge: moved in whole.
        QTest::newRow("partly off the right")
            << QList<ScreenArea>{left} << std::optional(WindowPlace{QRect(1200, 100, 1000, 700), false})
            << WindowPlace{QRect(1920 - 8 - 1000, 100, 1000, 700), false};
        // A smaller screen now (the resolution lowered): shrunk to it.
        QTest::newRow("bigger than the screen now") << QList<ScreenArea>{screen({1366, 768}, 1.0)}
                                                    << std::optional(WindowPlace{QRect(100, 50, 1500, 1000), false})
                                                    << WindowPlace{QRect(8, 31, 1366 - 16, 720 - 39), false};
    }
    void remembered()
    {
        QFETCH(QList<ScreenArea>, screens);
        QFETCH(std::optional<WindowPlace>, remembered);
        QFETCH(WindowPlace, expected);
        const WindowPlace place = placeWindow(remembered, screens, {1120, 760}, kMinimum, kFrame);
        QCOMPARE(place.normal, expected.normal);
        QCOMPARE(place.maximized, expected.maximized);
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four numbers") << "10 -20 900 600" << true;
        QTest::newRow("three numbers") << "10 20 900" << false;
        QTest::newRow("not numbers") << "a b c d" << false;
        QTest::newRow("no size") << "10 20 0 600" << false;
        QTest::newRow("far away") << "10 20 900 6000000" << false;
    }
    void storedValues()
    {
        QFETCH(QString, stored);
        QFETCH(bool, valid);
        TempPlatform platform;
        qv::preferences().setText(QStringLiteral("window"), stored);
        QCOMPARE(qv::rememberedPlace(qv::preferences()).has_value(), valid);
    }

    // The app's window: placed on the screen, then its new place and state
    // are remembered and come back at the next start.
    void windowRemembersItsPlace()
    {
        TempPlatform platform;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            QWidget window;
            window.setMinimumSize(kMinimum);
            qv::WindowPlacement placement(&window);
            QVERIFY(area.contains(window.geometry()));
            placement.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(!qv::rememberedPlace(qv::preferences()));
            window.setGeometry(QRect(area.topLeft() + QPoint(20, 30), QSize(500, 520)));
            QTRY_VERIFY(qv::rememberedPlace(qv::preferences()).has_value());
            QCOMPARE(qv::rememberedPlace(qv::preferences())->normal.size(), QSize(500, 520));
            window.hide();
        }
        platform.reopenPreferences();
        QWidget again;
        again.setMinimumSize(kMinimum);
        qv::WindowPlacement placement(&again);
        QCOMPARE(again.size(), QSize(500, 520));
        QCOMPARE(placement.place().normal.size(), QSize(500, 520));
    }
};

QTEST_MAIN(TestWindowPlace)
#include "test_window_place.moc"
