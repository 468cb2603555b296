// The session object: the module's main database connection and the steps that prepare
// each new database session (role, language parameters, company).
//
// Created at library load with its connection closed; destroyed by LibExit. Every query
// of the module runs on `DBXConnection`. User-interface thread only.
#pragma once

#include <memory>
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

    // The company that the after-connect sequence sets: "DEFAULT COMPANY" read as a
    // number with the workstation's decimal separator; 0 when missing or not a number.
    double EmpresaPadrao() const;

  private:
    void DBXConnectionAfterConnect(db::TConnection& connection);
    std::string configPath_;
};

// Module-wide reference to the session object (null before load and after LibExit).
extern TGlobal_Library* Global_Library;

// The decimal separator of the workstation's locale (LC_NUMERIC of the environment; the
// user's locale on Windows).
using sys::LocaleDecimalSeparator;

}  // namespace module
