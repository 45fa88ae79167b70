/*
 * A known affinity replaces the hardware count, then a quota can only lower it: 8, 16, 2 gives 2.
 */
#include "lib/platform/cpu_count.h"

std::int32_t usable_cpus_from(std::int32_t affinity, unsigned hardware, std::int32_t quota) {
    std::int32_t cpus = affinity;
    if (cpus <= 0) cpus = hardware == 0 ? 1 : hardware > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(hardware);
    if (quota > 0 && quota < cpus) cpus = quota;
    return cpus < 1 ? 1 : cpus;
}
