/*
 * Paints a scroll bar as a bare rounded thumb and puts a pair of them on a scroll area; range,
 * value and dragging stay with QScrollBar.
 */
#include "ui/widgets/thin_scroll_bar.h"

#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace qv {

ThinScrollBar::ThinScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    setFocusPolicy(Qt::NoFocus);
    // paintEvent() fills only the thumb, so what lies behind has to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

QSize ThinScrollBar::sizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(kThickness, 64) : QSize(64, kThickness);
}

void ThinScrollBar::paintEvent(QPaintEvent *)
{
    if (maximum() <= minimum())
        return;
    // The thumb's length follows the visible share of the content.
    const bool vertical = orientation() == Qt::Vertical;
    const qreal length = vertical ? height() : width();
    const qreal total = maximum() - minimum() + pageStep();
    // With length 200, range 0 to 300 and page 100 the thumb is 200 * 100 / 400 = 50, and at value
    // 150 it starts at 150 * 150 / 300 = 75.
    const qreal thumb = std::max<qreal>(24, length * pageStep() / total);
    const qreal at = (length - thumb) * (value() - minimum()) / qreal(maximum() - minimum());
    const qreal thin = 4;
    const QRectF box = vertical ? QRectF((width() - thin) / 2, at + 2, thin, thumb - 4)
                                : QRectF(at + 2, (height() - thin) / 2, thumb - 4, thin);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isSliderDown() ? inkDim : hairline);
    p.drawRoundedRect(box, thin / 2, thin / 2);
}

void useThinScrollBars(QAbstractScrollArea *area)
{
    // The area owns the new bars and deletes the ones it had, so earlier pointers to those dangle.
    area->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical));
    area->setHorizontalScrollBar(new ThinScrollBar(Qt::Horizontal));
    area->setFocusPolicy(Qt::NoFocus);
}

} // namespace qv
