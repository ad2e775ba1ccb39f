// Renders every common view to PNG files, in its states and at narrow and wide
// widths, for looking at them without running the app:
//   QT_QPA_PLATFORM=offscreen quorvel-gallery OUT_DIR
//   quorvel-gallery --logo FILE.png   (draws the logo image asset)

#include "ui/theme.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/brand_text.h"
#include "ui/widgets/button.h"
#include "ui/widgets/country.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/logo_mark.h"
#include "ui/widgets/status_pill.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/toast.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>

#include "gallery_support.h"

using namespace qv;
using qvgallery::pumpFor;

// The aurora backdrop and the animated emoji (motion_pages.cpp).
void saveMotionPages(const QString &out);
// The connect orb (orb_pages.cpp).
void saveOrbPages(const QString &out);
// The sign-in screen in its modes (login_pages.cpp).
void saveLoginPages(const QString &out);
// The splash, onboarding and the sign-in emblem (start_pages.cpp).
void saveStartPages(const QString &out);
// The support tab (support_pages.cpp).
void saveSupportPages(const QString &out);
// The shell, the home tab and the picker (shell_pages.cpp).
void saveShellPages(const QString &out);
// The subscription and profile tabs and their dialogs (account_pages.cpp).
void saveAccountPages(const QString &out);

namespace {

// The logo: a ring in the brand text gradient with an orbit tail and a core.
QImage drawLogo(int size)
{
    // Starts fully transparent, so whatever the ring, tail and core do not cover stays see-through
    // in the PNG.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Every measure below is a fraction of the side, so the logo scales as a whole. At 512 the pen
    // is 61.44 wide and the circle is inset by 87.04; half the pen lies outside the circle, which
    // leaves 56.32 to the image edge.
    const qreal s = size;
    const QRectF all(0, 0, s, s);
    QLinearGradient g(all.topLeft(), all.bottomRight());
    g.setColorAt(0, argb(0xFF7AA2FF));
    g.setColorAt(0.55, argb(0xFFB27BFF));
    g.setColorAt(1, argb(0xFFFF7AC6));
    // The gradient is fixed to image coordinates, not to a shape, so the ring and the tail drawn
    // with this pen run through one continuous colour change.
    QPen ring(QBrush(g), s * 0.12, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ring);
    const QRectF circle = all.adjusted(s * 0.17, s * 0.17, -s * 0.17, -s * 0.17);
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Starting at
    // 60 and sweeping 300 ends at 360, which leaves the gap at the upper right, between 0 and 60
    // degrees; the round caps reach a little into it.
    p.drawArc(circle, 60 * 16, 300 * 16);
    // The tail leaves the ring at the lower right.
    p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.82, s * 0.82));
    // The gradient's radius equals that of the ellipse below and its last colour has zero alpha,
    // so the core fades out exactly at its edge.
    QRadialGradient core(all.center(), s * 0.14);
    core.setColorAt(0, argb(0xFFFFFFFF));
    core.setColorAt(0.6, argb(0xFFBFD0FF));
    core.setColorAt(1, argb(0x004F7CFF));
    // Without this the wide ring pen would also outline the core.
    p.setPen(Qt::NoPen);
    p.setBrush(core);
    p.drawEllipse(all.center(), s * 0.14, s * 0.14);
    return img;
}

// Lays the items out from the left, centred vertically. The stretch at the end takes the spare
// width, so the items are not spread over the row. They become children of the returned widget,
// which the caller has to place in a layout.
QWidget *row(std::initializer_list<QWidget *> items, int spacing = 10, bool stretch = true)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *i : items)
        l->addWidget(i, 0, Qt::AlignVCenter);
    if (stretch)
        l->addStretch(1);
    return w;
}

// Handles to widgets inside one built page, so that main can change their state between pictures.
// It owns nothing: the window owns the rest through Qt's parent chain, and the pointers are dead
// once the window is deleted.
struct Page {
    QWidget *window = nullptr;
    QVBoxLayout *column = nullptr;
    QvButton *primary = nullptr;
    QvButton *telegram = nullptr;
    QvButton *ghost = nullptr;
    QvButton *disabled = nullptr;
    QvButton *busy = nullptr;
    Glass *card = nullptr;
};

