/*
 * Builds the plain pieces of a sign-in column and the outlined box around a text input, and marks
 * widgets for assistive technology. A mark is a dynamic property: markedFactory reads it when Qt
 * asks for an accessible interface, and forgetInterface drops an interface made before the mark.
 * Text inputs travel between columns: a new Field takes the input by reparenting it, and the Field
 * that held it notices through its event filter and lets go.
 */
#include "ui/screens/login/parts.h"

#include "ui/widgets/code_cells.h"
#include "ui/widgets/emoji.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace qv::login {

namespace {

const char *const kHeadingProperty = "qvHeading";
const char *const kDecorativeProperty = "qvDecorative";

// A heading: its text, with the heading role.
class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Heading)
    {
    }
};

// A decoration: present in the tree but invisible, so readers skip it.
class DecorativeAccessible : public QAccessibleWidget {
public:
    explicit DecorativeAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Graphic)
    {
    }
    // Starts from the widget's real state and overrides two flags. Together with text(), which is
    // empty for every kind of text, this keeps a name set on the widget from being read out.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

// Returning null tells Qt that this factory has nothing to offer, so unmarked widgets keep their
// usual interface. The heading mark is tested first, so a widget with both marks counts as a
// heading.
QAccessibleInterface *markedFactory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    if (w->property(kHeadingProperty).toBool())
        return new HeadingAccessible(w);
    if (w->property(kDecorativeProperty).toBool())
        return new DecorativeAccessible(w);
    return nullptr;
}

// Drops an interface made for `widget` before it was marked (a name set in
// its constructor makes one while assistive technology listens).
void forgetInterface(QWidget *widget)
{
    // The query returns the cached interface or makes one. The callers have set the mark by now,
    // so a fresh one is already of a marked class and stays; a plain one is deleted, and the next
    // query goes through markedFactory.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
        made && !dynamic_cast<HeadingAccessible *>(made) && !dynamic_cast<DecorativeAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(markedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Field paints the fill and the focus outline itself, so the input's frame, background and macOS
// focus ring are turned off. An opaque Base colour would cover the fill.
void styleInput(QLineEdit *input, const TextStyle &style)
{
    input->setFrame(false);
    input->setFont(style.font());
    input->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = input->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, style.color);
    pal.setColor(QPalette::PlaceholderText, inkDim);
    input->setPalette(pal);
    input->setAutoFillBackground(false);
}

} // namespace

void markHeading(QWidget *widget)
{
    installFactory();
    widget->setProperty(kHeadingProperty, true);
    forgetInterface(widget);
}

void markDecorative(QWidget *widget)
{
    installFactory();
    widget->setProperty(kDecorativeProperty, true);
    forgetInterface(widget);
    widget->setFocusPolicy(Qt::NoFocus);
}

// The widget has no parent yet and Column holds a plain pointer, so whoever receives the column
// must take the widget in. Views added to the layout become its children.
Column newColumn(LoginMode mode)
{
    Column column;
    column.widget = new QWidget;
    column.widget->setObjectName(toString(mode));
    column.layout = new QVBoxLayout(column.widget);
    column.layout->setContentsMargins(0, 0, 0, 0);
    column.layout->setSpacing(12);
    return column;
}

TextLabel *centredText(const QString &text, const TextStyle &style)
{
    auto *t = new TextLabel(text, style);
    t->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    t->setWrap(true);
    return t;
}

TextLabel *heading(const QString &text)
{
    TextLabel *t = centredText(text, headingStyle);
    markHeading(t);
    return t;
}

TextStyle mutedStyle()
{
    return bodyStyle.withColor(inkMuted);
}

QvButton *wideButton(const QString &label, ButtonKind kind, std::optional<Icon> icon, QvButton::Callback tap)
{
    auto *b = new QvButton(label, kind, std::move(tap));
    b->setIcon(icon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// The tap keeps a reference to the flow, so the flow must outlive the button.
QvButton *backButton(SignInFlow &flow)
{
    return wideButton(QStringLiteral("Назад"), ButtonKind::ghost, std::nullopt, [&flow] { flow.back(); });
}

QWidget *emojiView(const QString &name, int size)
{
    auto *e = new QvEmoji(name, size);
    e->setFixedSize(size, size);
    markDecorative(e);
    return e;
}

// ------------------------------------------------------------------ Field

Field::Field(QLineEdit *controller, const QString &hint, Qt::InputMethodHints keyboard, const QStringList &autofill,
             std::function<void()> onSubmit, const TextStyle &style, QMargins padding, QWidget *trailing)
    : _controller(controller)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(padding);
    l->setSpacing(10);
    // The move sends the input a ParentChange event, the cue for the Field that held it before to
    // let go. This field installs its own filter only after the move.
    controller->setParent(this);
    controller->setPlaceholderText(hint);
    controller->setInputMethodHints(keyboard);
    controller->setProperty("autofillHints", autofill);
    styleInput(controller, style);
    controller->setMinimumHeight(int(std::ceil(style.lineHeight())));
    l->addWidget(controller, 1);
    if (trailing)
        l->addWidget(trailing, 0, Qt::AlignVCenter);
    // Qt hides a widget when its parent changes, so the input has to be shown again.
    controller->show();
    controller->installEventFilter(this);
    _submit = QObject::connect(controller, &QLineEdit::returnPressed, this, [onSubmit] {
        if (onSubmit)
            onSubmit();
    });
}

Field::~Field()
{
    // An input still parented here is deleted with the field, so one that must live on has to be
    // moved out first. The pointer is null once the input has moved on or died.
    if (_controller)
        _controller->removeEventFilter(this);
}

bool Field::eventFilter(QObject *watched, QEvent *event)
{
    // The focus belongs to the input but the outline is painted by the field, which therefore has
    // to repaint itself.
    if (watched == _controller && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // Without the disconnect, Enter pressed in the next column would also run this column's
    // onSubmit while both fields exist.
    if (watched == _controller && event->type() == QEvent::ParentChange && _controller->parent() != this) {
        // The input moved on to another column: this field lets it go.
        QObject::disconnect(_submit);
        _controller->removeEventFilter(this);
        _controller = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

void Field::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = _controller && _controller->hasFocus();
    const qreal line = focused ? 1.5 : 1.0;
    QPainterPath path;
    // The pen is centred on the path, so insetting by half its width (0.75 when focused, 0.5
    // otherwise) keeps the whole outline inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 14, 14);
    p.fillPath(path, inputFill);
    p.setPen(QPen(focused ? brand : inputLine, line));
    p.drawPath(path);
}

} // namespace qv::login
