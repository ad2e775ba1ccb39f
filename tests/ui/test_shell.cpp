#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "base/json.h"
#include "state/app_state.h"
#include "support/fake_engine.h"
#include "support/test_support.h"
#include "ui/navigator.h"
#include "ui/root.h"
#include "ui/screens/account/subscription_tab.h"
#include "ui/screens/home/hint_arrow.h"
#include "ui/screens/home/home_tab.h"
#include "ui/screens/home/orb_caption.h"
#include "ui/screens/servers/country_chip.h"
#include "ui/screens/servers/flag.h"
#include "ui/screens/servers/ping_bars.h"
#include "ui/screens/servers/servers.h"
#include "ui/screens/shell/shell.h"
#include "ui/screens/shell/tv_text_scaler.h"
#include "ui/theme.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/button.h"
#include "ui/widgets/connect_orb.h"
#include "ui/widgets/country.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/status_pill.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/toast.h"

#include <QAccessible>
#include <QPaintEngine>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace qv;
using namespace qvtest;

// Lets VpnStatus be stored in a QVariant, as the status column of caption_data needs. The macro
// has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(qv::VpnStatus)

namespace {

// Starts the service on the first call and hands out the same one afterwards. Both statics are
// initialised once, so start() is not repeated, and a failed start ends the process at once
// because hardly anything below could run.
DevServer &server()
{
    static DevServer s;
    static const bool started = s.start();
    if (!started)
        qFatal("the stand-in service did not start");
    return s;
}

// Sends one request to the service's control paths and returns the parsed answer. Parsing is told
// not to throw, so a body that is not JSON gives a discarded value. The HTTP status is not passed
// on; a test that needs it calls server().request itself, as paymentToastShowsOnce does.
Json dev(const QByteArray &verb, const QString &path, const QByteArray &body = {})
{
    const auto [status, answer] = server().request(verb, path, body);
    return Json::parse(answer.toStdString(), nullptr, false);
}

// A signed-in app against the stand-in service, and a window holding either
// the whole shell or the home tab alone.
struct Rig {
    // Declared first and so destroyed last: the overridden environment stays in place until the
    // state and the window, declared after it, are gone.
    qv::EnvironmentOverride env;
    // The keychain lives in memory, so a saved token ends with its Rig and does not reach the next
    // one.
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    // Not owned. The state owns the engine, so this pointer is good only until the state is reset.
    FakeEngine *engine = nullptr;
    std::unique_ptr<AppState> state;
    // Declared after the state so that, even without the explicit resets in the destructor, the
    // widgets would go before the state they read.
    std::unique_ptr<QWidget> window;
    // Stays null when the home tab is shown alone. Both pointers turn null by themselves when the
    // window deletes its children.
    QPointer<Shell> shell;
    QPointer<HomeTab> home;
    // The tabs the home tab alone asked for, in order (in the shell, the
    // shell's navigator shows them).
    QList<Tab> asked;

    enum class View { shell, home };

    // Leaves a signed-in state and an exposed window behind. The order matters: the service is
    // reset and its address set before the state exists, the state is signed in before any widget
    // is built, and the tabs are looked up once the window is on screen.
    explicit Rig(const char *account = "demo", View view = View::shell, QSize size = QSize(600, 900))
    {
        dev("POST", QStringLiteral("/dev/reset"));
        env->backendOrigin = server().origin();
        // The activity object is shared by the whole process, so each Rig puts it into the resumed
        // state whatever an earlier test left.
        AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Resumed);
        auto e = std::make_unique<FakeEngine>();
        // The plain pointer has to be taken before the move, after which e is empty.
        engine = e.get();
        state = std::make_unique<AppState>(std::move(e));
        if (!run(state->init()).ok())
            qFatal("init failed");
        // Lets the waits that init may have begun come to an end before the token is saved.
        QTRY_COMPARE(qv::EventWait::waiting(), 0);
        // The body is joined from pieces: for "demo" it is {"account":"demo"}. The name is not
        // escaped, so it must be a plain word.
        const Json token = dev("POST", "/dev/session", QByteArray(R"({"account":")") + account + "\"}")["token"];
        if (!run(state->saveToken(Json{{"token", token}})).ok())
            qFatal("sign-in failed");
        window = std::make_unique<QWidget>();
        // Neither the shell nor the home tab is handed the state; both get just the window. The
        // scope is therefore attached to it before either is built.
        AppScope::attach(window.get(), *state);
        auto *l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        if (view == View::shell) {
            shell = new Shell(window.get());
            l->addWidget(shell);
        } else {
            // Without a shell nothing switches tabs, so this navigator merely notes each request.
            // Tests compare the whole list, which also catches a tab asked for twice.
            auto *navigator = new Navigator(window.get());
            QObject::connect(navigator, &Navigator::openRequested, [this](Tab tab) { asked.append(tab); });
            home = new HomeTab(window.get());
            l->addWidget(home);
        }
        window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window did not show");
        // The home tab is the shell's tab 0. Should another kind of view stand there, the cast
        // gives null.
        if (shell)
            home = qobject_cast<HomeTab *>(shell->tabView(0));
    }
    ~Rig()
    {
        // The window goes first because its widgets still use the state. The short spin lets the
        // event loop finish what closing the window has queued, and the state is destroyed after
        // that.
        window.reset();
        spin(30ms);
        state.reset();
        // A periodic sync the state left out ends here, answered, rather
        // than suspended when the test process ends.
        QTRY_COMPARE_WITH_TIMEOUT(qv::EventWait::waiting(), 0, 5000);
    }

    // Finds the open picker among the window's dialogs, or gives null. A dialog that is closing
    // can still be visible, so finished ones are skipped; tests can then wait for null to learn
    // that it has closed. The window keeps ownership.
    Modal *picker() const
    {
        for (Modal *m : window->findChildren<Modal *>())
            if (m->isVisible() && !m->isFinished())
                return m;
        return nullptr;
    }
    // Looks a row up by its object name, so "de" finds serverRow:de and "auto" the automatic
    // choice. Gives null with no open picker or no such row, and the result is valid only as long
    // as that picker lives.
    Glass *row(const QString &id) const
    {
        Modal *m = picker();
        return m ? m->findChild<Glass *>(QStringLiteral("serverRow:") + id) : nullptr;
    }
    // Handles the pending events before returning, so that callers can measure the new layout
    // straight away.
    void resize(QSize size)
    {
        window->resize(size);
        QCoreApplication::processEvents();
    }
};

