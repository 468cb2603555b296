// The embedded ERP database server: linked into a program or library that opens ERP
// databases in process, it makes the Oracle-dialect driver "Ora" available and installs
// the ERP's stored routines in the engine when that program or library is loaded, so
// that clients reach the ERP only through SQL on their connections.
#include "erp/routines.h"
#include "platform/oracle/engine.h"

namespace {

__attribute__((constructor)) void StartEmbeddedServer() {
    oracle::RegisterOracleDriver();
    erp::RegisterRoutines();
}

}  // namespace
