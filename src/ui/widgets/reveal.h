#pragma once

// The entrance of screen content.

#include "ui/theme.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/tween.h"

#include <QEasingCurve>
#include <QPointer>

namespace qv {

// The entrance of screen content: the child fades in while rising 14 pixels
// into place, once per appearance, after `delay` milliseconds. With
// Qv::calm() the child shows at once.
class Reveal : public FadingHost {
    Q_OBJECT
public:
    explicit Reveal(QWidget *child = nullptr, int delayMs = 0, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return _child; }
    void setDelay(int delayMs) { _delayMs = delayMs; }
    int delay() const { return _delayMs; }

    // Entrance progress 0..1 (curve applied): the child's opacity.
    qreal value() const { return _tween.value(); }
    // How far the child is moved down at this moment, in pixels.
    qreal offset() const { return (1.0 - value()) * revealLook.rise; }
    bool running() const { return _tween.running(); }

    // The curve of a Reveal with the given delay (for tests and for views that
    // animate in step with one).
    static QEasingCurve curveFor(int delayMs);

    qreal contentOpacity() const override { return value(); }
    qreal contentOffset() const override { return offset(); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> _child;
    int _delayMs = 0;
    bool _played = false;
    Tween _tween; // the entrance, 0..1 with the curve applied
    ChildCompositor _compositor;
};

} // namespace qv