// A paint device that keeps what is drawn on it: the texts and the count of
// pictures.
class RecordingDevice : public QPaintDevice {
public:
    QStringList texts;
    int pictures = 0;

    // Const in the base class, yet it has to return an engine that can be changed; this is why the
    // member below is mutable.
    QPaintEngine *paintEngine() const override { return &_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        // A made-up surface of 200 by 100 at 96 dpi with a pixel ratio of 1. It only has to be
        // larger than the 60 by 40 box that symbolsArePictures paints into.
        case PdmWidth:
            return 200;
        case PdmHeight:
            return 100;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric is the pixel ratio multiplied by a fixed factor, so returning the factor
            // itself means a ratio of exactly 1.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    // Turns paint calls into records. It claims all features, so the painter does not emulate any
    // and passes text and pictures on as they are. Shapes are not recorded, and a pixmap and an
    // image count alike as one picture.
    class Engine : public QPaintEngine {
    public:
        explicit Engine(RecordingDevice *device)
            : QPaintEngine(AllFeatures)
            , _device(device)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++_device->pictures; }
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
        {
            ++_device->pictures;
        }
        void drawTextItem(const QPointF &, const QTextItem &item) override { _device->texts << item.text(); }
        Type type() const override { return User; }

    private:
        // Points back to the device that holds the engine as a member, so it cannot outlive what
        // it points to.
        RecordingDevice *_device;
    };
    mutable Engine _engine{this};
};

// Clicks the middle of the widget. The pointer is used unchecked, so a row may be passed only
// while the picker holding it is open.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// The reduced motion override sits in an optional because it should begin with initTestCase and
// then last for all the tests, while the object itself is built earlier.
class TestShell : public QObject {
    Q_OBJECT

    std::optional<qv::EnvironmentOverride> motion;

private slots:
    void initTestCase()
    {
        // With reduced motion, changes land without a long animation, which lets many tests read a
        // value right after the state has changed. hiddenViewsDoNotTick lays its own override on
        // top.
        motion.emplace();
        (*motion)->reducedMotion = true;
        // Pictures come from the source assets by absolute path, so the tests do not depend on the
        // directory they are started from.
        setFlagDirectory(QStringLiteral(QV_ASSETS_DIR "/flags"));
        setSymbolDirectory(QStringLiteral(QV_ASSETS_DIR "/symbols"));
        EmojiCompositions::instance().setDirectory(QStringLiteral(QV_ASSETS_DIR "/emoji"));
        // Called for its effect: if the service cannot start, the run ends here and not in the
        // middle of some later test.
        server();
    }

    // ---------------------------------------------------------- home tab

    void badge_data()
    {
        // Two rules meet in the rows. Amber ends at 3 days and green begins at 4, and the Russian
        // noun follows the number: 1 and 21 take день, 3 and 4 take дня, 0 and 11 take дней. In
        // the last row 9 days are given but not shown, since without a subscription the count does
        // not matter.
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        QTest::newRow("0 days") << true << 0 << QStringLiteral("0 дней") << warnAmber;
        QTest::newRow("1 day") << true << 1 << QStringLiteral("1 день") << warnAmber;
        QTest::newRow("3 days") << true << 3 << QStringLiteral("3 дня") << warnAmber;
        QTest::newRow("4 days") << true << 4 << QStringLiteral("4 дня") << okGreen;
        QTest::newRow("11 days") << true << 11 << QStringLiteral("11 дней") << okGreen;
        QTest::newRow("21 days") << true << 21 << QStringLiteral("21 день") << okGreen;
        QTest::newRow("no subscription") << false << 9 << QStringLiteral("Нет подписки") << badRed;
    }
    void badge()
    {
        QFETCH(bool, active);
        QFETCH(int, days);
        QFETCH(QString, label);
        QFETCH(QColor, color);
        const HomeTab::Badge b = HomeTab::badgeFor(active, days);
        QCOMPARE(b.label, label);
        QCOMPARE(b.color, color);
    }

