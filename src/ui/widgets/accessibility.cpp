/*
 * Answers Qt's accessibility queries with nodes chosen from marks kept as dynamic properties on
 * the widgets. A setter first makes sure the factory is installed, then writes its property, then
 * discards the cached node, so the next query runs the factory against the new mark. That order
 * matters, because a node's kind is fixed when it is made.
 */
#include "ui/widgets/accessibility.h"

#include "ui/widgets/pressable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace qv {

namespace {

const char *const decorativeKey = "qvDecorative";
const char *const headingKey = "qvHeadingLevel";

// A node that says nothing and has nothing inside.
class DecorativeAccessible : public QAccessibleWidget {
public:
    explicit DecorativeAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::NoRole)
    {
    }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }
};

class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Heading)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // The name comes from accessibleName alone, so a heading without one has an empty name;
        // other text kinds keep Qt's answer.
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    // The walk starts at the widget itself and comes first, so decoration wins: a level 1 heading
    // inside a decorative card still gets the silent node.
    for (const QWidget *up = w; up; up = up->parentWidget())
        if (up->property(decorativeKey).toBool())
            return new DecorativeAccessible(w);
    if (w->property(headingKey).toInt() > 0)
        return new HeadingAccessible(w);
    if (auto *p = qobject_cast<Pressable *>(w))
        return detail::pressableAccessible(p);
    // Null leaves the widget to Qt's other factories and its standard nodes.
    return nullptr;
}

} // namespace

namespace detail {

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Deletes the current node, so pointers to it must not be used afterwards.
void renewAccessible(QWidget *widget)
{
    // Nodes are kept per object once made; forgetting it makes the next
    // question go through the factory again.
    if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(node));
}

} // namespace detail

void setDecorative(QWidget *widget, bool decorative)
{
    if (!widget || isDecorative(widget) == decorative)
        return;
    detail::installAccessibleFactory();
    widget->setProperty(decorativeKey, decorative);
    detail::renewAccessible(widget);
    // Descendants carry no mark of their own, yet their nodes depend on this ancestor's.
    for (QWidget *inside : widget->findChildren<QWidget *>())
        detail::renewAccessible(inside);
}

bool isDecorative(const QWidget *widget)
{
    return widget && widget->property(decorativeKey).toBool();
}

void setHeading(QWidget *widget, int level)
{
    if (!widget)
        return;
    detail::installAccessibleFactory();
    // Level 0 takes the heading role away again, since the factory asks for more than 0.
    widget->setProperty(headingKey, level);
    detail::renewAccessible(widget);
}

int headingLevel(const QWidget *widget)
{
    return widget ? widget->property(headingKey).toInt() : 0;
}

} // namespace qv
