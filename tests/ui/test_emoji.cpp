/*
 * Tests the emoji widget together with the process-wide cache that reads its pictures and the
 * clock that moves them. A view asks the cache for a picture by name, the load ends on the event
 * loop, and from then on a visible view listens to the clock and draws frames of the shared
 * composition. The cache, the clock and the count of kept frames are shared by the whole process,
 * so init() empties the cache and points it back at the real assets before each test. Tests of
 * failures and still pictures write their own small files to a temporary directory.
 */
#include "base/environment.h"
#include "support/test_support.h"
#include "ui/reduced_motion.h"

#include "base/frame_clock.h"
#include "ui/theme.h"
#include "ui/widgets/emoji.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <zlib.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own. A
// single deflate() call with Z_FINISH completes only if the output has room for everything, hence
// compressBound() plus 64 bytes for the longer wrapper; total_out then gives the real length.
QByteArray gzipped(const QByteArray &data)
{
    QByteArray out(int(compressBound(uLong(data.size()))) + 64, '\0');
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// A Lottie picture of one red square, `frames` long.
QByteArray squareJson(int frames)
{
    // QString::arg fills both %1 marks, the end of the picture and the end of its layer, so the
    // two can't drift apart. At 30 frames a second, 30 frames fill one second, while 1 frame makes
    // a still picture. The 40 by 40 square is centred on a 64 by 64 canvas.
    return QStringLiteral(R"({"v":"5.5.2","fr":30,"ip":0,"op":%1,"w":64,"h":64,"layers":[{"ddd":0,"ind":1,"ty":4,)"
                          R"("nm":"s","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[32,32,0]},)"
                          R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,"shapes":[{"ty":"gr",)"
                          R"("it":[{"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[40,40]},"r":{"a":0,"k":0},"d":1},)"
                          R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1},{"ty":"tr","p":{"a":0,)"
                          R"("k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},)"
                          R"("o":{"a":0,"k":100}}]}],"ip":0,"op":%1,"st":0,"bm":0}]})")
        .arg(frames)
        .toUtf8();
}

int visiblePixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 32;
    return n;
}

// What the view itself paints, without any background behind it.
QImage shotOf(QWidget *view)
{
    // The image starts transparent and only child widgets are drawn, so whatever the view doesn't
    // paint stays at alpha 0 and visiblePixels() can tell a blank view from a drawn one.
    QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    view->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    return shot;
}

// Average difference per colour channel on the 0 to 255 scale: two images that differ by 8 in red
// alone at every pixel score 8 / 4 = 2.0. The loop runs over the size of `a`, so `b` must be at
// least as large, and `a` must not be empty.
double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * a.width() * a.height());
}

} // namespace

class TestEmoji : public QObject {
    Q_OBJECT
    // Motion settings for the whole test, restored after it however it ends.
    std::optional<qv::EnvironmentOverride> motion;

private slots:
    // Qt Test runs this before each test function and each data row. Several tests compare reads()
    // with absolute numbers such as 1 or 24, so they depend on the cache starting empty here; a
    // test that changes the directory needs no undo of its own.
    void init()
    {
        EmojiCompositions::instance().clear();
        EmojiCompositions::instance().setDirectory(QStringLiteral(QV_ASSETS_DIR "/emoji"));
        motion.emplace();
        (*motion)->reducedMotion = false;
        AppActivity::instance().poke();
    }
    void cleanup() { motion.reset(); }

    void everyPictureLoadsAndLoops_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"laptop", "sync", "hourglass", "globe", "down", "lock", "bolt", "shield", "phone"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyPictureLoadsAndLoops()
    {
        QFETCH(QString, name);
        QvEmoji view(name, 96);
        QTRY_VERIFY(view.isLoaded());
        const auto &c = view.composition();
        QCOMPARE(c->size(), QSize(512, 512));
        QVERIFY(c->frameRate() == 60 || c->frameRate() == 30);
        QVERIFY2(c->duration() >= 1.0 && c->duration() <= 3.0, qPrintable(QString::number(c->duration())));

        const QImage first = c->image(0.0, 96);
        QCOMPARE(first.size(), QSize(96, 96));
        QVERIFY(visiblePixels(first) > 96 * 96 / 10);
        // It moves: some frame of the loop differs clearly from the first...
        double most = 0;
        for (double p : {0.2, 0.4, 0.6, 0.8})
            most = std::max(most, meanDifference(first, c->image(p, 96)));
        QVERIFY2(most > 1.0, qPrintable(QString::number(most)));
        // ...and the last frame leads back into the first without a jump.
        const QImage last = c->renderFrame(c->frameCount() - 1, 96);
        QVERIFY2(meanDifference(first, last) < 2.0, qPrintable(QString::number(meanDifference(first, last))));
    }