    void badgeOnScreenOpensSubscription_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("active");
        QTest::newRow("demo") << QStringLiteral("demo") << true;
        QTest::newRow("nosub") << QStringLiteral("nosub") << false;
    }
    void badgeOnScreenOpensSubscription()
    {
        QFETCH(QString, account);
        QFETCH(bool, active);
        Rig rig(account.toUtf8().constData(), Rig::View::home);
        // The expected badge is worked out from the days the state reports, so the test holds
        // however many days the account has. The rule itself is checked in badge().
        const HomeTab::Badge expected = HomeTab::badgeFor(active, rig.state->daysLeft());
        QCOMPARE(rig.home->badge()->label(), expected.label);
        QCOMPARE(rig.home->badge()->color(), expected.color);
        QCOMPARE(QAccessible::queryAccessibleInterface(rig.home->badgeButton())->text(QAccessible::Name),
                 expected.label);
        click(rig.home->badgeButton());
        // Exactly one request, for the subscription tab. No tab really changes, because this Rig
        // has no shell.
        QCOMPARE(rig.asked, QList<Tab>{Tab::subscription});
    }

    void caption_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<bool>("reconnecting");
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("subtitle");
        // Given a type of its own because a row value must have the type of its column; a bare
        // std::nullopt would not. The plain string literals are fine, as Qt Test turns them into
        // QString.
        const std::optional<QString> none;
        QTest::newRow("off") << VpnStatus::off << false << false << none << "Не подключено" << inkMuted
                             << HomeTab::kIdleText;
        QTest::newRow("connecting") << VpnStatus::connecting << false << false << none << "Подключаемся…" << sky
                                    << HomeTab::kConnectingText;
        // Status is connecting here as in the row before; the reconnecting flag changes the title,
        // and the reason, when there is one, becomes the subtitle. Without a reason a fixed text
        // takes its place.
        QTest::newRow("reconnecting, reason")
            << VpnStatus::connecting << false << true << std::optional(AppState::kStallReason) << "Переподключаемся…"
            << sky << AppState::kStallReason;
        QTest::newRow("reconnecting, none") << VpnStatus::connecting << false << true << none << "Переподключаемся…"
                                            << sky << "Применяем новые настройки";
        QTest::newRow("on") << VpnStatus::on << false << false << none << "Защищено" << okGreen
                            << "Можно пользоваться интернетом";
        // A stalled tunnel is still on, so the flag has to override the green caption with the
        // amber one.
        QTest::newRow("on, stalled") << VpnStatus::on << true << false << none << "Нет связи с сервером" << warnAmber
                                     << "Попробуйте другую страну или «Автовыбор»";
        QTest::newRow("error") << VpnStatus::error << false << false << none << "Не подключилось" << badRed
                               << "Сервер не ответил";
    }
    void caption()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, stalled);
        QFETCH(bool, reconnecting);
        QFETCH(std::optional<QString>, reason);
        QFETCH(QString, title);
        QFETCH(QColor, color);
        QFETCH(QString, subtitle);
        // The same error text goes in for every row, but only the error row expects to see it as
        // the subtitle.
        const CaptionText c = captionFor(status, QStringLiteral("Сервер не ответил"), stalled, HomeTab::kConnectingText,
                                         HomeTab::kIdleText, reconnecting, reason);
        QCOMPARE(c.title, title);
        QCOMPARE(c.color, color);
        QCOMPARE(c.subtitle, subtitle);

        // The view: a change of text fades, a change of colour alone does not.
        OrbCaption view;
        view.set(c, false);
        // The second argument of set() picks the television layout: the subtitle box is 40 high
        // without it and 64 with it, the same pair that orbSize expects on screen. The height is
        // kept whatever the text.
        QCOMPARE(view.subtitleBoxHeight(), 40);
        view.set(c, true);
        QCOMPARE(view.subtitleBoxHeight(), 64);
        QCOMPARE(view.title(), title);
    }

    void orbSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("orb");
        QTest::addColumn<bool>("television");
        // The rows sit on both sides of each limit. At a width of 1599 the orb is 210 at a height
        // of 700 but 170 at 699; one more pixel of width, with 1080 of height, makes it a
        // television with an orb of 440.
        QTest::newRow("1599x700") << QSize(1599, 700) << 210.0 << false;
        QTest::newRow("1599x699") << QSize(1599, 699) << 170.0 << false;
        QTest::newRow("1600x1080") << QSize(1600, 1080) << 440.0 << true;
        QTest::newRow("600x900") << QSize(600, 900) << 210.0 << false;
    }
    void orbSize()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, orb);
        QFETCH(bool, television);
        // orbSizeFor gives the size before fitting. The orb on screen is that size times fit(): a
        // television column shrunk to 0.9 would show 396 instead of 440. Outside television mode
        // the factor has to be exactly 1.
        QCOMPARE(HomeTab::orbSizeFor(size), orb);
        Rig rig("demo", Rig::View::shell, size);
        QCOMPARE(rig.home->television(), television);
        QCOMPARE(rig.shell->television(), television);
        // A television column that does not fit is made smaller as a whole.
        QCOMPARE(rig.home->orb()->orbSize(), orb * rig.home->fit());
        if (!television)
            QCOMPARE(rig.home->fit(), 1.0);
        QCOMPARE(rig.home->caption()->subtitleBoxHeight(), television ? 64 : 40);
    }

    void splitCountryTable_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("name");
        // The two halves fall back separately. A name without a flag gets the globe, a flag
        // without a name gets "Сервер", and a missing value, an empty string or the word "null"
        // gets both.
        QTest::newRow("flag and name") << QVariant(QStringLiteral("🇩🇪 Германия")) << "🇩🇪"
                                       << "Германия";
        QTest::newRow("name") << QVariant(QStringLiteral("Германия")) << "🌐"
                              << "Германия";
        QTest::newRow("flag alone") << QVariant(QStringLiteral("🇩🇪")) << "🇩🇪"
                                    << "Сервер";
        QTest::newRow("none") << QVariant() << "🌐"
                              << "Сервер";
        QTest::newRow("empty") << QVariant(QString()) << "🌐"
                               << "Сервер";
        QTest::newRow("null") << QVariant(QStringLiteral("null")) << "🌐"
                              << "Сервер";
    }
    void splitCountryTable()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, symbol);
        QFETCH(QString, name);
        const auto [s, n] = splitCountry(value);
        QCOMPARE(s, symbol);
        QCOMPARE(n, name);
    }

    void flagsArePictures_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("picture");
        QTest::newRow("de") << "🇩🇪"
                            << "de" << true;
        QTest::newRow("kz") << "🇰🇿"
                            << "kz" << true;
        // A symbol that is not a flag has an empty code, and the empty code must in turn have no
        // picture. Callers can therefore chain the two functions without checking in between.
        QTest::newRow("auto") << "⚡"
                              << "" << false;
        QTest::newRow("globe") << "🌐"
                               << "" << false;
    }
    void flagsArePictures()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, code);
        QFETCH(bool, picture);
        QCOMPARE(flagCode(symbol), code);
        QCOMPARE(hasFlagPicture(code), picture);
    }

    // Every symbol beside a country is a picture of the app's own, at every
    // size: none is measured or drawn through a font (Windows' older font
    // engine has no colour emoji, and looking one up went through its font
    // fallback).
    void symbolsArePictures_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("picture");
        // Flags are wider than high, 24 by 18 at this font size, while the other symbols are 21
        // square. A flag falls back to the square globe when it has no picture of its own, so the
        // size has to follow the picture found and not the kind of symbol.
        QTest::addColumn<QSizeF>("size"); // at 22
        QTest::newRow("flag") << "🇩🇪"
                              << "flags/de.svg" << QSizeF(24, 18);
        QTest::newRow("automatic, chip") << "🌍"
                                         << "symbols/globe.svg" << QSizeF(21, 21);
        QTest::newRow("automatic, picker") << "⚡"
                                           << "symbols/bolt.svg" << QSizeF(21, 21);
        // The same bolt with an invisible selector character after it. It must find the same
        // picture, since both spellings look alike to the reader.
        QTest::newRow("with a presentation selector") << "⚡️"
                                                      << "symbols/bolt.svg" << QSizeF(21, 21);
        QTest::newRow("no flag") << "🌐"
                                 << "symbols/globe-grid.svg" << QSizeF(21, 21);
        QTest::newRow("flag without a picture") << "🇿🇿"
                                                << "symbols/globe-grid.svg" << QSizeF(21, 21);
        QTest::newRow("another emoji") << "🏔"
                                       << "symbols/globe-grid.svg" << QSizeF(21, 21);
    }
    void symbolsArePictures()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, picture);
        QFETCH(QSizeF, size);
        const QString path = symbolPicturePath(symbol);
        QVERIFY2(path.endsWith(u'/' + picture), qPrintable(path));
        QVERIFY(QFile::exists(path));
        QCOMPARE(countrySymbolSize(symbol, 22), size);

        // First pass: the recording device shows how the symbol is drawn. No text at all and
        // exactly one picture mean that no font took part.
        RecordingDevice device;
        {
            QPainter p(&device);
            paintCountrySymbol(p, QRectF(0, 0, 60, 40), symbol, 22);
        }
        QVERIFY2(device.texts.isEmpty(), qPrintable(device.texts.join(u' ')));
        QCOMPARE(device.pictures, 1);

        // Drawn at the sizes it is shown at (chip, television chip, picker,
        // television picker), on plain and doubled pixels: the middle is
        // covered.
        for (const qreal fontSize : {22.0, 26.0, 26 * 1.4, 26 * 2.2}) {
            for (const qreal dpr : {1.0, 2.0}) {
                const QSizeF s = countrySymbolSize(symbol, fontSize);
                // Four spare pixels each way keep the symbol off the edges. A flag at 22 on
                // doubled pixels is 48 by 36, so the image is 52 by 40 pixels, or 26 by 20 in the
                // painter's units.
                QImage image((s * dpr).toSize() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                image.fill(Qt::transparent);
                {
                    QPainter p(&image);
                    paintCountrySymbol(p, QRectF(QPointF(0, 0), image.deviceIndependentSize()), symbol, fontSize);
                }
                // An alpha above 200 of 255 in the middle pixel shows that something solid was
                // drawn there. A picture that fails to load would leave it at 0.
                QVERIFY2(image.pixelColor(image.width() / 2, image.height() / 2).alpha() > 200,
                         qPrintable(QStringLiteral("%1 at %2, ×%3").arg(symbol).arg(fontSize).arg(dpr)));
            }
        }
    }

    void pingBars_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("word");
        // The limits are 70 and 130, and the value is cut to a whole number first. So 69.9 reads
        // as 69 and lights three bars, where rounding it to 70 would light two.
        QTest::newRow("69") << QByteArray(R"({"ping":69})") << 3 << okGreen << "Быстро";
        QTest::newRow("69.9") << QByteArray(R"({"ping":69.9})") << 3 << okGreen << "Быстро";
        QTest::newRow("70") << QByteArray(R"({"ping":70})") << 2 << warnAmber << "Средне";
        QTest::newRow("129") << QByteArray(R"({"ping":129})") << 2 << warnAmber << "Средне";
        QTest::newRow("130") << QByteArray(R"({"ping":130})") << 1 << badRed << "Медленно";
        QTest::newRow("none") << QByteArray(R"({"ping":null})") << 0 << QColor() << "";
    }
    void pingBars()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, lit);
        QFETCH(QColor, color);
        QFETCH(QString, word);
        // The picker reads the ping as a whole number.
        const std::optional<qint64> ping = intField(parseJson(json.toStdString()), "ping");
        // In the table 0 lit bars stands for "no ping". For that row the field has to be absent,
        // and the test stops before any bars are made, as there is no number to give them.
        QCOMPARE(ping.has_value(), lit > 0);
        if (!ping)
            return;
        const PingBars bars(*ping);
        QCOMPARE(bars.band().lit, lit);
        QCOMPARE(bars.band().color, color);
        QCOMPARE(bars.band().word, word);
    }

    void tvTextScaleBounds_data()
    {
        QTest::addColumn<qreal>("platform");
        QTest::addColumn<qreal>("scale");
        // The platform's scale is multiplied by 1.4 and the result kept between 1.4 and 2.2. So
        // 1.25 gives 1.75, 1.6 would give 2.24 and is cut to 2.2, and 0.5 would give 0.7 and is
        // raised to 1.4.
        QTest::newRow("small text") << 0.5 << 1.4;
        QTest::newRow("default") << 1.0 << 1.4;
        QTest::newRow("larger") << 1.25 << 1.75;
        QTest::newRow("largest") << 1.6 << 2.2;
        QTest::newRow("beyond") << 3.0 << 2.2;
    }
    void tvTextScaleBounds()
    {
        QFETCH(qreal, platform);
        QFETCH(qreal, scale);
        // Compared loosely because factors such as 1.4 have no exact binary form.
        QVERIFY(qFuzzyCompare(tvTextScale(platform), scale));
    }

    // ------------------------------------------------------------- flows

    void pressedOrbReachesOnAndHintIsGone_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void pressedOrbReachesOnAndHintIsGone()
    {
        QFETCH(bool, keyboard);
        Rig rig;
        // The hint shows only to someone who has not connected yet, so the test relies on the
        // fresh storage that each Rig has.
        QVERIFY(!rig.state->hintSeen());
        QVERIFY(rig.home->hintShown());
        QCOMPARE(rig.home->hint()->label(), HomeTab::kHintText);
        QCOMPARE(QAccessible::queryAccessibleInterface(rig.home->hint())->text(QAccessible::Name), HomeTab::kHintText);
        if (keyboard) {
            // The orb takes the focus by itself shortly after the window appears. The key is sent
            // only then, as the test is about a person who just presses Enter.
            QTRY_VERIFY(rig.home->orb()->hasFocus());
            QTest::keyClick(rig.home->orb(), Qt::Key_Return);
        } else {
            click(rig.home->orb());
        }
        // Connecting goes through the service and the engine, so the status is polled. The caption
        // and the background follow the state and are read right after it.
        QTRY_COMPARE(rig.state->status(), VpnStatus::on);
        QCOMPARE(rig.home->caption()->title(), QStringLiteral("Защищено"));
        QCOMPARE(rig.shell->aurora()->energy(), 1.0);
        QCOMPARE(rig.shell->aurora()->tint(), std::optional(argb(0xFF2EB8A0)));
        QVERIFY(!rig.home->hintShown());
        click(rig.home->orb());
        QTRY_COMPARE(rig.state->status(), VpnStatus::off);
        QCOMPARE(rig.home->caption()->title(), QStringLiteral("Не подключено"));
        // Having connected once is enough: the hint does not come back when the VPN is switched
        // off again.
        QVERIFY(!rig.home->hintShown());
        QCOMPARE(rig.shell->aurora()->energy(), 0.0);
    }

    void failedConnectShowsRemedy_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("linkMode");
        QTest::addColumn<bool>("missingCountry");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("label");
        // Three ways to fail, one for each remedy: the link request answers 500, the account has
        // no subscription, or the chosen country cannot be used.
        QTest::newRow("retry") << "demo" << QByteArray("500") << false << "sync"
                               << "Попробовать ещё";
        QTest::newRow("renew") << "nosub" << QByteArray("ok") << false << "hourglass"
                               << "Продлить подписку";
        QTest::newRow("country") << "demo" << QByteArray("ok") << true << "globe"
                                 << "Выбрать другую страну";
    }
    void failedConnectShowsRemedy()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, linkMode);
        QFETCH(bool, missingCountry);
        QFETCH(QString, emoji);
        QFETCH(QString, label);
        if (missingCountry)
            dev("POST", "/dev/extra-country", R"({"entry":{"id":"jp","country":"🇯🇵 Япония","ping":90,"works":true}})");
        Rig rig(account.toUtf8().constData(), Rig::View::home);
        if (missingCountry) {
            // Done after the Rig is built, since its constructor resets the service. loadPublic
            // then brings the new entry into the state, which must know the country before it is
            // selected.
            dev("POST", "/dev/extra-country", R"({"entry":{"id":"jp","country":"🇯🇵 Япония","ping":90,"works":true}})");
            QVERIFY(run(rig.state->loadPublic()).ok());
            QVERIFY(run(rig.state->selectServer(QStringLiteral("jp"))).ok());
            QCOMPARE(rig.home->chip()->country(), QStringLiteral("Япония"));
        }
        // Also set after the Rig for the same reason: the reset in its constructor comes first.
        dev("POST", "/dev/link-mode", "{\"mode\":\"" + linkMode + "\"}");
        QVERIFY(!rig.home->remedyShown());
        click(rig.home->orb());
        QTRY_COMPARE(rig.state->status(), VpnStatus::error);
        QVERIFY(rig.home->remedyShown());
        QCOMPARE(rig.home->remedyEmoji()->name(), emoji);
        QCOMPARE(rig.home->remedyButton()->text(), label);
        QCOMPARE(rig.home->caption()->title(), QStringLiteral("Не подключилось"));
        QCOMPARE(rig.home->caption()->subtitle(), rig.state->errorText());

        // The service recovers before the remedy is pressed, so that a retry has something to
        // succeed with.
        dev("POST", "/dev/link-mode", R"({"mode":"ok"})");
        click(rig.home->remedyButton());
        // What the button should do depends on the fix the state has chosen: reconnect in place,
        // ask for the subscription tab, or open the picker. The label checked above ties each
        // table row to its fix.
        switch (rig.state->fix()) {
        case VpnFix::retry:
            QTRY_COMPARE(rig.state->status(), VpnStatus::on);
            QVERIFY(!rig.home->remedyShown());
            break;
        case VpnFix::renew:
            QCOMPARE(rig.asked, QList<Tab>{Tab::subscription});
            break;
        case VpnFix::country:
            QVERIFY(rig.picker());
            QCOMPARE(rig.state->errorText(),
                     QStringLiteral("Эта страна сейчас недоступна. Выберите другую или «Автовыбор»"));
            break;
        }
        // The service outlives this test, so its mode and extra country are cleared here. If a
        // check fails earlier and this is skipped, the next Rig still resets it.
        dev("POST", "/dev/reset");
    }

    // A remedy's button pressed with the keyboard leaves the focus where the
    // person acts next: on the orb after a retry, on the subscription tab's
    // first control after "Продлить подписку" — not on the rail.
    void remedyHandsTheFocusOn_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("linkMode");
        QTest::newRow("retry") << "demo" << QByteArray("500");
        QTest::newRow("renew") << "nosub" << QByteArray("ok");
    }
    void remedyHandsTheFocusOn()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, linkMode);
        Rig rig(account.toUtf8().constData(), Rig::View::shell, QSize(1280, 800));
        // Focus is checked through the application's focus widget, which is set only while one of
        // its windows is active.
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        dev("POST", "/dev/link-mode", "{\"mode\":\"" + linkMode + "\"}");
        click(rig.home->orb());
        QTRY_COMPARE(rig.state->status(), VpnStatus::error);
        dev("POST", "/dev/link-mode", R"({"mode":"ok"})");
        QvButton *remedy = rig.home->remedyButton();
        // A hidden widget cannot take the focus, so the test waits until the button is really on
        // screen before giving it.
        QTRY_VERIFY(remedy->isVisible());
        remedy->setFocus(Qt::TabFocusReason);
        QVERIFY(remedy->hasFocus());
        QTest::keyClick(remedy, Qt::Key_Return);
        // After a retry the button vanishes while it holds the focus, and Qt would pass that on to
        // some other widget. The orb is the one place where it may end up.
        if (rig.state->fix() == VpnFix::retry) {
            QTRY_COMPARE(rig.state->status(), VpnStatus::on);
            QTRY_VERIFY(!rig.home->remedyShown());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rig.home->orb()));
        } else {
            QTRY_COMPARE(rig.shell->currentTab(), 1);
            QWidget *tab = rig.shell->tabView(1);
            QWidget *focus = QApplication::focusWidget();
            // Checks first that the focus is somewhere in the tab, then that it is on the topmost
            // control. Scroll areas are left out because they accept Tab focus as containers. The
            // others must lie strictly lower, so a second control level with the first would fail.
            QVERIFY(focus && tab->isAncestorOf(focus));
            // The first control as the tab reads: the topmost one that Tab reaches.
            for (QWidget *w : tab->findChildren<QWidget *>())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(tab) && w != focus &&
                    !qobject_cast<QAbstractScrollArea *>(w))
                    QVERIFY(w->mapTo(tab, QPoint()).y() > focus->mapTo(tab, QPoint()).y());
        }
        dev("POST", "/dev/reset");
    }

    // The home tab is a list from the top: the orb stays where it is when the
    // caption changes and the remedy comes and goes, its grown focus ring
    // keeps clear of the caption, and nothing scrolls while all of it fits.
    void orbStaysPutAndNothingScrollsThatFits()
    {
        Rig rig("demo", Rig::View::shell, QSize(1280, 800));
        // Measured relative to the home tab, so that the result does not depend on where the shell
        // places the tab.
        const auto orbTop = [&rig] { return rig.home->orb()->mapTo(rig.home, QPoint()).y(); };
        click(rig.home->orb());
        QTRY_COMPARE(rig.state->status(), VpnStatus::on);
        // The hint takes part in the first layout, so the reference position is read only after it
        // has gone and the events have been handled.
        QTRY_VERIFY(!rig.home->hintShown());
        QCoreApplication::processEvents();
        const int on = orbTop();
        click(rig.home->orb());
        QTRY_COMPARE(rig.state->status(), VpnStatus::off);
        QCoreApplication::processEvents();
        QCOMPARE(orbTop(), on);
        dev("POST", "/dev/link-mode", R"({"mode":"500"})");
        click(rig.home->orb());
        QTRY_COMPARE(rig.state->status(), VpnStatus::error);
        QTRY_VERIFY(rig.home->remedyButton()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(orbTop(), on);
        // A maximum of 0 means there is nothing to scroll, even with the remedy on screen, which
        // is the tallest state this test reaches.
        QCOMPARE(rig.home->scrollArea()->verticalScrollBar()->maximum(), 0);
        // Once the column has laid itself out for the remedy (on a loaded
        // machine that can take a few turns of the loop).
        ConnectOrb *orb = rig.home->orb();
        // The focused orb is drawn larger than its geometry, about its centre. An orb 200 high at
        // a scale of 1.03 reaches 103 below the centre, 3 past its own edge. The gap of 8 is
        // therefore measured from the drawn ring and not from the widget.
        const auto ringBottom = [orb] {
            return orb->geometry().center().y() + orb->height() * pressableLook.focusScale / 2;
        };
        QTRY_VERIFY2(
            rig.home->caption()->geometry().top() - ringBottom() >= 8,
            qPrintable(
                QStringLiteral("ring %1, caption %2").arg(ringBottom()).arg(rig.home->caption()->geometry().top())));
        dev("POST", "/dev/reset");
    }

    // On a television-sized window the text of every tab is larger, not only
    // the home tab's: titles, pills and buttons follow the shell's scale, and
    // go back when the window narrows.
    void televisionTextReachesEveryTab()
    {
        Rig rig("demo", Rig::View::shell, QSize(1920, 1080));
        click(rig.shell->findChild<Pressable *>(QStringLiteral("nav:rail:1")));
        QTRY_COMPARE(rig.shell->currentTab(), 1);
        auto *tab = qobject_cast<SubscriptionTab *>(rig.shell->tabView(1));
        QVERIFY(tab);
        // The title has no accessor, so it is found by its text. Changing the wording in the app
        // means changing it here too.
        TextLabel *title = nullptr;
        for (TextLabel *label : tab->findChildren<TextLabel *>())
            if (label->text() == QStringLiteral("Подписка"))
                title = label;
        QVERIFY(title);
        // Reads one size from each kind of widget: title height, pill height and button width.
        // Events are handled first, because a new scale reaches the widgets through them after a
        // resize.
        const auto measure = [&] {
            QCoreApplication::processEvents();
            return std::array<int, 3>{title->sizeHint().height(), tab->statusPill()->sizeHint().height(),
                                      tab->sbpButton()->sizeHint().width()};
        };
        const std::array<int, 3> tv = measure();
        rig.resize(QSize(1280, 800));
        const std::array<int, 3> normal = measure();
        // The text grows by at least 1.4, but padding need not grow with it, so 1.2 is asked for:
        // a title 30 high has to become at least 36.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(tv[i] >= normal[i] * 1.2,
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(i).arg(tv[i]).arg(normal[i])));
        rig.resize(QSize(1920, 1080));
        // Back at the first size, the numbers must be exactly the first ones. A scale applied on
        // top of the previous one would show up here.
        QCOMPARE(measure(), tv);
    }

    void supportLinkOpensSupportWithTheError()
    {
        Rig rig("demo", Rig::View::home);
        dev("POST", "/dev/link-mode", R"({"mode":"500"})");
        click(rig.home->orb());
        QTRY_COMPARE(rig.state->status(), VpnStatus::error);
        click(rig.home->supportLink());
        // The message is left in the state before the tab is asked for, so that the support tab
        // can pick it up when it opens. supportRequestShowsTheSupportTabWithTheMessageSent checks
        // that other half.
        QCOMPARE(rig.state->supportPrefill(),
                 std::optional(QStringLiteral("Не получается подключиться. ") + rig.state->errorText()));
        QCOMPARE(rig.asked, QList<Tab>{Tab::support});
        dev("POST", "/dev/link-mode", R"({"mode":"ok"})");
    }

    void supportRequestShowsTheSupportTabWithTheMessageSent()
    {
        Rig rig;
        const QString text = QStringLiteral("Не получается подключиться. Сервер не ответил");
        // Has to come before the tab is opened: the tab sends what it finds prepared.
        rig.state->prepareSupportMessage(text);
        rig.shell->navigator()->open(Tab::support);
        QTRY_COMPARE(rig.shell->currentTab(), 2);
        QVERIFY(rig.shell->tabView(2) && rig.shell->tabView(2)->isVisible());
        // The support tab sends the prepared message without a tap.
        QTRY_VERIFY(!rig.state->chat().isEmpty() && rig.state->chat().size() >= 2);
        // The person's message is the second entry of the chat, after the one the chat begins
        // with.
        QCOMPARE(rig.state->chat()[1].text, text);
        QVERIFY(rig.state->chat()[1].fromUser);
        // The prepared text is used up once it has been sent, otherwise opening the tab again
        // would send it twice.
        QVERIFY(!rig.state->supportPrefill());
        // Lets the answer arrive before the Rig is taken down, so that no request is still
        // running.
        QTRY_VERIFY(!rig.state->chatBusy());
    }

    // ------------------------------------------------------------- shell

    void openingTheCurrentTabDoesNothing()
    {
        Rig rig;
        QCOMPARE(rig.shell->currentTab(), 0);
        QPointer<QWidget> view = rig.shell->tabView(0);
        QCOMPARE(Navigator::of(view), rig.shell->navigator());
        Navigator::open(view, Tab::vpn);
        // Gives a switch that should not happen the time to happen, since tabs may change a moment
        // after the request.
        spin(30ms);
        QCOMPARE(rig.shell->currentTab(), 0);
        // The list of visited tabs must not grow, and the view must be the same object, not a new
        // one of the same kind.
        QCOMPARE(rig.shell->visited(), QList<int>{0});
        QCOMPARE(rig.shell->tabView(0), view.data());
    }

    void paymentToastShowsOnce()
    {
        Rig rig;
        // A payment as the subscription tab makes it, confirmed by opening
        // its page as the browser does.
        const Json body = {{"tariff", "1m"}, {"devices", 2}, {"method", "sbp"}};
        auto [o, payment] = runValue(rig.state->api().post(QStringLiteral("/pay"), body));
        QVERIFY2(o.ok(), qPrintable(o.errorText()));
        // The state has to be watching this payment before its page is opened, or nothing would be
        // waiting for the confirmation.
        rig.state->watchPayment(QString::fromStdString((*payment)["payment_id"].get<std::string>()));
        const QUrl page(QString::fromStdString((*payment)["url"].get<std::string>()));
        QCOMPARE(server().request("GET", page.path()).first, 200);
        QTRY_VERIFY(currentToast());
        // By the time the toast is up, the mark has been cleared from the state. This is what
        // keeps the next notification from showing it again.
        QVERIFY(!rig.state->paymentDone());
        // A guarded pointer: had the toast been replaced by an equal one, this would no longer
        // match the current toast in the last check.
        QPointer<QWidget> shown = currentToast();
        QCOMPARE(shown->accessibleName(), Shell::kPaymentToast);
        // Later notifications do not repeat it.
        QVERIFY(run(rig.state->refreshMe()).ok()); // an account refresh notifies
        spin(30ms);
        QCOMPARE(currentToast(), shown.data());
    }

    void onlyTabsWithAViewAreInTheNavigation()
    {
        Rig rig;
        QStringList labels;
        for (Pressable *item : rig.shell->navItems())
            labels << item->label();
        // The expected labels come from the shell's own table, leaving out the entries without a
        // factory, so adding a tab does not break the test. Order counts, since whole lists are
        // compared.
        QStringList expected;
        for (const Shell::TabEntry &e : Shell::tabs())
            if (e.factory)
                expected << e.label;
        QCOMPARE(labels, expected);
        auto *first = QAccessible::queryAccessibleInterface(rig.shell->navItems().first());
        QCOMPARE(first->role(), QAccessible::Button);
        QVERIFY(first->state().selected);
    }

    void hiddenViewsDoNotTick()
    {
        // Made before the Rig so that the widgets are built with motion allowed. With the suite's
        // reduced motion there would be no ticking to stop.
        qv::EnvironmentOverride moving;
        moving->reducedMotion = false;
        Rig rig;
        QVERIFY(rig.home->hint()->following());
        click(rig.home->orb());
        QTRY_COMPARE(rig.state->status(), VpnStatus::on);
        // The clock may not exist until something moves, so the pointer is checked before it is
        // asked whether it runs.
        QTRY_VERIFY(rig.home->orb()->clock() && rig.home->orb()->clock()->running());
        rig.shell->hide();
        // Checked with no wait: hiding must stop the clock at once. Starting again after show()
        // may take a moment and is polled.
        QVERIFY(!rig.home->orb()->clock()->running());
        // The background may not have made a clock at all. That counts as not running, so both
        // cases compare equal to false.
        QCOMPARE(rig.shell->aurora()->clock() && rig.shell->aurora()->clock()->running(), false);
        rig.shell->show();
        QTRY_VERIFY(rig.home->orb()->clock()->running());
    }

    void resizingAcross900KeepsTabAndScroll()
    {
        Rig rig("demo", Rig::View::shell, QSize(600, 520));
        QVERIFY(rig.shell->barShown());
        QVERIFY(!rig.shell->railShown());
        QPointer<QWidget> view = rig.shell->tabView(0);
        QScrollBar *bar = rig.home->scrollArea()->verticalScrollBar();
        // A height of 520 is chosen so that the column does not fit; at least 40 pixels of
        // scrolling are needed for the position set below.
        QTRY_VERIFY(bar->maximum() > 40);
        bar->setValue(40);
        rig.resize(QSize(1280, 520));
        QVERIFY(rig.shell->railShown());
        QVERIFY(!rig.shell->barShown());
        // The shell may swap its bar for a rail, but it must move the same view over. Building a
        // new one would lose the scroll position checked at the end.
        QCOMPARE(rig.shell->tabView(0), view.data());
        QCOMPARE(rig.shell->currentTab(), 0);
        QCOMPARE(rig.shell->contentRect().width(), 760);
        rig.resize(QSize(600, 520));
        QVERIFY(rig.shell->barShown());
        QCOMPARE(rig.shell->tabView(0), view.data());
        QCOMPARE(bar->value(), 40);
    }

    // ------------------------------------------------------------ picker

    void pickerFormByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("panelWidth");
        // One pixel decides the form: a sheet 640 wide at 1599 and a dialog 900 wide at 1600, the
        // same width at which the home tab becomes a television one.
        QTest::newRow("1599") << 1599 << "serversSheet" << 640;
        QTest::newRow("1600") << 1600 << "serversDialog" << 900;
    }
    void pickerFormByWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, name);
        QFETCH(int, panelWidth);
        Rig rig("demo", Rig::View::shell, QSize(width, 1000));
        click(rig.home->chip());
        Modal *m = rig.picker();
        QVERIFY(m);
        QCOMPARE(m->objectName(), name);
        QCOMPARE(m->panel()->width(), panelWidth);
        // The panel may use at most four fifths of the window's height, here 800 of 1000.
        QVERIFY(m->panel()->height() <= int(1000 * 0.8));
        // Automatic first, then the list's countries in order.
        QVERIFY(rig.row("auto"));
        // Counts all the glass panels in the picker as rows, one for the automatic choice and one
        // for each country. Another glass panel anywhere in the dialog would upset the count.
        QCOMPARE(m->findChildren<Glass *>().size(), 1 + int(rig.state->countries().size()));
        QVERIFY(qobject_cast<Glass *>(rig.row("auto"))->selected());
    }

    void choosingACountryStoresItAndCloses()
    {
        Rig rig;
        // The orb takes the focus after the window opens. Waiting for it here keeps that from
        // happening late, while the picker is open or after the focus has gone back to the chip.
        QVERIFY(QTest::qWaitFor([&] { return rig.home->orb()->hasFocus(); }));
        click(rig.home->chip());
        QVERIFY(rig.picker());
        QCOMPARE(rig.home->chip()->label(), CountryChip::accessibleLabel(true, QString()));
        click(rig.row("de"));
        QCOMPARE(rig.state->server(), QStringLiteral("de"));
        // The state has changed already, but the sheet closes over a moment. When it is gone, the
        // focus has to return to the chip that opened it.
        QTRY_VERIFY(!rig.picker());
        QCOMPARE(rig.home->chip()->label(), QStringLiteral("Страна: Германия. Нажмите, чтобы сменить"));
        QTRY_VERIFY(rig.home->chip()->hasFocus());
        // The picker follows the state while open.
        click(rig.home->chip());
        QVERIFY(rig.row("de")->selected());
        // Changed from outside, not by a click, so the picker stays open and has to move its mark
        // by itself.
        QVERIFY(run(rig.state->selectServer(QStringLiteral("nl"))).ok());
        QVERIFY(rig.row("nl")->selected());
        QVERIFY(!rig.row("de")->selected());
        QTest::keyClick(rig.picker(), Qt::Key_Escape);
        QTRY_VERIFY(!rig.picker());
    }

    void countryThatDoesNotWorkIgnoresClickAndKeys()
    {
        Rig rig;
        click(rig.home->chip());
        Glass *kz = rig.row("kz");
        QVERIFY(kz);
        QCOMPARE(kz->accessibleDescription(), QStringLiteral("Временно недоступен"));
        QCOMPARE(kz->focusPolicy(), Qt::NoFocus);
        // The click must neither choose the country nor close the picker, which is why both are
        // checked.
        click(kz);
        QCOMPARE(rig.state->server(), QStringLiteral("auto"));
        QVERIFY(rig.picker());
        // Tab goes round the rows that can be chosen and never stops on it.
        QTRY_VERIFY(rig.row("auto")->hasFocus());
        QStringList visited;
        // Tab is sent to whichever widget has the focus at that moment, so the walk follows the
        // picker's own order.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QVERIFY(!visited.contains(QStringLiteral("serverRow:kz")));
        // Shows that the walk really went down the list. Had the focus been stuck on the first
        // row, the check for the row that must be skipped would pass without meaning anything.
        QVERIFY(visited.contains(QStringLiteral("serverRow:us")));
        // Down from the row above it goes past it; Return chooses.
        rig.row("us")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(rig.row("us"), Qt::Key_Down);
        // With no row to choose further down, the focus stays where it is instead of being lost.
        // Up from the same row then reaches the one before it.
        QVERIFY(rig.row("us")->hasFocus());
        QTest::keyClick(rig.row("us"), Qt::Key_Up);
        QVERIFY(rig.row("tr")->hasFocus());
        QTest::keyClick(rig.row("tr"), Qt::Key_Return);
        QCOMPARE(rig.state->server(), QStringLiteral("tr"));
        QTRY_VERIFY(!rig.picker());
    }

    // A list longer than the sheet: the arrow keys walk down to the last
    // country, past one that does not work, and each row they reach is
    // scrolled into the sheet's view.
    void arrowKeysScrollALongList()
    {
        Rig rig("demo", Rig::View::shell, QSize(1120, 760));
        const int kExtra = 12;
        // The number goes in twice, into the id and the name: 3 makes x3 and "Страна 3". The last
        // row is therefore x11, the one that the walk has to end on.
        for (int i = 0; i < kExtra; ++i)
            dev("POST", "/dev/extra-country",
                QStringLiteral(R"({"entry":{"id":"x%1","country":"🇯🇵 Страна %1","ping":90,"works":true}})")
                    .arg(i)
                    .toUtf8());
        // The entries exist only on the service until the public data is loaded again, and this
        // has to happen before the picker is opened.
        QVERIFY(run(rig.state->loadPublic()).ok());
        QTest::keyClick(rig.home->chip(), Qt::Key_Return);
        QVERIFY(rig.picker());
        QTRY_VERIFY(rig.row("auto") && rig.row("auto")->hasFocus());
        auto *scroll = rig.picker()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The panel fits the list that filled it once it opened.
        QTRY_VERIFY(scroll->viewport()->height() > 200);
        // More presses than the added rows need, so that some land on the last row as well. There
        // the focus has to hold still, and moveFocusByArrow may return false.
        for (int i = 0; i < 20; ++i) {
            QWidget *at = QApplication::focusWidget();
            QVERIFY(at);
            // The list's own keys, and every other time the window's move by
            // direction (which sees the keys first in the app's window).
            if (i % 2)
                QVERIFY(qv::moveFocusByArrow(at, Qt::Key_Down) || at == rig.row(QStringLiteral("x%1").arg(kExtra - 1)));
            else
                QTest::keyClick(at, Qt::Key_Down);
            QWidget *now = QApplication::focusWidget();
            QVERIFY2(qobject_cast<Glass *>(now), qPrintable(now ? now->objectName() : QStringLiteral("nothing")));
            // Wholly inside the part of the list on screen, and inside the window.
            const QRect inView(now->mapTo(scroll->viewport(), QPoint()), now->size());
            QVERIFY2(scroll->viewport()->rect().contains(inView),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                    .arg(now->objectName())
                                    .arg(inView.x())
                                    .arg(inView.y())
                                    .arg(inView.width())
                                    .arg(inView.height())
                                    .arg(scroll->viewport()->width())
                                    .arg(scroll->viewport()->height())));
            const QRect inWindow(now->mapTo(rig.window.get(), QPoint()), now->size());
            // Checked as well because a viewport can itself reach past the window; a row inside
            // the one could still be cut off by the other.
            QVERIFY2(rig.window->rect().contains(inWindow), qPrintable(now->objectName()));
        }
        // Proves that the walk got past the country that does not work and down to the end, and
        // did not merely stay on rows that were visible anyway.
        QCOMPARE(QApplication::focusWidget(), rig.row(QStringLiteral("x%1").arg(kExtra - 1)));
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
