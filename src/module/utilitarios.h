// Small questions to the database session, each one short query on the main connection
// of `Global_Library`, and the check whether a query's current record was really changed.
#pragma once

#include <string>

#include "platform/base/datetime.h"
#include "platform/db/dataset.h"

namespace module {

// The database user of the session. Database errors reach the caller.
std::string UsuarioAtual();
// The company code of the session (0 when not set). Database errors reach the caller.
int32_t EmpresaAtual();
// The next value of a sequence named with its schema (blanks and control characters
// around the name are ignored). Every failure becomes the error
// "Sequence <name> não existe!".
double ProximoSequencial(const std::string& sequencia);
// The server's date and time (whole seconds, no time-zone conversion).
sys::TDateTime DataHoraServidor();
// Whether the current record of `query` differs from what was read (editing), holds any
// value (inserting), or has a modified large-object field. False for no query, a closed
// or an empty one.
bool RegistroModificado(const db::TDataSet* query);

}  // namespace module
