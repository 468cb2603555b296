#include "module/global_library.h"

#include "platform/base/config_file.h"
#include "platform/base/exceptions.h"
#include "platform/base/secret.h"
#include "platform/db/locator.h"
#include "platform/db/query.h"
#include "platform/oracle/engine.h"

namespace module {

TGlobal_Library* Global_Library = nullptr;

namespace {

constexpr const char* kPapel = "KORVA_USER";
constexpr const char* kSetEmpresa = "BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;";

// Runs one statement on a temporary query that is discarded on every path.
void Executa(db::TConnection& connection, const std::string& sql, const char* param = nullptr,
             double value = 0) {
    db::TQuery query(&connection);
    query.SQL.Add(sql);
    if (param != nullptr) query.ParamByName(param).SetAsFloat(value);
    query.ExecSQL();
}

}  // namespace

TGlobal_Library::TGlobal_Library(std::string configPath) : configPath_(std::move(configPath)) {
    DBXConnection.Name = "DBXConnection";
    DBXConnection.SetDriverName("Ora");
    // Oracle numbers by precision and scale, and dates, as the module reads them.
    DBXConnection.MapRules = {
        {db::DriverType::DecimalHigh, db::ftFloat, 0, 38, 1, 38},
        {db::DriverType::Decimal, db::ftShortint, 0, 2, 0, 0},
        {db::DriverType::Decimal, db::ftSmallint, 3, 4, 0, 0},
        {db::DriverType::Decimal, db::ftInteger, 5, 8, 0, 0},
        {db::DriverType::DateTime, db::ftDateTime, -1, -1, -1, -1},
    };
    DBXConnection.AfterConnect = [this](db::TConnection& c) { DBXConnectionAfterConnect(c); };
    // A query that opens the connection on demand after it was lost would log on without
    // a password: the loss is reported again instead.
    DBXConnection.BeforeConnect = [this](db::TConnection&) {
        if (perdida_ && !conectando_)
            throw sys::EDatabaseError(3114, "ORA-03114: not connected to ORACLE");
    };
}

TGlobal_Library::~TGlobal_Library() {
    DBXConnection.AfterConnect = nullptr;
    DBXConnection.BeforeConnect = nullptr;
    DBXConnection.Close();
}

double TGlobal_Library::EmpresaPadrao() const {
    double empresa = 0;
    if (!sys::TryStrToFloat(DBXConnection.Params().Values(kParamDefaultCompany), empresa,
                            LocaleDecimalSeparator()))
        return 0;
    return empresa;
}

void TGlobal_Library::DBXConnectionAfterConnect(db::TConnection& connection) {
    // The role password is a setting of the module, never built in. It is handed to the
    // session straight from guarded memory, never through statement text, so no copy of
    // it stays behind once the role is enabled.
    const sys::ConfigFile config =
        configPath_.empty() ? sys::ConfigFile::Default() : sys::ConfigFile(configPath_);
    auto* sessao = dynamic_cast<oracle::Session*>(&connection.GetSession());
    if (sessao == nullptr)
        throw sys::Exception("The connection " + connection.Name +
                             " does not use the Oracle-dialect driver");
    // The role password of this database (its own, else the one of the whole file).
    sessao->SetRole(
        kPapel,
        config.RolePasswordSecret(db::RolePasswordKey(connection.Params().Values("Database")))
            .View());
    Executa(connection, "BEGIN KORVA.SET_NLS_PARAMETERS; END;");
    const double empresa = empresaReconexao_ ? *empresaReconexao_ : EmpresaPadrao();
    Executa(connection, kSetEmpresa, "empresa", empresa);
    empresaAtual_ = empresa;
}

void TGlobal_Library::SetEmpresa(double empresa) {
    Executa(DBXConnection, kSetEmpresa, "empresa", empresa);
    empresaAtual_ = empresa;
}

void TGlobal_Library::Conecta(std::string& senha) {
    db::TConnection& c = DBXConnection;
    c.Params().SetValue("Password", senha);
    sys::Wipe(senha);
    conectando_ = true;
    try {
        c.Open();
    } catch (...) {
        conectando_ = false;
        empresaReconexao_.reset();
        c.Params().Forget("Password");
        throw;
    }
    conectando_ = false;
    empresaReconexao_.reset();
    perdida_ = false;
    c.Params().Forget("Password");
}

void TGlobal_Library::Reconecta(std::string& senha) {
    const double empresa = empresaAtual_;
    perdida_ = true;
    DBXConnection.Close();
    empresaReconexao_ = empresa;
    Conecta(senha);
}

bool TGlobal_Library::ConexaoPerdida(const std::exception& e) {
    const auto* db = dynamic_cast<const sys::EDatabaseError*>(&e);
    return db != nullptr && (db->ErrorCode() == 3113 || db->ErrorCode() == 3114);
}

}  // namespace module
