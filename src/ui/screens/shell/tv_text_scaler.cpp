/*
 * Computes the television text scale: a platform scale of 1 gives 1.4, and 2 gives 2.2, not 2.8.
 */
#include "ui/screens/shell/tv_text_scaler.h"

#include <QWidget>
#include <algorithm>

namespace qv {

qreal tvTextScale(qreal platformScale)
{
    return std::clamp(platformScale * 1.4, 1.4, 2.2);
}

qreal tvTextScaler(const QWidget *)
{
    const qreal platformScale = 10.0 / 10.0;
    return tvTextScale(platformScale);
}

} // namespace qv
