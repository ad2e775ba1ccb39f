/*
 * Lets a widget reach its shell's tabs through a navigator stored as a property on the host;
 * open() only emits a signal, and its receiver switches the tab.
 */
#include "ui/navigator.h"

#include <QVariant>
#include <QWidget>

namespace qv {

namespace {

constexpr const char *kNavigatorProperty = "qvNavigator";

} // namespace

Navigator::Navigator(QWidget *host)
    : QObject(host)
{
    host->setProperty(kNavigatorProperty, QVariant::fromValue<QObject *>(this));
}

Navigator *Navigator::of(const QWidget *view)
{
    // Nearest host wins, starting with the view itself; an unset property casts to null.
    for (const QWidget *w = view; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w->property(kNavigatorProperty).value<QObject *>()))
            return navigator;
    return nullptr;
}

void Navigator::open(const QWidget *view, Tab tab)
{
    if (Navigator *navigator = of(view))
        navigator->open(tab);
}

void Navigator::open(Tab tab)
{
    emit openRequested(tab);
}

} // namespace qv
