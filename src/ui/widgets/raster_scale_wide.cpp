// Built with 256-bit vectors (-mavx2): called only where wideAvailable().
#include "ui/widgets/raster_scale.h"
#include "ui/widgets/raster_scale_kernel.h"

namespace qv::scaling {

void runWide(const Job &job)
{
    if (!job.across.empty() && !job.down.empty())
        Kernel<32>::rows(job);
}

} // namespace qv::scaling
