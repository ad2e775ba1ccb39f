// The connect orb in each tunnel state at the home tab's sizes, a few moments
// of its motion, and the orb placed on the backdrop at window sizes, for the
// gallery.

#include "ui/theme.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/connect_orb.h"
#include "ui/widgets/text_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>

#include "gallery_support.h"

using namespace qv;
using qvgallery::pumpFor;
using qvgallery::saveImage;

namespace {

// The name is read as Latin-1 and goes into file names, so keep it plain ASCII. The title and
// subtitle are read as UTF-8 and may hold any text.
struct StatusName {
    VpnStatus status;
    const char *name;
    const char *title;
    const char *subtitle;
};

// The order here is the order of the orbs from left to right in the state row.
const StatusName kStatuses[] = {
    {VpnStatus::off, "off", "Не подключено", "Нажмите, чтобы включить VPN"},
    {VpnStatus::connecting, "connecting", "Подключаемся…", "Секунду, выбираем лучший сервер"},
    {VpnStatus::on, "on", "Защищено", "Можно пользоваться интернетом"},
    {VpnStatus::error, "error", "Не подключилось", "Сервер не ответил вовремя. Попробуйте ещё раз"}};

// The switch has no default, so a compiler can warn when a status is added without a colour. The
// return after it covers a value outside the four cases.
QColor titleColour(VpnStatus status)
{
    switch (status) {
    case VpnStatus::off:
        return inkMuted;
    case VpnStatus::connecting:
        return sky;
    case VpnStatus::on:
        return okGreen;
    case VpnStatus::error:
        return badRed;
    }
    return ink;
}

// A row of orbs, one per state, as widgets on the page background.
void saveStateRow(const QString &out, qreal size)
{
    // Margins and gaps are shares of the orb's size, so both rows keep the same proportions: at
    // 210 the side margins are 105 and the gap between cells is 115, at 440 they are 220 and 242.
    QWidget page;
    page.setAutoFillBackground(true);
    auto *row = new QHBoxLayout(&page);
    row->setContentsMargins(int(size * 0.5), int(size * 0.5), int(size * 0.5), int(size * 0.3));
    row->setSpacing(int(size * 0.55));
    for (const StatusName &s : kStatuses) {
        auto *cell = new QWidget;
        auto *col = new QVBoxLayout(cell);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(int(size * 0.35));
        col->addWidget(new ConnectOrb(
                           s.status, [] {}, size),
                       0, Qt::AlignCenter);
        col->addWidget(new TextLabel(QLatin1String(s.name), monoStyle), 0, Qt::AlignCenter);
        row->addWidget(cell);
    }
    // The page takes the size its layout asks for, so a longer label or another state widens the
    // image by itself.
    page.adjustSize();
    page.show();
    pumpFor(300);
    saveImage(page.grab().toImage(), out, QStringLiteral("orb-states-%1").arg(int(size)));
}

// Frames drawn straight from the painter: a strip of moments of one motion.
QImage strip(qreal size, int count, const std::function<OrbFrame(int)> &frameAt)
{
    // A cell is a little over twice the orb, which leaves room around it for what is painted
    // outside its edge. At 210 a cell is 441 pixels square, and a strip of six is 2646 × 441.
    const int cell = int(size * 2.1);
    QImage img(cell * count, cell, QImage::Format_ARGB32_Premultiplied);
    img.fill(bg);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // One layer paints all the frames. What changes between them comes from frameAt, not from a
    // clock, so no event loop has to run here.
    OrbLayer layer;
    for (int i = 0; i < count; ++i) {
        // The middle of cell i: with 441-pixel cells, i = 2 gives (1102.5, 220.5).
        const QPointF c(cell * (i + 0.5), cell * 0.5);
        layer.paint(p, c, frameAt(i), 1.0);
    }
    return img;
}

// The orb on the backdrop with its caption, as the home tab arranges it.
void saveScreen(const QString &out, int width, int height, const StatusName &s)
{
    const bool television = Qv::widthClass(width) == WidthClass::television;
    // Television width wins over height. Otherwise the height decides, and the limit is inclusive:
    // a window 700 high gets the 210 orb, one 699 high gets 170.
    const qreal size = television ? 440 : (height >= 700 ? 210 : 170);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(20, 28, 20, 28);
    col->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the orb and
    // its caption centred together.
    col->addStretch(1);
    const VpnStatus status = s.status;
    auto *orb = new ConnectOrb(
        status, [] {}, size);
    col->addWidget(orb, 0, Qt::AlignCenter);
    auto *caption = new TextLabel(QString::fromUtf8(s.title),
                                  headingStyle.withColor(titleColour(status)).withSize(television ? 30 : 22));
    col->addWidget(caption, 0, Qt::AlignCenter);
    col->addSpacing(6);
    col->addWidget(new TextLabel(QString::fromUtf8(s.subtitle), captionStyle.withSize(television ? 17 : 13)), 0,
                   Qt::AlignCenter);
    col->addStretch(1);
    // Energy and tint pair up as in the backdrop's own gallery pages: off is 0 with brand,
    // connecting 0.5 with brand, on 1 with auroraOnTint, error 0 with badRed. Change them in both
    // places.
    const qreal energy = status == VpnStatus::on ? 1.0 : (status == VpnStatus::connecting ? 0.5 : 0.0);
    std::optional<QColor> tint = brand;
    if (status == VpnStatus::on)
        tint = auroraOnTint;
    else if (status == VpnStatus::error)
        tint = badRed;
    AuroraBackground aurora(energy, tint, content);
    // Set on the backdrop and its content before anything is shown. The name is a plain string, so
    // a misspelt one still compiles and is just stored as another property.
    aurora.setProperty("qvDecorRoot", true);
    content->setProperty("qvDecorRoot", true);
    aurora.resize(width, height);
    aurora.show();
    pumpFor(350);
    saveImage(aurora.grab().toImage(), out,
              QStringLiteral("orb-screen-%1-%2x%3").arg(QLatin1String(s.name)).arg(width).arg(height));
}

} // namespace

