/*
 * Shows the selected country as a pill that is tapped to change it. set() turns the raw name into
 * a symbol and a text, stores them with the scale and the television flag, and asks for a new
 * layout and repaint. sizeHint() and paintContent() then measure the same stored values with the
 * same fonts and gaps, so a change to spacing or fonts in one has to be made in the other.
 */
#include "ui/screens/servers/country_chip.h"

#include "ui/screens/servers/flag.h"
#include "ui/theme.h"
#include "ui/widgets/country.h"
#include "ui/widgets/text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kSide = 20;
constexpr qreal kSymbolGap = 10;
const QString kSeparator = QStringLiteral("  ·  ");
const QString kChange = QStringLiteral("сменить");

} // namespace

CountryChip::CountryChip(bool automatic, const QString &name, Callback onTap, bool television, QWidget *parent)
    : Pressable(parent)
{
    // The final set() cannot return early here: the members start as automatic with an empty
    // symbol, so either the flag or the symbol differs.
    setObjectName(QStringLiteral("countryChip"));
    setPressedScale(0.97);
    setRadius(999);
    setCircle(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnTap(std::move(onTap));
    set(automatic, name, television);
}

QString CountryChip::accessibleLabel(bool automatic, const QString &country)
{
    if (automatic)
        return QStringLiteral("Страна: автовыбор. Нажмите, чтобы сменить");
    return QStringLiteral("Страна: ") + country + QStringLiteral(". Нажмите, чтобы сменить");
}

// With automatic on, the name has no effect on what is shown. Leaving out textScale puts the scale
// back to 1.0, so a caller using another scale must pass it each time.
void CountryChip::set(bool automatic, const QString &name, bool television, qreal textScale)
{
    const auto [symbol, country] = splitCountry(name);
    const QString shownSymbol = automatic ? QStringLiteral("🌍") : symbol;
    const QString shownCountry = automatic ? QStringLiteral("Автовыбор") : country;
    // Compares what would be shown, not the raw name, so a call that changes nothing visible costs
    // no layout or repaint.
    if (automatic == _auto && shownSymbol == _symbol && shownCountry == _country && television == _television &&
        textScale == _scale)
        return;
    _auto = automatic;
    _symbol = shownSymbol;
    _country = shownCountry;
    _television = television;
    _scale = textScale;
    setLabel(accessibleLabel(automatic, shownCountry));
    updateGeometry();
    refresh();
}

qreal CountryChip::_symbolSize() const
{
    return (_television ? 26 : 22) * _scale;
}

// Has to use the fonts of paintContent(), including weight 600 for the last word, or the texts
// would not fit the hinted width.
qreal CountryChip::textWidth() const
{
    const TextStyle name = strongStyle.scaled(_scale);
    const TextStyle small = captionStyle.scaled(_scale);
    return QFontMetricsF(name.font()).horizontalAdvance(_country) +
           QFontMetricsF(small.font()).horizontalAdvance(kSeparator) +
           QFontMetricsF(small.withWeight(600).font()).horizontalAdvance(kChange);
}

QSize CountryChip::sizeHint() const
{
    const TextStyle name = strongStyle.scaled(_scale);
    const QSizeF symbol = countrySymbolSize(_symbol, _symbolSize());
    // For a 24-wide flag the fixed part is 20 + 24 + 10 + 20 = 74, and the texts come on top.
    const qreal w = kSide + symbol.width() + kSymbolGap + textWidth() + kSide;
    const qreal vertical = _television ? 14 : 11;
    const qreal h = std::max({symbol.height(), name.lineHeight(), QFontMetricsF(name.font()).height()});
    // Rounded up so that a fraction of a pixel is never taken from the content.
    return {int(std::ceil(w)), int(std::ceil(h + 2 * vertical))};
}

void CountryChip::paintContent(QPainter &p, const QRectF &box)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset keeps the 1-wide outline inside the box, and a radius of half the
    // height makes the ends round.
    const QRectF pill = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = pill.height() / 2;
    p.setPen(QPen(glassLine, 1));
    p.setBrush(glassFill);
    p.drawRoundedRect(pill, r, r);

    const TextStyle name = strongStyle.scaled(_scale);
    const TextStyle small = captionStyle.scaled(_scale);
    const TextStyle change = small.withColor(sky).withWeight(600);
    qreal x = box.left() + kSide;
    const QSizeF symbol = countrySymbolSize(_symbol, _symbolSize());
    paintCountrySymbol(p, QRectF(x, box.top(), symbol.width(), box.height()), _symbol, _symbolSize());
    x += symbol.width() + kSymbolGap;
    const qreal nameW = QFontMetricsF(name.font()).horizontalAdvance(_country);
    // The rectangle gets one spare unit over the measured width, while x moves on by the measured
    // width alone, so the slack adds no gap.
    drawStyledText(p, QRectF(x, box.top(), nameW + 1, box.height()), _country, name, Qt::AlignLeft | Qt::AlignVCenter);
    x += nameW;
    const qreal sepW = QFontMetricsF(small.font()).horizontalAdvance(kSeparator);
    drawStyledText(p, QRectF(x, box.top(), sepW + 1, box.height()), kSeparator, small,
                   Qt::AlignLeft | Qt::AlignVCenter);
    x += sepW;
    drawStyledText(p, QRectF(x, box.top(), box.right() - x, box.height()), kChange, change,
                   Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace qv
