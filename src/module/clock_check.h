// The check of the server's clock that guards the modal list window.
#pragma once

#include "platform/base/datetime.h"

namespace module {

// The warning shown when the clocks differ too much.
inline constexpr const char* kMsgRelogioDivergente =
    "Data/hora do servidor é muito diferente do computador local.";

// True when the server's and the workstation's date-times (day counts) differ by more
// than three hours (0.125 day) in either direction. Exactly three hours passes. Both
// values are compared at the precision the server gives, whole seconds: the local
// time's fraction of a second is dropped, as the server's DATE drops it, so a server
// exactly three hours behind is not taken for one three hours and a fraction behind.
bool RelogioServidorDivergente(sys::TDateTime servidor, sys::TDateTime local);

}  // namespace module
