#pragma once

namespace qv {

// Whether the operating system asks apps to switch animations off (an
// accessibility setting). False when the platform does not say.
bool systemAsksReducedMotion();

} // namespace qv
