/*
 * Swaps the one child shown inside a host widget: the old one leaves the layout, its deletion is
 * deferred, and the new one takes its place.
 */
#include "ui/widgets/fading_host.h"

#include <QVBoxLayout>

namespace qv {

void swapChild(QWidget *host, QPointer<QWidget> &slot, QWidget *child)
{
    // Without this check, passing the current child again would schedule it for deletion and then
    // put it back.
    if (slot == child)
        return;
    if (!host->layout()) {
        auto *l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    if (slot) {
        host->layout()->removeWidget(slot);
        slot->deleteLater();
    }
    slot = child;
    if (child)
        host->layout()->addWidget(child);
}

} // namespace qv
