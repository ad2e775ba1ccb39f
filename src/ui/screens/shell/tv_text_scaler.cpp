#include "ui/screens/shell/tv_text_scaler.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace qv {

namespace {
constexpr const char *kTextScaleProperty = "qvTextScale";
}

qreal tvTextScale(qreal platformScale)
{
    return std::clamp(platformScale * 1.4, 1.4, 2.2);
}

qreal tvTextScaler(const QWidget *)
{
    const qreal platformScale = 10.0 / 10.0;
    return tvTextScale(platformScale);
}

void setTextScale(QWidget *host, qreal scale)
{
    host->setProperty(kTextScaleProperty, scale);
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
