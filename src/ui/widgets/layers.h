#pragma once

// Painting helpers that let a view look beyond its own rectangle (glows, the
// growth of a focused control) and draw its child widgets moved, scaled or
// faded as one picture — without a QGraphicsEffect.

#include <QImage>
#include <QMarginsF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <vector>

namespace qv {

// Puts `child` in `host`'s single-child layout (made when missing, no margins)
// in place of the widget held in `slot`, which is deleted later (it may be
// running the handler that asked for the swap).
void swapChild(QWidget *host, QPointer<QWidget> &slot, QWidget *child);

// A widget that shows its content faded or moved for a while (an entrance,
// a cross-fade). The decor of controls inside it fades and moves with it.
class FadingHost : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Opacity of the content this moment (1 when still).
    virtual qreal contentOpacity() const = 0;
    // How far the content is moved down this moment, in pixels.
    virtual qreal contentOffset() const = 0;

signals:
    // The opacity or the offset changed.
    void progressed();
};

// The painter of a view's look. It is a transparent, mouse-transparent widget
// placed in the nearest ancestor that can hold overflowing paint — the window,
// the content of a scroll area, or any widget that paints an opaque
// background (WA_OpaquePaintEvent, autoFillBackground, or the dynamic property
// "qvDecorRoot" set to true) — and stacked just under the branch that holds
// the view, so the view's own child widgets paint above it. Without such an
// ancestor (a top-level view) the view paints itself: isAttached() is false.
class Decor : public QWidget {
    Q_OBJECT
public:
    // `paint` draws in the host's coordinates.
    using PaintFn = std::function<void(QPainter &)>;
    Decor(QWidget *host, PaintFn paint);
    ~Decor() override;

    // How far painting reaches outside the host's rectangle.
    void setReach(const QMarginsF &reach);
    QMarginsF reach() const { return _reach; }

    // Finds the ancestor and follows the host; call when the host is shown.
    void attach();
    bool isAttached() const { return _root != nullptr; }
    // Repaints the look (the host's own update() does not reach it).
    void refresh();
    // Repaints only `hostArea` (host coordinates) of the look.
    void refresh(const QRectF &hostArea);

    QWidget *host() const { return _host; }
    // Paints the decor of every control inside `area` (its children at any
    // depth), in `area`'s coordinates: for a picture of `area` whose
    // controls are drawn over it.
    static void paintInside(QPainter &painter, QWidget *area);

    // The opacity and downward offset that fading ancestors (FadingHost: a
    // Reveal, a cross-fade) put on the host at this moment.
    static qreal inheritedOpacity(const QWidget *host, const QWidget *stopAt);
    static qreal inheritedOffset(const QWidget *host, const QWidget *stopAt);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _detach();
    void _place();
    static QWidget *_rootFor(QWidget *host);

    QPointer<QWidget> _host;
    PaintFn _paint;
    QMarginsF _reach;
    QPointer<QWidget> _root;
    std::vector<QPointer<QWidget>> _chain; // host and its ancestors below the root
    std::vector<QMetaObject::Connection> _links;
};

// A view's look kept as a picture, so that repainting the window around the
// view (the backdrop moving under it) costs one copy. The picture is drawn
// again only after invalidate(), or when the area or the resolution changes.
class KeptPicture {
public:
    using PaintFn = std::function<void(QPainter &)>;

    // Draws `area` (the painter's coordinates) from the kept picture,
    // calling `paint` first when the picture is stale.
    void draw(QPainter &painter, const QRectF &area, const PaintFn &paint);
    void invalidate() { _valid = false; }
    void release();
    // How many times the picture was drawn anew.
    int renders() const { return _renders; }

private:
    QImage _image;
    QRectF _area;
    bool _valid = false;
    int _renders = 0;
};

// An animated view's picture in two parts: a still part drawn once per area
// and resolution, and a frame that starts each tick as a copy of it. The
// frame's buffer is reused: a fresh picture per tick costs more in page
// faults than the copy.
class StillFrame {
public:
    using PaintFn = std::function<void(QPainter &)>;

    // Draws the still for `area` (painter coordinates) at `dpr` with
    // `paintStill` when it is stale; returns whether it was drawn anew.
    bool prepare(const QRectF &area, qreal dpr, const PaintFn &paintStill);
    // The frame, reset to a copy of the still.
    QImage &copyStill();
    const QImage &frame() const { return _frame; }
    void release();

private:
    QImage _still;
    QImage _frame;
    QRectF _area;
};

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
    // painter's transform and opacity.
    void paint(QPainter &painter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watch(QWidget *widget);
    void _unwatchAll();

    QWidget *_host;
    bool _active = false;
    bool _rendering = false;
    std::vector<QPointer<QWidget>> _watched;
};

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
    qreal value() const { return _value; }
    // How far the child is moved down at this moment, in pixels.
    qreal offset() const { return (1.0 - _value) * 14.0; }
    bool running() const { return _anim.state() == QAbstractAnimation::Running; }

    // The curve of a Reveal with the given delay (for tests and for views that
    // animate in step with one).
    static QEasingCurve curveFor(int delayMs);

    qreal contentOpacity() const override { return _value; }
    qreal contentOffset() const override { return offset(); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _setValue(qreal v);

    QPointer<QWidget> _child;
    int _delayMs = 0;
    qreal _value = 1.0;
    bool _played = false;
    QVariantAnimation _anim;
    ChildCompositor _compositor;
};

} // namespace qv
