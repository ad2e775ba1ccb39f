// The aurora backdrop in each of its states and the nine animated emoji, for
// the gallery.

#include "ui/theme.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/text_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>

#include "gallery_support.h"

using namespace qv;
using qvgallery::pumpFor;
using qvgallery::saveImage;

namespace {

// The order gives the columns of the live page and the rows of the frame sheet. The sheet's height
// and its row loop spell the count out as 9, so a name added or removed here needs both changed
// too.
const char *const kEmojiNames[] = {"laptop", "sync", "hourglass", "globe", "down", "lock", "bolt", "shield", "phone"};

} // namespace

// Writes eleven images: five backdrop states, the tall one, the switching strip, three live shots
// of the emoji and the frame sheet. The widgets are built straight from values, so no AppState is
// needed.
void saveMotionPages(const QString &out)
{
    struct State {
        const char *name;
        qreal energy;
        // Empty for the splash alone. "off" has the same zero energy, so those two pictures differ
        // just by the tint.
        std::optional<QColor> tint;
    };
    const State states[] = {{"splash", 0, std::nullopt},
                            {"off", 0, brand},
                            {"connecting", 0.5, brand},
                            {"on", 1, auroraOnTint},
                            {"failed", 0, badRed}};
    for (const State &s : states) {
        auto *card = new TextLabel(QStringLiteral("Свободный интернет"), titleStyle);
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(80, 80, 80, 80);
        // The layout makes content the parent of card, and content is then handed to the backdrop,
        // so neither is deleted here.
        l->addWidget(card, 0, Qt::AlignCenter);
        AuroraBackground aurora(s.energy, s.tint, content);
        aurora.resize(1280, 800);
        aurora.show();
        pumpFor(400);
        saveImage(aurora.grab().toImage(), out, QStringLiteral("aurora-%1").arg(QLatin1String(s.name)));
    }
    {
        AuroraBackground tall(1, auroraOnTint);
        tall.resize(420, 860);
        tall.show();
        pumpFor(200);
        saveImage(tall.grab().toImage(), out, QStringLiteral("aurora-tall-on"));
    }
    {
        // The switch on: energy 0 → 1 and brand → teal over 900 ms.
        AuroraBackground aurora(0, brand);
        aurora.resize(640, 400);
        aurora.show();
        pumpFor(100);
        // Both changes are made after the backdrop has been shown for 100 ms, so they start from a
        // picture already on screen and run side by side.
        aurora.setEnergy(1);
        aurora.setTint(auroraOnTint);
        // The four frames land at x = 0, 640, 1280 and 1920 and cover all 2560 pixels, so the
        // strip is not filled first.
        QImage strip(640 * 4, 400, QImage::Format_RGB32);
        QPainter p(&strip);
        // The grab comes before the wait, so the frames fall at about 0, 300, 600 and 900 ms: the
        // first shows the start of the change and the last its end.
        for (int i = 0; i < 4; ++i) {
            p.drawImage(640 * i, 0, aurora.grab().toImage());
            pumpFor(300);
        }
        // The painter has to let go of the image before it is saved, and its own scope ends only
        // after the save.
        p.end();
        saveImage(strip, out, QStringLiteral("aurora-switching-on"));
    }

    // The nine emoji live, at the sizes the screens use.
    QWidget page;
    page.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&page);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(16);
    int column = 0;
    for (const char *name : kEmojiNames) {
        int row = 0;
        // One column per emoji, largest at the top. After the four sizes row stands at 4, which
        // puts the caption right under them.
        for (qreal size : {96.0, 72.0, 52.0, 30.0})
            grid->addWidget(new QvEmoji(QString::fromLatin1(name), size, &page), row++, column, Qt::AlignCenter);
        grid->addWidget(new TextLabel(QString::fromLatin1(name), captionStyle), row, column, Qt::AlignCenter);
        ++column;
    }
    page.show();
    for (int shot = 0; shot < 3; ++shot) {
        // The shots fall about 300, 750 and 1200 ms after the page is shown, so each catches the
        // loops at another moment.
        pumpFor(shot == 0 ? 300 : 450);
        saveImage(page.grab().toImage(), out, QStringLiteral("emoji-live-%1").arg(shot));
    }

    // Frames of every loop at 96 px: one row per emoji, eight moments each.
    auto &compositions = EmojiCompositions::instance();
    // Keeps the loads alive, in the order of kEmojiNames, until their results are read below.
    std::vector<std::shared_ptr<EmojiLoad>> loads;
    for (const char *name : kEmojiNames)
        loads.push_back(compositions.load(QString::fromLatin1(name)));
    pumpFor(100);
    constexpr int edge = 96, pad = 8, frames = 8;
    // Each cell takes 96 + 8 pixels after a first gap of 8, so the sheet is 8 + 8 × 104 = 840 wide
    // and 8 + 9 × 104 = 944 high.
    QImage sheet(pad + frames * (edge + pad), pad + 9 * (edge + pad), QImage::Format_RGB32);
    sheet.fill(bg);
    QPainter p(&sheet);
    for (int r = 0; r < 9; ++r) {
        // Without a result after the 100 ms wait, the row stays blank. The rows below keep their
        // places, as these depend on r alone.
        const auto c = loads[size_t(r)]->result();
        if (!c)
            continue;
        // The moments are 0, 0.125 and so on up to 0.875. 1.0 is left out because in a loop it
        // would repeat the first frame.
        for (int f = 0; f < frames; ++f)
            p.drawImage(pad + f * (edge + pad), pad + r * (edge + pad), c->image(double(f) / frames, edge));
    }
    p.end();
    saveImage(sheet, out, QStringLiteral("emoji-frames"));
}
