// The platform the app starts with: the windows platform with DirectWrite's
// fonts, unless the user chose another platform or font engine; and on
// Windows, text with a colour glyph drawn in the glyph's own colours.
#include "app/text_rendering.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cstdlib>

namespace {

// Pixels of `image` within a small distance of `colour`.
int pixelsNear(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                24)
                ++n;
        }
    }
    return n;
}

} // namespace

class TestTextRendering : public QObject {
    Q_OBJECT
private slots:
    void platform_data()
    {
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<QByteArray>("platform");
        QTest::newRow("nothing chosen") << QByteArray() << QByteArray("windows:fontengine=directwrite");
        QTest::newRow("windows") << QByteArray("windows") << QByteArray("windows:fontengine=directwrite");
        QTest::newRow("windows with options") << QByteArray("windows:darkmode=2:nocolorfonts")
                                              << QByteArray("windows:darkmode=2:nocolorfonts:fontengine=directwrite");
        QTest::newRow("font engine chosen")
            << QByteArray("windows:fontengine=freetype") << QByteArray("windows:fontengine=freetype");
        QTest::newRow("another platform") << QByteArray("offscreen") << QByteArray("offscreen");
        QTest::newRow("a name starting alike") << QByteArray("windowsx") << QByteArray("windowsx");
        QTest::newRow("platforms to try") << QByteArray("windows;offscreen") << QByteArray("windows;offscreen");
    }
    void platform()
    {
        QFETCH(QByteArray, chosen);
        QFETCH(QByteArray, platform);
        QCOMPARE(qv::platformWithDirectWriteText(chosen), platform);
    }

    // A colour font (COLR layers and a CPAL palette, as Windows' emoji font)
    // is drawn in its palette's colours, not as one shape in the pen colour.
    void colourGlyphsKeepTheirColours()
    {
#ifndef Q_OS_WIN
        QSKIP("Colour layers of scalable fonts are drawn by DirectWrite, on Windows");
#endif
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/colour-glyphs.ttf"));
        QVERIFY(id >= 0);
        QFont font(QStringLiteral("Quorvel Colour Glyphs"));
        font.setPixelSize(64);
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // U+1F30D: an ocean layer (#1E6FE8) and a land layer (#2EB83C).
        painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("\xF0\x9F\x8C\x8D"));
        painter.end();
        QVERIFY2(pixelsNear(image, QColor(0x1E, 0x6F, 0xE8)) > 200, "no ocean-blue pixels");
        QVERIFY2(pixelsNear(image, QColor(0x2E, 0xB8, 0x3C)) > 100, "no land-green pixels");
        QCOMPARE(pixelsNear(image, Qt::black), 0);
    }
};

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // The platform the app itself starts with, whichever the test run chose.
    qunsetenv("QT_QPA_PLATFORM");
    qv::useDirectWriteText();
#endif
    QGuiApplication app(argc, argv);
    TestTextRendering test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_text_rendering.moc"
