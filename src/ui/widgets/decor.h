#pragma once

// The painter of a view's look outside its own rectangle.

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace qv {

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

} // namespace qv
