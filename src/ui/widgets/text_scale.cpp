/*
 * Keeps a text scale as a dynamic property on a host widget; views find it by walking up their
 * parents, and a change is sent to the host's existing descendants as a custom event.
 */
#include "ui/widgets/text_scale.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace qv {

namespace {
constexpr const char *kTextScaleProperty = "qvTextScale";
}

QEvent::Type textScaleChanged()
{
    // Static, because registerEventType() hands out a new number on each call.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool changesTextScale(const QEvent *event)
{
    return event->type() == textScaleChanged() || event->type() == QEvent::ParentChange ||
           event->type() == QEvent::Polish;
}

void setTextScale(QWidget *host, qreal scale)
{
    const QVariant was = host->property(kTextScaleProperty);
    if (was.isValid() && qFuzzyCompare(was.toReal(), scale))
        return;
    // Stored before the events go out, so a view measuring in its handler reads the new scale.
    host->setProperty(kTextScaleProperty, scale);
    // Views made later read the scale when they are measured; those that
    // exist are told to measure again.
    const QList<QWidget *> inside = host->findChildren<QWidget *>();
    // Guarded pointers, since a handler may delete views still waiting in the list.
    for (const QPointer<QWidget> &view : QList<QPointer<QWidget>>(inside.begin(), inside.end())) {
        if (!view)
            continue;
        QEvent event(textScaleChanged());
        QCoreApplication::sendEvent(view, &event);
    }
}

qreal textScaleOf(const QWidget *view)
{
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        const QVariant v = w->property(kTextScaleProperty);
        if (v.isValid())
            return v.toReal();
    }
    return 1.0;
}

} // namespace qv
