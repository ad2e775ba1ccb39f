/*
 * Grades a ping into a band of colour, word and lit bars, and draws it as the word followed by
 * three bars. The widget works out its band once, in the constructor, and hands it to the static
 * measure and paint, which need no widget. Those two must keep using the same font and gaps, or
 * the drawing would not fit the measured room.
 */
#include "ui/screens/servers/ping_bars.h"

#include "ui/theme.h"
#include "ui/widgets/text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kBarWidth = 4;
constexpr qreal kBarGap = 2;
constexpr qreal kHeights[3] = {10, 14, 18};
constexpr qreal kWordGap = 8;

TextStyle wordStyle(const PingBand &band, qreal scale)
{
    return captionStyle.withSize(12 * scale).withColor(band.color);
}

} // namespace

PingBand pingBand(qint64 ping)
{
    if (ping < 70)
        return {3, okGreen, QStringLiteral("Быстро")};
    if (ping < 130)
        return {2, warnAmber, QStringLiteral("Средне")};
    return {1, badRed, QStringLiteral("Медленно")};
}

PingBars::PingBars(qint64 ping, qreal textScale, QWidget *parent)
    : QWidget(parent)
    , _ping(ping)
    , _textScale(textScale)
    , _band(pingBand(ping))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(_band.word);
}

QSizeF PingBars::measure(const PingBand &band, qreal textScale)
{
    const QFontMetricsF fm(wordStyle(band, textScale).font());
    // Each bar brings its own gap before it, so the width is the word plus 8 + 3 * (2 + 4) = 26.
    return {fm.horizontalAdvance(band.word) + kWordGap + 3 * (kBarGap + kBarWidth), std::max(kHeights[2], fm.height())};
}

void PingBars::paint(QPainter &p, const QRectF &box, const PingBand &band, qreal textScale)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const TextStyle style = wordStyle(band, textScale);
    const qreal wordWidth = QFontMetricsF(style.font()).horizontalAdvance(band.word);
    drawStyledText(p, QRectF(box.left(), box.top(), wordWidth + 1, box.height()), band.word, style,
                   Qt::AlignLeft | Qt::AlignVCenter);
    qreal x = box.left() + wordWidth + kWordGap;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // The gap comes before the bar: left edges fall 10, 16 and 22 after the word, and the last
        // bar ends at 26, as measured.
        x += kBarGap;
        const qreal h = kHeights[i];
        p.setBrush(i < band.lit ? band.color : hairline);
        p.drawRoundedRect(QRectF(x, box.center().y() - h / 2, kBarWidth, h), 2, 2);
        x += kBarWidth;
    }
    p.restore();
}

QSize PingBars::sizeHint() const
{
    const QSizeF s = measure(_band, _textScale);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void PingBars::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), _band, _textScale);
}

} // namespace qv