// Builds the page once, in its normal state; main gets the other states by changing the same
// widgets. The window has no parent, so the caller must delete it.
Page buildPage(int width, int height)
{
    Page pg;
    pg.window = new QWidget;
    pg.window->setAutoFillBackground(true);
    pg.window->resize(width, height);
    auto *outer = new QVBoxLayout(pg.window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With both bars off no scroll bar shows in a picture, but content taller than the window is
    // cut off. The heights given in main therefore have to be enough for the whole column.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    pg.column = new QVBoxLayout(content);
    // Outside the narrow class the column is held at 760 and centred: a width of 1100 gives
    // margins of 170. In the narrow class the margins are fixed at 20, so 390 leaves 350.
    const int side = Qv::widthClass(width) != WidthClass::narrow ? (width - 760) / 2 : 20;
    pg.column->setContentsMargins(side, 28, side, 28);
    pg.column->setSpacing(14);
    auto *col = pg.column;

    col->addWidget(row({new LogoMark(40), new BrandText(QStringLiteral("Quorvel"), headingStyle)}, 14));
    col->addWidget(new BrandText(QStringLiteral("Свободный интернет"), titleStyle));
    auto *body = new TextLabel(QStringLiteral("Один тап — и весь трафик идёт через защищённый сервер. "
                                              "Российские сайты открываются напрямую."),
                               bodyStyle.withColor(inkMuted));
    body->setWrap(true);
    col->addWidget(body);
    col->addWidget(row({new StatusPill(QStringLiteral("Подключено"), okGreen),
                        new StatusPill(QStringLiteral("Осталось 3 дня"), warnAmber)},
                       8));
    col->addWidget(row({new StatusPill(QStringLiteral("Нет подписки"), badRed)}, 8));

    pg.primary = new QvButton(QStringLiteral("Включить VPN"), ButtonKind::primary, [] {});
    pg.primary->setIcon(Icon::Power);
    pg.telegram = new QvButton(QStringLiteral("Войти через Telegram"), ButtonKind::telegram, [] {});
    pg.telegram->setIcon(Icon::Send);
    pg.ghost = new QvButton(QStringLiteral("Войти по личной ссылке"), ButtonKind::ghost, [] {});
    pg.ghost->setIcon(Icon::Link);
    // Left without a tap handler, which is what makes a button disabled; main does the same later
    // with setTap(nullptr). The empty lambdas on the other buttons are therefore needed to keep
    // them enabled.
    pg.disabled = new QvButton(QStringLiteral("Оплатить через СБП"), ButtonKind::primary);
    pg.disabled->setIcon(Icon::Bank);
    pg.busy = new QvButton(QStringLiteral("Подождите"), ButtonKind::primary, [] {});
    pg.busy->setBusy(true);
    // A label this long shows how a button copes when its text is wider than the narrow column.
    auto *longLabel = new QvButton(QStringLiteral("Это телевизор — войти по коду с экрана телефона или компьютера"),
                                   ButtonKind::ghost, [] {});
    longLabel->setIcon(Icon::Television);
    for (QWidget *b :
         {static_cast<QWidget *>(pg.primary), static_cast<QWidget *>(pg.telegram), static_cast<QWidget *>(pg.ghost),
          static_cast<QWidget *>(pg.disabled), static_cast<QWidget *>(pg.busy), static_cast<QWidget *>(longLabel)})
        col->addWidget(b);

    // Cards: a tappable row with an icon, a selected tariff card.
    auto *itemRow = new QWidget;
    auto *il = new QHBoxLayout(itemRow);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(14);
    // The icons in this row get no handler of their own, because the card around them takes the
    // tap.
    auto *iconL = new IconButton(Icon::Renew, 24, sky, nullptr);
    il->addWidget(iconL);
    auto *texts = new QWidget;
    auto *tl = new QVBoxLayout(texts);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(new TextLabel(QStringLiteral("Сменить ссылку"), strongStyle));
    auto *sub = new TextLabel(QStringLiteral("Если ссылкой поделились — старая перестанет работать"), captionStyle);
    // Keeps the caption to one line by shortening it. The stretch factor given to the texts below
    // hands them the width left between the two icons.
    sub->setElide(true);
    tl->addWidget(sub);
    il->addWidget(texts, 1);
    il->addWidget(new IconButton(Icon::ChevronRight, 22, inkDim, nullptr));
    pg.card = new Glass(itemRow, QMargins(18, 14, 14, 14));
    pg.card->setOnTap([] {});
    col->addWidget(pg.card);

    auto *tariff = new QWidget;
    auto *tfl = new QVBoxLayout(tariff);
    tfl->setContentsMargins(0, 0, 0, 0);
    tfl->setSpacing(6);
    tfl->addWidget(new TextLabel(QStringLiteral("К оплате"), captionStyle));
    // The non-breaking space keeps the currency sign on the same line as the amount.
    tfl->addWidget(new BrandText(QStringLiteral("1 490\u00A0₽"), displayStyle.withSize(40)));
    tfl->addWidget(new TextLabel(QStringLiteral("Хватит на 90 дней"), strongStyle));
    auto *sel = new Glass(tariff);
    sel->setSelected(true);
    col->addWidget(sel);

    auto *code = new TextLabel(QStringLiteral("https://quorvel.app/s/7f3a9c…"), monoStyle);
    col->addWidget(new Glass(code, QMargins(16, 12, 16, 12)));

    // Awkward input on purpose: a lower-case name of three words, a name of spaces alone, and a
    // name that begins with an emoji, paired with a negative number.
    col->addWidget(row({new Avatar(QStringLiteral("анна мария петрова"), 0), new Avatar(QStringLiteral("   "), 2),
                        new Avatar(QStringLiteral("😀 Smile"), -3)},
                       12));

    auto *icons = new QWidget;
    auto *grid = new QGridLayout(icons);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const int perRow = Qv::widthClass(width) != WidthClass::narrow ? 14 : 6;
    for (int i = 0; i < iconCount; ++i) {
        // Relies on the icon values running from 0 to iconCount - 1 without gaps. Icon 15 lands in
        // row 1, column 1 with 14 to a row, and in row 2, column 3 with 6. The colours repeat
        // every three icons.
        auto *ib = new IconButton(Icon(i), 24, i % 3 == 0 ? sky : (i % 3 == 1 ? ink : inkDim), nullptr);
        grid->addWidget(ib, i / perRow, i % perRow);
    }
    col->addWidget(icons, 0, Qt::AlignLeft);
    col->addWidget(
        row({new TextButton(QStringLiteral("Не получается? Написать в поддержку"), captionStyle.withSize(15), [] {})}));
    col->addWidget(row({new LogoMark(48), new LogoMark(96)}, 40));
    col->addStretch(1);
    return pg;
}

// Grabbing paints the widget together with its children, so overlays placed inside the window are
// in the picture too. The name comes without its extension.
void save(QWidget *w, const QString &dir, const QString &name)
{
    const QPixmap pm = w->grab();
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    pm.save(path);
    std::printf("%s\n", qPrintable(path));
}

// Delivers the event directly, before returning, and leaves the widget held down. Each call needs
// a matching release(), or the pressed look carries over into later pictures.
void press(QWidget *w)
{
    const QPointF c(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent ev(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

// Lets go at (-5, -5), just outside the widget, as if the pointer had slid off before the button
// was released.
void release(QWidget *w)
{
    const QPointF c(-5, -5);
    QMouseEvent ev(QEvent::MouseButtonRelease, c, w->mapToGlobal(c), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Handled before fonts and theme are loaded, since the logo uses neither. The exit code tells
    // whether the image could be saved.
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--logo"))
        return drawLogo(512).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(out);
    std::printf("fonts loaded: %d\n", loadFonts());
    buildTheme(app);
    // A second argument limits the run to one group of pages. A word that matches none of these
    // tests falls through to the full run, which is also the only way to get the motion and orb
    // pages.
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("login")) {
        saveLoginPages(out);
        return 0;
    }
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("support")) {
        saveSupportPages(out); // quorvel-gallery OUT_DIR support: the support tab alone
        return 0;
    }
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("shell")) {
        saveShellPages(out); // quorvel-gallery OUT_DIR shell: the shell, the home tab and the picker alone
        return 0;
    }
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("account")) {
        saveAccountPages(out); // quorvel-gallery OUT_DIR account: the account tabs alone
        return 0;
    }
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("start")) {
        saveStartPages(out); // quorvel-gallery OUT_DIR start: the start screens alone
        return 0;
    }

    for (const auto &[name, width, height] :
         {std::tuple{QStringLiteral("narrow"), 390, 1500}, std::tuple{QStringLiteral("wide"), 1100, 1400}}) {
        // One page goes through all the states below in turn, so the order matters: each step
        // starts from what the previous one left behind.
        Page pg = buildPage(width, height);
        pg.window->show();
        pumpFor(700);
        save(pg.window, out, QStringLiteral("views-%1-normal").arg(name));

        // The Tab reason makes this count as keyboard focus rather than focus from a click.
        pg.primary->setFocus(Qt::TabFocusReason);
        pumpFor(300);
        save(pg.window, out, QStringLiteral("views-%1-focused").arg(name));

        // Focus moves from the primary button to the card, so this picture shows a focused card
        // and a pressed button together.
        pg.card->setFocus(Qt::TabFocusReason);
        press(pg.telegram);
        pumpFor(300);
        save(pg.window, out, QStringLiteral("views-%1-pressed").arg(name));
        release(pg.telegram);

        // Taking the handlers away disables these three. The busy button keeps its handler and
        // only stops being busy.
        pg.primary->setTap(nullptr);
        pg.telegram->setTap(nullptr);
        pg.ghost->setTap(nullptr);
        pg.busy->setBusy(false);
        pumpFor(400);
        save(pg.window, out, QStringLiteral("views-%1-disabled").arg(name));

        // Takes the focus off the card, so that its focus look stays out of the toast picture.
        pg.window->setFocus();
        // Two toasts in a row, with no wait between them, show what happens when one arrives while
        // another is up.
        toast(pg.window, QStringLiteral("Первый тост"));
        toast(pg.window, QStringLiteral("Ссылка скопирована ✓"));
        pumpFor(400);
        save(pg.window, out, QStringLiteral("toast-%1").arg(name));

        showConfirmation(pg.window, {QStringLiteral("Отключить «Windows PC»?"),
                                     QStringLiteral("Устройство перестанет подключаться к VPN, место освободится."),
                                     QStringLiteral("Отключить"), true});
        pumpFor(400);
        save(pg.window, out, QStringLiteral("confirm-%1").arg(name));
        // The dialog is looked up by type, as no pointer to it was kept. It must be gone before
        // the sheet opens, or both would be in the next picture.
        if (auto *m = pg.window->findChild<Modal *>())
            m->dismiss();
        pumpFor(50);

        auto *sheetBody = new QWidget;
        auto *sl = new QVBoxLayout(sheetBody);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(10);
        sl->addWidget(new TextLabel(QStringLiteral("Выберите страну"), headingStyle));
        sl->addSpacing(6);
        for (const QString &c :
             {QStringLiteral("🇩🇪 Германия"), QStringLiteral("🇳🇱 Нидерланды"), QStringLiteral("🇫🇮 Финляндия")}) {
            // Separates the flag from the name, so that the flag can be drawn larger in a label of
            // its own.
            const auto [flag, country] = splitCountry(c);
            auto *r = new QWidget;
            auto *rl = new QHBoxLayout(r);
            rl->setContentsMargins(0, 0, 0, 0);
            rl->setSpacing(14);
            rl->addWidget(new TextLabel(flag, bodyStyle.withSize(26)));
            rl->addWidget(new TextLabel(country, strongStyle), 1);
            auto *g = new Glass(r, QMargins(16, 12, 16, 12));
            g->setOnTap([] {});
            // Tests the whole string, so just the first of the three rows is marked as selected.
            g->setSelected(c.contains(QStringLiteral("Германия")));
            sl->addWidget(g);
        }
        auto *sheet = new Modal(pg.window, Modal::Form::Sheet, sheetBody, argb(0xB3000000));
        sheet->setPanelGradient(argb(0xFF11163A), argb(0xFF0A0E22));
        pumpFor(500);
        save(pg.window, out, QStringLiteral("sheet-%1").arg(name));
        sheet->dismiss();
        // Gives the event loop time to finish closing the sheet before its parent window is
        // deleted.
        pumpFor(50);
        delete pg.window;
    }
    // These groups write into the same folder as the pictures above, so file names must stay
    // distinct; here they begin with views-, toast-, confirm- or sheet-, and the account pages
    // begin with account-.
    saveMotionPages(out);
    saveOrbPages(out);
    saveLoginPages(out);
    saveStartPages(out);
    saveSupportPages(out);
    saveShellPages(out);
    saveAccountPages(out);
    return 0;
}