    // Both constructors ask for the same name before the event loop has run, so the second joins a
    // load still under way. The sizes differ, which shows that loads are shared by name alone.
    void twoViewsShareOneLoad()
    {
        QvEmoji a(QStringLiteral("globe"), 96);
        QvEmoji b(QStringLiteral("globe"), 72);
        QCOMPARE(EmojiCompositions::instance().reads(), 1);
        QVERIFY(!a.isLoaded()); // decoded on the event loop
        QTRY_VERIFY(a.isLoaded() && b.isLoaded());
        QCOMPARE(a.composition().get(), b.composition().get());
        // A view made later takes the finished load at once.
        QvEmoji c(QStringLiteral("globe"), 30);
        QVERIFY(c.isLoaded());
        QCOMPARE(EmojiCompositions::instance().reads(), 1);
    }

    // The loop reads #0 to #23, and asking for #0 again moves it to the new end without a read.
    // #24 then pushes out #1, and reading #1 again pushes out #2, so #0 is still there for the
    // last check. The names have no files behind them, so failed loads take up places too. The
    // literal counts hold only while kCapacity is 24.
    void leastRecentlyAskedIsDropped()
    {
        auto &cache = EmojiCompositions::instance();
        const auto name = [](int i) { return QStringLiteral("absent-%1").arg(i); };
        for (int i = 0; i < EmojiCompositions::kCapacity; ++i)
            cache.load(name(i));
        cache.load(name(0)); // asked again: now the newest
        QCOMPARE(cache.reads(), 24);
        cache.load(name(24)); // the 25th drops the least recently asked, #1
        QCOMPARE(cache.names().size(), 24);
        QVERIFY(!cache.names().contains(name(1)));
        QVERIFY(cache.names().contains(name(0)));
        QCOMPARE(cache.names().last(), name(24));
        QCOMPARE(cache.reads(), 25);
        cache.load(name(1)); // read again
        QCOMPARE(cache.reads(), 26);
        cache.load(name(0)); // still held
        QCOMPARE(cache.reads(), 26);
    }

