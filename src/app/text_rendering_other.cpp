#include "app/text_rendering.h"

namespace qv {

void useDirectWriteText() {}

} // namespace qv
