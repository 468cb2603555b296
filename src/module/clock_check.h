// The check of the server's clock that guards the modal list window.
#pragma once

#include "platform/base/datetime.h"

namespace module {

// The warning shown when the clocks differ too much.
inline constexpr const char* kMsgRelogioDivergente =
    "Data/hora do servidor é muito diferente do computador local.";

// True when the server's and the workstation's date-times (day counts) differ by more
// than three hours (0.125 day) in either direction. Exactly three hours passes. Both
// values are compared in whole milliseconds, so the boundary does not depend on the
// rounding of day fractions.
bool RelogioServidorDivergente(sys::TDateTime servidor, sys::TDateTime local);

}  // namespace module
