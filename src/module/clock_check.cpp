#include "module/clock_check.h"

#include <cmath>
#include <cstdint>

namespace module {
namespace {

// Whole seconds since the day-count epoch, the fraction of a second dropped (as the
// server's DATE drops it). Rounded to the millisecond first, so that a day fraction
// that stands for a whole second is not read as the second before it.
int64_t SegundosInteiros(sys::TDateTime t) {
    constexpr int64_t kMsPerDay = 86400000;
    const int64_t ms = std::llround(t * kMsPerDay);
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace

bool RelogioServidorDivergente(sys::TDateTime servidor, sys::TDateTime local) {
    constexpr int64_t kLimite = 3 * 3600;  // 0.125 day = three hours
    const int64_t s = SegundosInteiros(servidor);
    const int64_t l = SegundosInteiros(local);
    return s - kLimite > l || s + kLimite < l;
}

}  // namespace module
