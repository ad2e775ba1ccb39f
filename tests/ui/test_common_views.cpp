#include "base/environment.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/button.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/country.h"
#include "ui/widgets/raster.h"
#include "ui/widgets/raster_scale.h"
#include "ui/widgets/reveal.h"

#include "support/test_support.h"
#include "ui/widgets/brand_text.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/text_layout.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>
#include <cmath>

using namespace qv;

namespace {

// Total alpha of two pictures and their largest difference at one pixel.
struct AlphaComparison {
    double ours = 0, theirs = 0;
    int most = 0;
};

AlphaComparison compareAlpha(const QImage &ours, const QImage &theirs)
{
    AlphaComparison c;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const int a = qAlpha(ours.pixel(x, y)), b = qAlpha(theirs.pixel(x, y));
            c.ours += a;
            c.theirs += b;
            c.most = std::max(c.most, std::abs(a - b));
        }
    return c;
}

} // namespace

Q_DECLARE_METATYPE(qv::ButtonKind)

class TestCommonViews : public QObject {
    Q_OBJECT
private slots:
    void circleStrokeBehind_data()
    {
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("width");
        QTest::newRow("ring at 1x") << QPointF(60, 60) << 40.0 << 1.5;
        QTest::newRow("off the grid") << QPointF(60.3, 59.6) << 37.2 << 1.5;
        QTest::newRow("ring at 2x") << QPointF(60, 60) << 50.0 << 3.0;
        QTest::newRow("cut by the edge") << QPointF(10, 60) << 45.0 << 1.5;
    }
    // The rings of animated views are drawn by hand; they must carry as much
    // paint, in the same place, as Qt's own antialiased stroke.
    void circleStrokeBehind()
    {
        QFETCH(QPointF, centre);
        QFETCH(qreal, radius);
        QFETCH(qreal, width);
        const QColor colour = withOpacity(brand, 0.35);
        QImage ours(120, 120, QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::transparent);
        strokeCircleBehind(ours, centre, radius, width, colour);
        QImage qts(ours.size(), ours.format());
        qts.fill(Qt::transparent);
        {
            QPainter p(&qts);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(colour, width));
            p.drawEllipse(centre, radius, radius);
        }
        const AlphaComparison ring = compareAlpha(ours, qts);
        QVERIFY2(std::abs(ring.ours - ring.theirs) < 0.05 * ring.theirs,
                 qPrintable(QStringLiteral("%1 vs %2").arg(ring.ours).arg(ring.theirs)));
        QVERIFY2(ring.most <= 40, qPrintable(QString::number(ring.most)));

        // Drawn beneath: opaque paint already there stays as it is, and the
        // ring shows through half-covered paint.
        QImage under(120, 120, QImage::Format_ARGB32_Premultiplied);
        under.fill(Qt::transparent);
        const QRect solid(0, 0, 120, 60), half(0, 60, 120, 60);
        {
            QPainter p(&under);
            p.fillRect(solid, Qt::white);
            p.fillRect(half, QColor(0, 0, 0, 128));
        }
        const QImage was = under.copy();
        strokeCircleBehind(under, centre, radius, width, colour);
        QCOMPARE(under.copy(solid), was.copy(solid));
        QVERIFY(under.copy(half) != was.copy(half));

        // Drawn over: on a clear image the same outline, on paint it shows.
        QImage over(120, 120, QImage::Format_ARGB32_Premultiplied);
        over.fill(Qt::transparent);
        strokeCircleOver(over, centre, radius, width, colour);
        QCOMPARE(over, ours);
        QImage onPaint = was.copy();
        strokeCircleOver(onPaint, centre, radius, width, colour);
        QVERIFY(onPaint.copy(solid) != was.copy(solid));

