#pragma once

// The one tappable control of the app. Everything the user can press — buttons,
// cards, rows, links — is a Pressable or derives from it.

#include "ui/theme.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/kept_picture.h"
#include "ui/widgets/tween.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace qv {

class Pressable : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    explicit Pressable(QWidget *parent = nullptr);
    ~Pressable() override;

    // Enabled exactly when a callback is given. A disabled control still
    // shows its content but reacts to nothing and shows the arrow cursor.
    void setOnTap(Callback onTap);
    bool tappable() const { return bool(_onTap); }

    void setPressedScale(qreal scale) { _pressedScale = scale; }
    qreal pressedScale() const { return _pressedScale; }
    // Shape of the focus ring: a rounded rectangle of `radius` or a circle.
    void setRadius(qreal radius);
    qreal radius() const { return _radius; }
    void setCircle(bool circle);
    bool circle() const { return _circle; }
    // Asks for the keyboard focus when first shown.
    void setAutofocus(bool autofocus) { _autofocus = autofocus; }
    bool autofocus() const { return _autofocus; }

    // The label assistive technology reads (defaults to the view's text).
    void setLabel(const QString &label);
    virtual QString label() const { return accessibleName(); }

    // Content given as a widget (laid out to fill the control). While the
    // control is scaled, the content is drawn scaled with it.
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }

    bool pressed() const { return _pressed; }
    bool focused() const { return _focused; }
    // The scale the content is drawn at this moment (animated).
    qreal scale() const { return _scale.value(); }
    // The scale the control is heading to: pressedScale while pressed, 1.03
    // while focused, 1.0 otherwise.
    qreal targetScale() const;

    // Runs the tap as a completed pointer tap or an activate key would.
    void activate();

    // True when the control is one button for assistive technology (asked
    // each time: a control given its tap later becomes a button then).
    virtual bool isButton() const { return tappable(); }
    // A control that opens and closes something (a "Другой способ" toggle)
    // tells assistive technology whether it is expanded; unset: it does not.
    void setExpanded(std::optional<bool> expanded);
    std::optional<bool> expanded() const { return _expanded; }
    // A control that switches something on and off (a tick box row) is one
    // toggle for assistive technology, checked as given; unset: it is not.
    void setChecked(std::optional<bool> checked);
    std::optional<bool> checked() const { return _checked; }
    // A control that is one of a set (a navigation entry, a list's choice)
    // tells assistive technology whether it is the chosen one; unset: it
    // does not.
    void setSelected(std::optional<bool> selected);
    std::optional<bool> selected() const { return _selected; }
    // While busy (a button's spinner) assistive technology hears so.
    virtual bool busyState() const { return false; }
    // True while the control has no tap for a moment but keeps the focus it
    // has (a busy button): the focus and its ring stay, activate keys do
    // nothing, and Tab moves on from it as from any control.
    virtual bool holdsFocusWhileInert() const { return false; }
    // Tells assistive technology the role or state changed.
    void notifyAccessibleState();

    // Repaints the look (body, content, ring), wherever it is drawn.
    void refresh();

    // Whether the look is kept as a picture between refresh() calls, so that
    // repainting the window around the control (the backdrop moving) is a
    // copy. On by default; views that change on every frame turn it off.
    void setKeepsPicture(bool keep);
    bool keepsPicture() const { return _keepPicture; }

signals:
    void tapped();
    void pressedChanged(bool pressed);
    void focusedChanged(bool focused);

protected:
    // The control's body and content at rest, in widget coordinates; the base
    // applies scale, opacity and the focus ring around it.
    virtual void paintContent(QPainter &painter, const QRectF &box);
    // Under the body: shadows. Not scaled by the content's scale.
    virtual void paintUnder(QPainter &, const QRectF &) {}
    // Opacity of the whole control (glow, body, content).
    virtual qreal contentOpacity() const { return 1.0; }
    // How far paintUnder reaches outside the box.
    virtual QMarginsF underReach() const { return {}; }
    // Call when underReach() changes.
    void updateReach();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _paintAll(QPainter &painter);
    void _paintKept(QPainter &painter);
    void _setPressed(bool pressed);
    void _setFocused(bool focused);
    void _animateScale();
    void _applyTappable();

    Callback _onTap;
    qreal _pressedScale = 0.97;
    qreal _radius = 14;
    bool _circle = false;
    bool _autofocus = false;
    bool _autofocusDone = false;
    bool _pressed = false;
    bool _focused = false;
    std::optional<bool> _expanded;
    std::optional<bool> _checked;
    std::optional<bool> _selected;
    QPointer<QWidget> _child;
    Tween _scale; // the content's scale
    QPointer<Decor> _decor;
    ChildCompositor _compositor;
    bool _keepPicture = true;
    KeptPicture _picture; // the last look, reused until refresh()
};

} // namespace qv