    void failedLoadIsCachedAsNone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::newRow("no asset") << QStringLiteral("missing") << QByteArray();
        QTest::newRow("not gzip") << QStringLiteral("plain") << squareJson(30);
        QTest::newRow("gzip of no lottie") << QStringLiteral("garbage") << gzipped("{\"not\": \"lottie\"");
        // Forty bytes hold the gzip header and just the start of the compressed data, so unpacking
        // begins well and then runs out of input.
        QTest::newRow("cut short") << QStringLiteral("short") << gzipped(squareJson(30)).left(40);
    }
    void failedLoadIsCachedAsNone()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        if (!content.isNull()) {
            // The file object lives only inside this block, so its destructor flushes and closes
            // it before the view starts to read.
            QFile f(dir.filePath(name + QStringLiteral(".tgs")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        EmojiCompositions::instance().setDirectory(dir.path());
        QWidget parent;
        auto *view = new QvEmoji(name, 52, &parent);
        // Connected before the event loop runs, because the load ends there; a spy made later
        // could miss the one signal.
        QSignalSpy ended(view, &QvEmoji::loadEnded);
        parent.show();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!view->isLoaded());
        QVERIFY(!view->listening());
        QCOMPARE(view->size(), QSize(52, 52));
        QCOMPARE(visiblePixels(shotOf(view)), 0);
        // The failure is remembered: another view does not read again.
        QvEmoji again(name, 52);
        QVERIFY(!again.isLoaded());
        QCOMPARE(EmojiCompositions::instance().reads(), 1);
        QCOMPARE(EmojiCompositions::instance().names(), QStringList{name});
    }

    void reducedMotionShowsTheFrameAtSixtyPercent()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = true;
        QWidget parent;
        auto *view = new QvEmoji(QStringLiteral("bolt"), 96, &parent);
        parent.show();
        QTRY_VERIFY(view->isLoaded());
        QCOMPARE(view->progress(), 0.6);
        QVERIFY(!view->listening());
        QCOMPARE(QvEmoji::emojiClock().listenerCount(), 0);
        QCOMPARE(shotOf(view), view->composition()->image(0.6, 96));
        // At 24 steps a second, 150 ms spans about 3.6 clock steps, enough for a view that
        // followed the clock to move.
        qvtest::spin(150ms);
        QCOMPARE(view->progress(), 0.6);

        // Once the setting goes off, it loops from its first frame.
        env->reducedMotion = false;
        qv::ReducedMotion::instance().refresh(); // the app passes a change of the setting on
        QVERIFY(view->listening());
        QCOMPARE(view->progress(), 0.0);
        QTRY_VERIFY(view->progress() > 0.0 && view->progress() < 0.5);
    }

    void loopFollowsTheSharedClock()
    {
        QWidget parent;
        auto *a = new QvEmoji(QStringLiteral("sync"), 96, &parent);
        auto *b = new QvEmoji(QStringLiteral("down"), 52, &parent);
        parent.show();
        QTRY_VERIFY(a->listening() && b->listening());
        FrameClock &clock = QvEmoji::emojiClock();
        QCOMPARE(clock.fps(), 24);
        QCOMPARE(clock.listenerCount(), 2);
        QVERIFY(clock.running());
        // Both advance together with the clock, each at its own loop length.
        const double startA = clock.value() - a->progress() * a->composition()->duration();
        // Both starts work back to the clock time at which the loop began: with a 2 s loop at
        // progress 0.25 and the clock at 10.0, the start is 9.5. At clock 11.0 the expected
        // progress is (11.0 - 9.5) / 2 = 0.75, and fmod drops whole loops already played.
        const double startB = clock.value() - b->progress() * b->composition()->duration();
        QSignalSpy ticks(&clock, &FrameClock::ticked);
        QTRY_VERIFY(ticks.size() >= 3);
        const double t = clock.value();
        QCOMPARE_LE(std::abs(a->progress() - std::fmod((t - startA) / a->composition()->duration(), 1.0)), 1e-6);
        QCOMPARE_LE(std::abs(b->progress() - std::fmod((t - startB) / b->composition()->duration(), 1.0)), 1e-6);
    }

    // One frame has no length, so a progress found by dividing by the duration would be undefined;
    // the view has to stay at 0 through the ticks instead.
    void stillPictureStaysOnItsFirstFrame()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("still.tgs")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(gzipped(squareJson(1)));
        // The file object stays in scope here, so without this close the data could still sit in
        // its buffer when the view reads the file.
        f.close();
        EmojiCompositions::instance().setDirectory(dir.path());
        QWidget parent;
        auto *view = new QvEmoji(QStringLiteral("still"), 64, &parent);
        parent.show();
        QTRY_VERIFY(view->isLoaded());
        QCOMPARE(view->composition()->duration(), 0.0);
        QSignalSpy ticks(&QvEmoji::emojiClock(), &FrameClock::ticked);
        QTRY_VERIFY(ticks.size() >= 2);
        QCOMPARE(view->progress(), 0.0);
        QVERIFY(visiblePixels(shotOf(view)) > 0);
    }

    // Hiding and showing take effect within the call, so the checks follow without a wait. No
    // other view listens here: this one's leaving stops the clock and its return starts it again.
    void hiddenEmojiLetsTheClockStop()
    {
        QWidget parent;
        auto *view = new QvEmoji(QStringLiteral("lock"), 96, &parent);
        parent.show();
        QTRY_VERIFY(view->listening());
        FrameClock &clock = QvEmoji::emojiClock();
        QVERIFY(clock.running());
        parent.hide();
        QVERIFY(!view->listening());
        QCOMPARE(clock.listenerCount(), 0);
        QVERIFY(!clock.running());
        const qreal progress = view->progress();
        qvtest::spin(150ms);
        QCOMPARE(view->progress(), progress);
        parent.show();
        QVERIFY(view->listening());
        QVERIFY(clock.running());
    }

    void nameChangeLoadsTheNewPicture()
    {
        QvEmoji view(QStringLiteral("globe"), 72);
        QTRY_VERIFY(view.isLoaded());
        view.setName(QStringLiteral("phone"));
        QVERIFY(!view.isLoaded());
        QTRY_VERIFY(view.isLoaded());
        QCOMPARE(view.composition()->name(), QStringLiteral("phone"));
        view.setEmojiSize(30);
        QCOMPARE(view.size(), QSize(30, 30));
    }

    // Holds are counted per size: two on size 48 keep its frames until both have gone or moved to
    // another size. The number of kept frames covers the whole process, so the checks are relative
    // to `before`.
    void framesAreKeptOnlyWhileAPlaceHoldsTheirSize()
    {
        QvEmoji view(QStringLiteral("globe"), 40);
        QTRY_VERIFY(view.isLoaded());
        const auto c = view.composition();
        const int before = EmojiComposition::cachedFrames();
        c->image(0.25, 48); // asked by no place: drawn, not kept
        QCOMPARE(EmojiComposition::cachedFrames(), before);
        {
            EmojiHold a, b;
            a.reset(c.get(), 48);
            b.reset(c.get(), 48);
            c->image(0.25, 48);
            c->image(0.5, 48);
            QCOMPARE(EmojiComposition::cachedFrames(), before + 2);
            QCOMPARE(c->image(0.25, 48), c->renderFrame(c->frameAt(0.25), 48));
            a.reset(); // one place still shows it
            QCOMPARE(EmojiComposition::cachedFrames(), before + 2);
            b.reset(c.get(), 60); // the last place changes size: the old size goes
            QCOMPARE(EmojiComposition::cachedFrames(), before);
        }
        QCOMPARE(EmojiComposition::cachedFrames(), before);
    }

    void aViewKeepsOneSizeAndLetsGoWhenHidden()
    {
        QWidget parent;
        auto *view = new QvEmoji(QStringLiteral("sync"), 52, &parent);
        parent.show();
        QTRY_VERIFY(view->listening());
        const auto c = view->composition();
        // A few loops on the shared clock: at most one picture per clock step
        // of the loop is kept, all at the view's one size.
        FrameClock &clock = QvEmoji::emojiClock();
        QSignalSpy ticks(&clock, &FrameClock::ticked);
        QTRY_VERIFY(ticks.size() >= 6);
        const int steps = int(std::lround(c->duration() * clock.fps()));
        QVERIFY(EmojiComposition::cachedFrames() >= 1);
        QVERIFY(EmojiComposition::cachedFrames() <= steps);
        // Four bytes a pixel make 52 * 52 * 4 = 10816 bytes a frame, and an exact match means that
        // nothing of another size is kept. As for the limit above, a 2 s loop at 24 steps a second
        // allows 48 pictures, however many frames the file has.
        const qsizetype oneFrame = qsizetype(52) * 52 * 4;
        QCOMPARE(EmojiComposition::cachedBytes(), EmojiComposition::cachedFrames() * oneFrame);
        parent.hide();
        QCOMPARE(EmojiComposition::cachedFrames(), 0);
    }

    void followingTheClockShowsTheSamePicturesEveryLoop_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"down", "bolt", "globe"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Samples 5000 points from 0 to 1, ends included. For loops of one to three seconds there are
    // 24 to 72 steps, so each step is hit many times and the set must hold exactly one frame per
    // step. In the last loop, 1e-9 keeps the rounding of k / steps from landing on the frame
    // before.
    void followingTheClockShowsTheSamePicturesEveryLoop()
    {
        QFETCH(QString, name);
        QvEmoji view(name, 30);
        QTRY_VERIFY(view.isLoaded());
        const auto c = view.composition();
        const int steps = int(std::lround(c->duration() * 24));
        QSet<int> shown;
        for (int i = 0; i < 5000; ++i)
            shown.insert(c->frameAt(i / 4999.0, 24));
        QCOMPARE(int(shown.size()), steps);
        QCOMPARE(c->frameAt(0.0, 24), 0);
        QVERIFY(shown.contains(c->frameAt(0.999, 24)));
        // Each clock step shows the frame at its start.
        for (int k = 0; k < steps; ++k)
            QCOMPARE(c->frameAt((k + 0.5) / steps, 24), c->frameAt(double(k) / steps + 1e-9));
    }
};

QTEST_MAIN(TestEmoji)
#include "test_emoji.moc"
