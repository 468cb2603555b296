// The session object: the module's main database connection and the steps that prepare
// each new database session (role, language parameters, company).
//
// Created at library load with its connection closed; destroyed by LibExit. Every query
// of the module runs on `DBXConnection`. User-interface thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/system.h"
#include "platform/db/connection.h"

namespace module {

// The connection parameter that holds the company named by the host, as text.
inline constexpr const char* kParamDefaultCompany = "DEFAULT COMPANY";

class TGlobal_Library {
  public:
    // `configPath`: the module's configuration file (role password setting); empty for
    // the default location.
    explicit TGlobal_Library(std::string configPath = {});
    ~TGlobal_Library();

    // The main connection: driver "Ora", no built-in database, user or password, no
    // login prompt, auto-commit, the module's type mapping of numbers and dates.
    db::TConnection DBXConnection;

    // Sets the company of the open database session (opening it on demand). The
    // parameter "DEFAULT COMPANY" is not changed. Database errors reach the caller.
    void SetEmpresa(double empresa);

    // Logs on with the connection's server and user and `senha` (wiped here on every
    // path; never kept): the after-connect sequence runs, then the connection forgets
    // the password. Errors (ORA-01017 for a wrong password) reach the caller with the
    // connection closed. The host's logon.
    void Conecta(std::string& senha);
    // Logs on again after the connection to the server was lost (ORA-03113/ORA-03114):
    // the lost session is closed (every query of the connection closes with it), then as
    // Conecta, with the company the lost session had (the last one set) instead of the
    // default one. Until a logon succeeds, opening the connection on demand raises
    // ORA-03114 (no password is kept to log on with), so every action keeps saying the
    // connection is gone instead of a refused logon.
    void Reconecta(std::string& senha);

    // True for the errors of a lost connection to the server (ORA-03113, ORA-03114).
    static bool ConexaoPerdida(const std::exception& e);

    // The company that the after-connect sequence sets: "DEFAULT COMPANY" read as a
    // number with the workstation's decimal separator; 0 when missing or not a number.
    double EmpresaPadrao() const;

  private:
    void DBXConnectionAfterConnect(db::TConnection& connection);
    std::string configPath_;
    // The company last set on the session (by the after-connect sequence or SetEmpresa).
    double empresaAtual_ = 0;
    // Set while logging on again: the company the after-connect sequence sets.
    std::optional<double> empresaReconexao_;
    // The connection was lost and no logon has succeeded since.
    bool perdida_ = false;
    bool conectando_ = false;
};

// Module-wide reference to the session object (null before load and after LibExit).
extern TGlobal_Library* Global_Library;

// The decimal separator of the workstation's locale (LC_NUMERIC of the environment; the
// user's locale on Windows).
using sys::LocaleDecimalSeparator;

}  // namespace module
