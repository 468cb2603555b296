/*
 * Answers small questions through the shared database connection and tests a record for real
 * changes. Each query function opens its own local TQuery on the connection from Conexao and reads
 * one aliased column, so Global_Library must exist before the first call. RegistroModificado sends
 * no statement of its own and inspects the data set it is given.
 */
#include "module/utilitarios.h"

#include <cassert>

#include "module/global_library.h"
#include "platform/db/query.h"

namespace module {
namespace {

db::TConnection& Conexao() {
    // The session object exists from library load to LibExit.
    assert(Global_Library != nullptr);
    return Global_Library->DBXConnection;
}

// The casts keep bytes from 0x80 up, such as those of accented UTF-8 letters, from turning
// negative where char is signed and being trimmed as control characters.
std::string TrimControl(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

}  // namespace

std::string UsuarioAtual() {
    db::TQuery q(&Conexao());
    q.SQL.Add("select user \"USER\" from dual");
    q.Open();
    return q.FieldByName("USER").AsString();
}

int32_t EmpresaAtual() {
    db::TQuery q(&Conexao());
    q.SQL.Add("select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual");
    q.Open();
    return static_cast<int32_t>(q.FieldByName("EMPRESA").AsInteger());
}

double ProximoSequencial(const std::string& sequencia) {
    const std::string nome = TrimControl(sequencia);
    try {
        db::TQuery q(&Conexao());
        // An identifier cannot be a bind variable, so the name becomes part of the statement text.
        q.SQL.Add("SELECT " + nome + ".NEXTVAL SEQUENCIAL FROM DUAL");
        q.Open();
        return q.FieldByName("SEQUENCIAL").AsFloat();
    } catch (const std::exception&) {
        throw sys::Exception("Sequence " + nome + " não existe!");
    }
}

sys::TDateTime DataHoraServidor() {
    db::TQuery q(&Conexao());
    q.SQL.Add("SELECT SYSDATE \"Data\" FROM DUAL");
    q.Open();
    const sys::TDateTime agora = q.FieldByName("Data").AsDateTime();
    q.Close();
    return agora;
}

bool RegistroModificado(const db::TDataSet* query) {
    if (query == nullptr || !query->Active() || query->IsEmpty()) return false;
    const db::TDataSetState estado = query->State();
    for (int i = 0; i < query->FieldCount(); ++i) {
        const db::TField& campo = query->Fields(i);
        if (campo.IsBlob()) {
            if (campo.Modified()) return true;
        } else if (estado == db::dsEdit) {
            // Values are compared, so a field changed from 10 to 12 and back to 10 does not count.
            if (campo.Value().AsString() != campo.OldValue().AsString()) return true;
        } else if (estado == db::dsInsert) {
            if (!campo.IsNull()) return true;
        }
    }
    return false;
}

}  // namespace module