// Writes 24 images: two state rows, eight single orbs, two strips of motion and twelve screens.
// The rows and screens are live widgets and need the event loop, while the singles and strips are
// painted directly.
void saveOrbPages(const QString &out)
{
    saveStateRow(out, 210);
    saveStateRow(out, 440);

    // Each state at both sizes on its own.
    for (const StatusName &s : kStatuses) {
        for (qreal size : {210.0, 440.0}) {
            const QImage img = strip(size, 1, [&](int) {
                // Half the size goes in as the last value, in step with the cell that strip()
                // works out from the same size. The strips below pass 105 for 210 by hand, so
                // change those two together.
                return OrbFrame{0.1, s.status, OrbLayer::accentOf(s.status), 0, size / 2};
            });
            saveImage(img, out, QStringLiteral("orb-%1-%2").arg(QLatin1String(s.name)).arg(int(size)));
        }
    }

    // Connecting: six moments of one 2-second turn of the arc.
    saveImage(strip(210, 6,
                    [](int i) {
                        // The first value goes from 0 to 5/18 in steps of 1/18. The next step,
                        // 6/18, would complete the turn and repeat the first picture. The divisor
                        // is 18.0 because whole-number division would give 0 for every frame.
                        return OrbFrame{i / 18.0, VpnStatus::connecting, brand, 0, 105};
                    }),
              out, QStringLiteral("orb-connecting-turn"));
    // The flash ring when the tunnel comes up.
    saveImage(strip(210, 6,
                    [](int i) {
                        // The first value stays at 0.2, so just the flash moves, through 0.05,
                        // 0.22, 0.39, 0.56, 0.73 and 0.90. The other frames pass 0 in its place.
                        return OrbFrame{0.2, VpnStatus::on, okGreen, 0.05 + i * 0.17, 105};
                    }),
              out, QStringLiteral("orb-burst"));

    // By the size rule in saveScreen, the first two windows are tall enough for the 210 orb unless
    // they count as television.
    for (const StatusName &s : kStatuses) {
        saveScreen(out, 600, 900, s);
        saveScreen(out, 1280, 800, s);
        saveScreen(out, 1920, 1080, s);
    }
}
