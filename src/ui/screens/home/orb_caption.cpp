/*
 * Turns the tunnel's status into a title, a colour and a subtitle, and paints them under the orb.
 * captionFor is a plain table with no state; OrbCaption::set takes its result, keeps the caption
 * before it for the cross-fade and starts the tween, whose steps ask for repaints. The widget's
 * height depends on the television flag and the text scale, not on the words, so a new caption
 * does not move what stands below.
 */
#include "ui/screens/home/orb_caption.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

namespace {
// sizeHint and paintEvent both count on this gap.
constexpr int kGap = 6;
}

// stalled matters only while on, and reconnecting only while connecting. The error text becomes
// the subtitle as it is.
CaptionText captionFor(VpnStatus status, const QString &error, bool stalled, const QString &connectingText,
                       const QString &idleText, bool reconnecting, const std::optional<QString> &reconnectText)
{
    switch (status) {
    case VpnStatus::off:
        return {QStringLiteral("Не подключено"), inkMuted, idleText};
    case VpnStatus::connecting:
        if (reconnecting)
            return {QStringLiteral("Переподключаемся…"), sky,
                    reconnectText.value_or(QStringLiteral("Применяем новые настройки"))};
        return {QStringLiteral("Подключаемся…"), sky, connectingText};
    case VpnStatus::on:
        if (stalled)
            return {QStringLiteral("Нет связи с сервером"), warnAmber,
                    QStringLiteral("Попробуйте другую страну или «Автовыбор»")};
        return {QStringLiteral("Защищено"), okGreen, QStringLiteral("Можно пользоваться интернетом")};
    case VpnStatus::error:
        return {QStringLiteral("Не подключилось"), badRed, error};
    }
    return {};
}

OrbCaption::OrbCaption(QWidget *parent)
    : QWidget(parent)
    , _fade(std::chrono::milliseconds(250))
{
    setObjectName(QStringLiteral("orbCaption"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A finished fade: paintEvent uses the value as the title's opacity, so the first title shows
    // in full.
    _fade.jumpTo(1.0);
    connect(&_fade, &Tween::valueChanged, this, [this] { update(); });
}

TextStyle OrbCaption::_titleStyle(const QColor &color) const
{
    return headingStyle.withSize((_television ? 30 : headingStyle.size) * _scale).withColor(color);
}

TextStyle OrbCaption::_subtitleStyle() const
{
    return captionStyle.withSize((_television ? 17 : captionStyle.size) * _scale);
}

// An unchanged caption returns early and leaves a running fade alone. The first caption is stored
// without a fade, as there is no earlier title to fade from.
void OrbCaption::set(const CaptionText &caption, bool television, qreal textScale)
{
    const bool textChanged = caption.title != _caption.title;
    const bool sizeChanged = television != _television || textScale != _scale;
    if (!textChanged && !sizeChanged && caption.color == _caption.color && caption.subtitle == _caption.subtitle)
        return;
    if (textChanged && !_first) {
        _old = _caption;
        _fade.run(0.0, 1.0);
    }
    _first = false;
    _caption = caption;
    _television = television;
    _scale = textScale;
    _subtitle.setText(caption.subtitle);
    _subtitle.setStyle(_subtitleStyle());
    setAccessibleName(caption.title);
    setAccessibleDescription(caption.subtitle);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    // sizeHint does not depend on the words, so a new text alone needs no new layout.
    if (sizeChanged)
        updateGeometry();
    update();
}

// A title 36.4 high gives 37 + 6 + 40 = 83 in a normal window. Rounding up leaves room for the
// unrounded height that paintEvent uses.
QSize OrbCaption::sizeHint() const
{
    const TextStyle title = _titleStyle(ink);
    const qreal titleH = std::max(title.lineHeight(), QFontMetricsF(title.font()).height());
    return {360, int(std::ceil(titleH)) + kGap + subtitleBoxHeight()};
}

QSize OrbCaption::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void OrbCaption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TextStyle title = _titleStyle(_caption.color);
    const qreal titleH = std::max(title.lineHeight(), QFontMetricsF(title.font()).height());
    const QRectF titleBox(0, 0, width(), titleH);
    // At 0.25 the old title is drawn at 0.75 and the new one at 0.25. The subtitle does not take
    // part and changes at once.
    const qreal v = _fade.value();
    if (v < 1 && !_old.title.isEmpty()) {
        p.setOpacity(1 - v);
        drawStyledText(p, titleBox, _old.title, _titleStyle(_old.color), Qt::AlignCenter | Qt::TextSingleLine);
    }
    p.setOpacity(v);
    drawStyledText(p, titleBox, _caption.title, title, Qt::AlignCenter | Qt::TextSingleLine);
    p.setOpacity(1);

    const QRectF box(8, titleH + kGap, std::max(0, width() - 16), subtitleBoxHeight());
    // A subtitle too long for its box is cut off here instead of running over what is below.
    p.setClipRect(box);
    p.setPen(_subtitleStyle().color);
    _subtitle.paint(p, box, Qt::AlignHCenter);
}

} // namespace qv
