/*
 * Draws a round avatar: a vertical two-colour gradient with up to two initials on it. The name
 * gives the initials and the seed picks the gradient, and both are worked out again at each paint,
 * so the setters just store the new value and ask for a repaint.
 */
#include "ui/widgets/avatar.h"

#include "ui/theme.h"
#include "ui/widgets/text_layout.h"

#include <QPainter>
#include <QRegularExpression>

namespace qv {

QString avatarInitials(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Splitting on runs of whitespace and skipping empty parts leaves no words for an empty or
    // blank name, which then ends as "?".
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    QString out;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        out += words[i].left(firstGraphemeLength(words[i])).toUpper();
    return out.isEmpty() ? QStringLiteral("?") : out;
}

std::pair<QColor, QColor> avatarColors(qint64 colorSeed)
{
    static const std::pair<QColor, QColor> pairs[7] = {
        {argb(0xFFFF885E), argb(0xFFFF516A)}, {argb(0xFFFFCD6A), argb(0xFFFFA85C)},
        {argb(0xFFE0A2F3), argb(0xFFD669ED)}, {argb(0xFFA0DE7E), argb(0xFF54CB68)},
        {argb(0xFF53EDD6), argb(0xFF28C9B7)}, {argb(0xFF72D5FD), argb(0xFF2A9EF1)},
        {argb(0xFFFFA8A8), argb(0xFFFF719A)},
    };
    // The absolute value as an unsigned number, so the smallest seed has one too.
    const quint64 magnitude = colorSeed < 0 ? quint64(0) - quint64(colorSeed) : quint64(colorSeed);
    // The same seed gets the same pair each time: 9 gives 9 % 7 = 2, and -9 gives 2 as well.
    return pairs[magnitude % 7];
}

Avatar::Avatar(const QString &name, qint64 colorSeed, int size, QWidget *parent)
    : QWidget(parent)
    , _name(name)
    , _seed(colorSeed)
    , _size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(name);
}

void Avatar::setName(const QString &name)
{
    _name = name;
    setAccessibleName(name);
    update();
}

void Avatar::setColorSeed(qint64 seed)
{
    _seed = seed;
    update();
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest centred circle that fits; at 88 × 88 the initials get a size of 0.38 × 88 =
    // 33.44.
    const qreal d = std::min(width(), height());
    const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
    const auto [top, bottom] = avatarColors(_seed);
    QLinearGradient g(circle.topLeft(), circle.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(circle);
    drawStyledText(p, circle, initials(), strongStyle.withSize(0.38 * d).withColor(white),
                   Qt::AlignCenter | Qt::TextSingleLine);
}

} // namespace qv