        // A filled disc carries the paint of Qt's antialiased one.
        QImage disc(120, 120, QImage::Format_ARGB32_Premultiplied), qtDisc(disc.size(), disc.format());
        disc.fill(Qt::transparent);
        qtDisc.fill(Qt::transparent);
        fillCircleOver(disc, centre, radius, colour);
        {
            QPainter p(&qtDisc);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(centre, radius, radius);
        }
        const AlphaComparison filled = compareAlpha(disc, qtDisc);
        QVERIFY2(std::abs(filled.ours - filled.theirs) < 0.02 * filled.theirs,
                 qPrintable(QStringLiteral("%1 vs %2").arg(filled.ours).arg(filled.theirs)));
        QVERIFY2(filled.most <= 40, qPrintable(QString::number(filled.most)));
    }

    void scaledPictureAsQtDrawsIt_data()
    {
        QTest::addColumn<QImage::Format>("target");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("shrunk, faded") << QImage::Format_ARGB32_Premultiplied << 0.98 << QPointF() << 0.6;
        QTest::newRow("shrunk more, on opaque") << QImage::Format_RGB32 << 0.9 << QPointF() << 1.0;
        QTest::newRow("whole, in place") << QImage::Format_RGB32 << 1.0 << QPointF() << 0.8;
        QTest::newRow("grown, moved out") << QImage::Format_ARGB32_Premultiplied << 1.07 << QPointF(-9.5, 4.25) << 0.3;
        QTest::newRow("nearly gone") << QImage::Format_RGB32 << 0.985 << QPointF() << 0.02;
    }
    // A screen switch scales and fades whole-window pictures by hand on each
    // frame: the result must be Qt's smooth transform of the same picture.
    void scaledPictureAsQtDrawsIt()
    {
        QFETCH(QImage::Format, target);
        QFETCH(qreal, scale);
        QFETCH(QPointF, offset);
        QFETCH(qreal, opacity);
        // Fine detail, hard edges, soft paint and clear pixels.
        QImage source(203, 151, QImage::Format_ARGB32_Premultiplied);
        source.fill(Qt::transparent);
        {
            QPainter p(&source);
            QLinearGradient g(0, 0, 203, 151);
            g.setColorAt(0, QColor(20, 200, 90));
            g.setColorAt(1, QColor(240, 30, 160, 90));
            p.fillRect(QRect(0, 0, 203, 120), g);
            for (int x = 0; x < 203; x += 3)
                p.fillRect(x, 40 + x % 17, 1, 30, QColor(255, 255, 255, x % 2 ? 255 : 120));
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(10, 20, 250));
            p.drawEllipse(QPointF(150.3, 110.6), 30, 22);
        }
        QImage base(230, 170, target);
        base.fill(QColor(40, 60, 80, target == QImage::Format_RGB32 ? 255 : 150));
        const QPointF centre(101.5, 75.5);
        QImage ours = base.copy();
        scaleOver(ours, source, centre, scale, offset, opacity);
        QImage qts = base.copy();
        {
            QPainter p(&qts);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setOpacity(opacity);
            p.translate(centre + offset);
            p.scale(scale, scale);
            p.translate(-centre);
            p.drawImage(QPointF(0, 0), source);
        }
        int most = 0;
        QPoint where;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb a = ours.pixel(x, y), b = qts.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                if (d > most) {
                    most = d;
                    where = {x, y};
                }
            }
        // Qt's vector paths weigh neighbours in sixteenths, ours in 256ths.
        QVERIFY2(most <= 3, qPrintable(QStringLiteral("%1 levels at %2,%3").arg(most).arg(where.x()).arg(where.y())));

        // Both vector widths give the same pixels (the wider one only where
        // the processor has it).
        if (!scaling::wideAvailable())
            return;
        QImage narrow = base.copy(), wide = base.copy();
        const auto job = scaling::plan(narrow, source, centre, scale, offset, opacity);
        QVERIFY(job);
        scaling::runNarrow(*job);
        scaling::Job onWide = *job;
        onWide.target = &wide;
        scaling::runWide(onWide);
        QCOMPARE(wide, narrow);
        QCOMPARE(wide, ours);
    }

    void avatarInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        QTest::newRow("only spaces") << QStringLiteral("   \t ") << QStringLiteral("?");
        QTest::newRow("one word") << QStringLiteral("иван") << QStringLiteral("И");
        QTest::newRow("three cyrillic words") << QStringLiteral("анна мария петрова") << QStringLiteral("АМ");
        QTest::newRow("runs of spaces") << QStringLiteral("  John   \n  Smith ") << QStringLiteral("JS");
        QTest::newRow("emoji stays whole") << QStringLiteral("😀 smile") << QStringLiteral("😀S");
        QTest::newRow("flag is one grapheme") << QStringLiteral("🇩🇪 berlin") << QStringLiteral("🇩🇪B");
        QTest::newRow("combining mark kept") << QStringLiteral("e\u0301mile zola") << QStringLiteral("E\u0301Z");
    }
    void avatarInitials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(qv::avatarInitials(name), initials);
    }

    void avatarColorsUseTheAbsoluteSeed_data()
    {
        QTest::addColumn<qint64>("seed");
        QTest::addColumn<quint32>("top");
        QTest::newRow("0") << qint64(0) << 0xFFFF885Eu;
        QTest::newRow("6") << qint64(6) << 0xFFFFA8A8u;
        QTest::newRow("7 wraps") << qint64(7) << 0xFFFF885Eu;
        QTest::newRow("-3 like 3") << qint64(-3) << 0xFFA0DE7Eu;
        QTest::newRow("large") << qint64(9000000000000000005LL)
                               << avatarColors(qint64(9000000000000000005LL % 7)).first.rgba();
    }
    void avatarColorsUseTheAbsoluteSeed()
    {
        QFETCH(qint64, seed);
        QFETCH(quint32, top);
        QCOMPARE(avatarColors(seed).first.rgba(), top);
        QCOMPARE(avatarColors(seed), avatarColors(seed < 0 ? -seed : seed));
    }

    void splitCountry_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("name");
        const QString globe = QStringLiteral("🌐");
        const QString server = QStringLiteral("Сервер");
        QTest::newRow("flag and name") << QVariant(QStringLiteral("🇩🇪 Германия")) << QStringLiteral("🇩🇪")
                                       << QStringLiteral("Германия");
        QTest::newRow("name only") << QVariant(QStringLiteral("Германия")) << globe << QStringLiteral("Германия");
        QTest::newRow("flag only") << QVariant(QStringLiteral(" 🇩🇪 ")) << QStringLiteral("🇩🇪") << server;
        QTest::newRow("none") << QVariant() << globe << server;
        QTest::newRow("null value") << QVariant::fromValue(nullptr) << globe << server;
        QTest::newRow("empty") << QVariant(QString()) << globe << server;
        QTest::newRow("null text") << QVariant(QStringLiteral("null")) << globe << server;
        QTest::newRow("symbol") << QVariant(QStringLiteral("⚡ Автовыбор")) << QStringLiteral("⚡")
                                << QStringLiteral("Автовыбор");
    }
    void splitCountry()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, flag);
        QFETCH(QString, name);
        const auto [f, n] = qv::splitCountry(value);
        QCOMPARE(f, flag);
        QCOMPARE(n, name);
    }

    void buttonKindsTextAndLook_data()
    {
        QTest::addColumn<ButtonKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QColor>("fill");
        const auto mid = [](QColor a, QColor b) { return lerpColor(a, b, 0.5); };
        QTest::newRow("primary") << ButtonKind::primary << QStringLiteral("ButtonKind.primary") << true
                                 << mid(brand, brandViolet);
        QTest::newRow("ghost") << ButtonKind::ghost << QStringLiteral("ButtonKind.ghost") << false << QColor();
        QTest::newRow("telegram") << ButtonKind::telegram << QStringLiteral("ButtonKind.telegram") << true
                                  << mid(telegramBlue, telegramBlueDeep);
    }
    // Each kind has its text form and its look: the brand or the Telegram
    // gradient, or only an outline.
    void buttonKindsTextAndLook()
    {
        QFETCH(ButtonKind, kind);
        QFETCH(QString, text);
        QFETCH(bool, filled);
        QFETCH(QColor, fill);
        QCOMPARE(toString(kind), text);
        QvButton button(QString(), kind, [] {});
        button.resize(200, 52);
        QImage img(button.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        button.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // The centre of an empty button: fill only (no label).
        const QColor centre = img.pixelColor(100, 26);
        if (!filled) {
            QCOMPARE(centre.alpha(), 0);
            QVERIFY(img.pixelColor(100, 0).alpha() > 0); // the outline
            return;
        }
        QCOMPARE(centre.alpha(), 255);
        QVERIFY2(std::abs(centre.red() - fill.red()) < 16 && std::abs(centre.green() - fill.green()) < 16 &&
                     std::abs(centre.blue() - fill.blue()) < 16,
                 qPrintable(centre.name()));
    }

    // A busy state switched off before its spinner showed leaves the label,
    // not a frozen spinner (a quick failure after a tap).
    void busyForAMomentEndsOnTheLabel()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = false;
        env->motionScale = 0.2;
        QvButton button(QStringLiteral("Войти"), ButtonKind::primary, [] {});
        button.resize(200, 52);
        button.show();
        button.setBusy(true);
        button.setBusy(false);
        qvtest::spin(std::chrono::milliseconds(150)); // the change takes 50 ms
        QCOMPARE(button.busyMix(), 0.0);
        // And the other way: idle for a moment, then busy, ends on the spinner.
        button.setBusy(true);
        qvtest::spin(std::chrono::milliseconds(10));
        button.setBusy(false);
        button.setBusy(true);
        qvtest::spin(std::chrono::milliseconds(150));
        QCOMPARE(button.busyMix(), 1.0);
    }

    void wrappedTextInkStaysInTheMeasuredHeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("size");
        const QString url =
            QStringLiteral("Откройте https://quorvel.example/auth/link/8f3a9c2e7b1d4e6fa0c5 в браузере");
        const QString hyphen =
            QStringLiteral("Северо-западный-юго-восточный маршрут проходит через какой-нибудь узел связи");
        // The television code screen's instruction, at its television size.
        const QString tv = QStringLiteral("Наведите камеру телефона на QR-код\nили откройте 127.0.0.1:8787/tv и "
                                          "введите код.\nВ приложении на телефоне: «Подключить устройство» —\n"
                                          "оно найдёт это устройство рядом само");
        for (const int width : {90, 140, 220, 330, 520}) {
            QTest::addRow("url %d", width) << url << width << 15.0;
            QTest::addRow("hyphenated %d", width) << hyphen << width << 15.0;
            QTest::addRow("television %d", width) << tv << width << 22.0;
        }
    }
    // What the text views measure is what they paint: a URL, hyphenated
    // words and the television instruction, at narrow widths too, keep all
    // their ink inside the height they asked for (and inside their width).
    void wrappedTextInkStaysInTheMeasuredHeight()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(qreal, size);
        const TextStyle style = bodyStyle.withSize(size);
        TextLabel label(text, style);
        label.setWrap(true);
        BrandText brand(text, style, Qt::AlignHCenter);
        for (QWidget *view : {static_cast<QWidget *>(&label), static_cast<QWidget *>(&brand)}) {
            const int measured = view->heightForWidth(width);
            // Painted in a taller box, so ink below the measure would show.
            view->resize(width, measured + 80);
            QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            view->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
            int top = img.height(), bottom = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 0) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            QVERIFY(bottom >= 0);
            const char *name = view->metaObject()->className();
            QVERIFY2(
                bottom - top + 1 <= measured,
                qPrintable(QStringLiteral("%1: ink %2..%3, measured %4").arg(name).arg(top).arg(bottom).arg(measured)));
            if (view == &label) // laid out from the top
                QVERIFY2(bottom < measured, qPrintable(QStringLiteral("ink to %1 of %2").arg(bottom).arg(measured)));
        }
    }

    void dashKeepsToTheWordBefore_data()
    {
        QTest::addColumn<QString>("text");
        // The greeting of the support chat and other texts of the app with a
        // spaced dash, a line feed after a dash, and dashes that are no
        // spaced dashes (a range, a hyphen).
        QTest::newRow("greeting") << QStringLiteral("Здравствуйте! Я помощник Quorvel. Расскажите, что случилось, "
                                                    "— проверю подписку и подключение.");
        QTest::newRow("toast") << QStringLiteral("Оплата прошла — подписка продлена ✓");
        QTest::newRow("dash before a line feed")
            << QStringLiteral("Скопируйте ссылку в боте — «Мой аккаунт» —\nи нажмите кнопку ниже");
        QTest::newRow("en dash") << QStringLiteral("Сеть сменилась – переподключаемся, подождите немного");
        QTest::newRow("range and hyphen") << QStringLiteral("С 10–12 часов какой-нибудь узел связи недоступен");
    }
    // At no width does a line start with a spaced dash: the space before it
    // does not break. The text itself is left as it is.
    void dashKeepsToTheWordBefore()
    {
        QFETCH(QString, text);
        WrappedText wrapped(text, bodyStyle);
        QCOMPARE(wrapped.text(), text);
        // From the width at which every word with its dash fits on a line
        // (in whatever font this system gives): below it the text must
        // break inside a word anyway.
        const QFontMetricsF metrics(bodyStyle.font());
        qreal widest = 0;
        const QStringList words = keepDashesWithWords(text).split(QRegularExpression(QStringLiteral("[ \\n]")));
        for (const QString &word : words)
            widest = std::max(widest, metrics.horizontalAdvance(word));
        for (int width = std::max(160, int(std::ceil(widest)) + 2); width <= 520; width += 2) {
            const QTextLayout &layout = wrapped.layout(width);
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QString line = text.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength()).trimmed();
                QVERIFY2(!line.startsWith(QChar(0x2014)) && !line.startsWith(QChar(0x2013)),
                         qPrintable(QStringLiteral("at %1: «%2»").arg(width).arg(line)));
            }
        }
        const QString shown = keepDashesWithWords(text);
        QCOMPARE(shown.size(), text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool spacedDash = i + 1 < text.size() && text.at(i) == QLatin1Char(' ') &&
                                    (text.at(i + 1) == QChar(0x2014) || text.at(i + 1) == QChar(0x2013)) &&
                                    (i + 2 == text.size() || text.at(i + 2).isSpace());
            QCOMPARE(shown.at(i), spacedDash ? QChar(0x00A0) : text.at(i));
        }
    }

    void longLabelShrinksToFit()
    {
        QvButton button(QStringLiteral("Очень длинная надпись, которая не помещается в узкую кнопку"),
                        ButtonKind::ghost, [] {});
        button.resize(160, 52);
        QVERIFY(button.labelFit() < 1.0);
        button.resize(2000, 52);
        QCOMPARE(button.labelFit(), 1.0);
    }

    void avatarShowsInitialsWhite()
    {
        Avatar avatar(QStringLiteral("анна мария"), 3);
        avatar.resize(88, 88);
        const QImage img = avatar.grab().toImage();
        // The gradient's top colour at the top of the circle.
        const QColor top = img.pixelColor(44, 3);
        QVERIFY(std::abs(top.green() - 0xDE) < 12);
        QCOMPARE(avatar.initials(), QStringLiteral("АМ"));
        // The initials are the only white: the green gradient never is.
        int white = 0;
        for (int y = 24; y < 64; ++y)
            for (int x = 16; x < 72; ++x) {
                const QColor c = img.pixelColor(x, y);
                white += c.red() >= 250 && c.green() >= 250 && c.blue() >= 250;
            }
        QVERIFY2(white > 40, qPrintable(QString::number(white)));
        QCOMPARE(img.pixelColor(44, 8).red() < 200, true); // no white at the edge
    }

    // A host far taller than the window composes only the part asked for:
    // the picture is that part's size and shows what the whole would show
    // there (children cut by the part's edges included).
    void composingAPartMatchesTheWhole()
    {
        QWidget host;
        host.resize(300, 4000);
        // Children painting a colour that tells where a pixel was drawn.
        struct Stripes : QWidget {
            using QWidget::QWidget;
            void paintEvent(QPaintEvent *event) override
            {
                QPainter p(this);
                for (int y = event->rect().top(); y <= event->rect().bottom(); ++y)
                    p.fillRect(QRect(0, y, width(), 1), QColor(y % 256, (y / 256) % 256, x() % 256));
            }
        };
        for (const QRect &r : {QRect(10, 0, 200, 1500), QRect(20, 1500, 250, 1800), QRect(0, 3300, 300, 700)})
            (new Stripes(&host))->setGeometry(r);
        host.show();
        ChildCompositor compositor(&host);
        compositor.setActive(true);
        const QImage whole = compositor.render(1.0).copy();
        QCOMPARE(whole.size(), QSize(300, 4000));
        for (const QRect &part : {QRect(0, 1400, 300, 300), QRect(0, 3250, 300, 200), QRect(50, 0, 100, 10)}) {
            const QImage piece = compositor.render(1.0, part);
            QCOMPARE(piece.size(), part.size());
            QVERIFY2(piece == whole.copy(part),
                     qPrintable(QStringLiteral("part at %1,%2").arg(part.x()).arg(part.y())));
        }
    }

    void revealShowsAtOnceWhenCalm()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = true;
        Reveal reveal(new QWidget, 200);
        reveal.show();
        QCOMPARE(reveal.value(), 1.0);
        QVERIFY(!reveal.running());
    }

    void revealStartsHiddenAndLow()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = false;
        Reveal reveal(new QWidget, 200);
        reveal.show();
        QVERIFY(reveal.running());
        QCOMPARE(reveal.value(), 0.0);
        QCOMPARE(reveal.offset(), 14.0);
    }
};

QTEST_MAIN(TestCommonViews)
#include "test_common_views.moc"
