#pragma once

// Draws a host's child widgets as one picture.

#include "ui/theme.h"
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <vector>

class QPainter;
class QWidget;

namespace qv {

// Draws the child widgets of a host as one picture through the host's (or a
// Decor's) painter. While active, the children do not paint themselves; the
// host calls paint() in its painting instead.
class ChildCompositor : public QObject {
    Q_OBJECT
public:
    explicit ChildCompositor(QWidget *host);

    void setActive(bool active);
    bool active() const { return _active; }
    bool hasVisibleChildren() const;

    // Paints the children at their places in host coordinates, with the
    // painter's transform and opacity: only `part` of the host (in its
    // coordinates) when given, all of it otherwise. A host taller than the
    // window (a long message in a list) passes the part that shows, so the
    // picture of each frame is no bigger than what is seen.
    void paint(QPainter &painter, const QRect &part = QRect());

    // The children at their places in a picture of the host's size with
    // `ratio` pixels a logical pixel (premultiplied ARGB), kept and reused
    // until the next call or the end of the run.
    const QImage &render(qreal ratio);
    // The same for `part` of the host only: the picture's top-left is the
    // part's.
    const QImage &render(qreal ratio, const QRect &part);

    // A child of the host that paints the composed picture over the other
    // children (so their own backgrounds cannot cover it): it is neither
    // silenced nor drawn.
    void setOverlay(QWidget *overlay) { _overlay = overlay; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watch(QWidget *widget);
    void _unwatchAll();

    QWidget *_host;
    bool _active = false;
    bool _rendering = false;
    std::vector<QPointer<QWidget>> _watched;
    QImage _picture; // reused from frame to frame while active
    QPointer<QWidget> _overlay;
};

} // namespace qv
