#include "module/clock_check.h"

#include <cmath>
#include <cstdint>

namespace module {

bool RelogioServidorDivergente(sys::TDateTime servidor, sys::TDateTime local) {
    constexpr int64_t kMsPerDay = 86400000;
    constexpr int64_t kLimiteMs = kMsPerDay / 8;  // 0.125 day = three hours
    const int64_t s = std::llround(servidor * kMsPerDay);
    const int64_t l = std::llround(local * kMsPerDay);
    return s - kLimiteMs > l || s + kLimiteMs < l;
}

}  // namespace module
