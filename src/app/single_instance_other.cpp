#include "app/single_instance.h"

namespace qv {

void allowOtherCopyToComeForward() {}

} // namespace qv
