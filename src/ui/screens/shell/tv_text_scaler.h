#pragma once

// The text scale of television-sized windows (handed down to the views by
// setTextScale, ui/widgets/text_scale.h).

#include "ui/widgets/text_scale.h"

#include <QtGlobal>

class QWidget;

namespace qv {

// The television text scale for a platform text scale of `platformScale`
// (what the platform makes of a size of 10, divided by 10): 1.4 times it,
// kept between 1.4 and 2.2.
qreal tvTextScale(qreal platformScale);
// The television text scale of the platform `context` is shown on. Qt applies
// the system's text size through the device pixel ratio, so the platform's
// own text scale of logical sizes is 1 and this is 1.4.
qreal tvTextScaler(const QWidget *context = nullptr);

} // namespace qv
