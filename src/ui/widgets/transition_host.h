#pragma once

// The one cross-fade of the app: a host that shows one child at a time and
// fades a new child in over a picture of the old one.

#include "ui/theme.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/tween.h"

#include <QColor>
#include <QEasingCurve>
#include <QImage>
#include <QPointer>
#include <chrono>

namespace qv {

// Holds one child, laid out to fill it. setChild() with animation takes a
// picture of the old child (the glows of its controls included), replaces
// it at once, and cross-fades: the picture fades out while the new child
// fades in, each scaled and moved as the look says. The new child is live
// (its own changes show) but is drawn through the host while the change
// runs; the decor of its controls fades and moves with it (FadingHost).
// Without a shown host, or with reduced motion, the change is immediate.
// Over an opaque backdrop (a screen switch) each child holds the decor of its
// own controls ("qvDecorRoot"), so it comes and goes as one picture.
class TransitionHost : public FadingHost {
    Q_OBJECT
public:
    struct Look {
        std::chrono::milliseconds duration{600};
        QEasingCurve curve;
        // The incoming child grows from this scale to 1; the outgoing one
        // shrinks from 1 to it.
        qreal scaleFrom = 1.0;
        // The incoming child rises into place from this fraction of the
        // host's height below.
        qreal riseFrom = 0.0;
        // Painted under both children while the change runs (transparent:
        // nothing, the host's parent shows through).
        QColor backdrop = Qt::transparent;
    };

    explicit TransitionHost(QWidget *parent = nullptr);
    explicit TransitionHost(const Look &look, QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return _look; }

    // Shows `child` in place of the current one, which is hidden at once and
    // deleted later (it may be running the handler that asked for the swap).
    void setChild(QWidget *child, bool animate = true);
    QWidget *child() const { return _child; }

    bool changing() const { return _compositor.active(); }
    // Progress of the change in progress (curve applied), 1 when still.
    qreal progress() const { return changing() ? _tween.value() : 1.0; }
    // Holds the change in progress at `progress` (0..1 of its time) until
    // resume(): for pictures of a change half-way (tests, the gallery).
    void hold(qreal progress) { _tween.hold(progress); }
    void resume() { _tween.resume(); }

    qreal contentOpacity() const override { return progress(); }
    qreal contentOffset() const override { return (1.0 - progress()) * _look.riseFrom * height(); }

signals:
    // The change in progress ended (the new child now paints itself).
    void settled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _paintChange(QPainter &painter);
    QImage _snapshot() const;
    void _settle();

    Look _look;
    QPointer<QWidget> _child;
    QImage _old;   // the old child, while the change runs
    QImage _frame; // the change composed, while it runs
    Tween _tween;
    ChildCompositor _compositor;
    QWidget *_cover; // paints the change over the children
};

} // namespace qv
