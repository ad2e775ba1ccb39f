/*
 * Paints a square tile with a glow, a hairline border and a clipped logo, through a Decor attached
 * on show or, when that finds no ancestor to paint in, from the widget's own paintEvent.
 */
#include "ui/widgets/logo_mark.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace qv {

LogoMark::LogoMark(int size, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _decor(new Decor(this, [this](QPainter &p) { _paint(p); }))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const Shadow glow{withOpacity(brand, 0.45), 0.5 * size, -0.1 * size, QPointF()};
    // Uses the same shadow numbers as _paint; change both together, or the glow may be cut off.
    _decor->setReach(glow.extent());
}

LogoMark::~LogoMark()
{
    // The decor's callback captures this, so the decor must not outlive the widget.
    delete _decor;
}

QPixmap LogoMark::logoImage()
{
    QPixmap pm;
    const QString key = QStringLiteral("qv-logo-mark");
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm.load(assetsDir() + QStringLiteral("/logo-mark.png"));
    // A failed load is not cached, so the next call tries the file again.
    if (!pm.isNull())
        QPixmapCache::insert(key, pm);
    return pm;
}

void LogoMark::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_decor)
        _decor->attach();
}

void LogoMark::paintEvent(QPaintEvent *)
{
    if (_decor && _decor->isAttached())
        return;
    QPainter p(this);
    _paint(p);
}

void LogoMark::_paint(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal s = _size;
    const QRectF tile((width() - s) / 2, (height() - s) / 2, s, s);
    const qreal r = 0.28 * s;
    paintShadow(p, tile, r, Shadow{withOpacity(brand, 0.45), 0.5 * s, -0.1 * s, QPointF()});
    p.setPen(QPen(hairline, 1));
    p.setBrush(logoTileGradient(tile));
    // The half-pixel inset keeps the 1-pixel border inside the tile: size 100 gives a 99-pixel
    // path with radius 27.5.
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);

    const QRectF inner = tile.adjusted(0.14 * s, 0.14 * s, -0.14 * s, -0.14 * s);
    const QPixmap logo = logoImage();
    if (logo.isNull())
        return;
    QPainterPath clip;
    clip.addRoundedRect(inner, 0.16 * s, 0.16 * s);
    p.save();
    p.setClipPath(clip);
    p.drawPixmap(inner, logo, QRectF(logo.rect()));
    p.restore();
}

} // namespace qv
