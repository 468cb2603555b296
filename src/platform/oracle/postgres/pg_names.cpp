// Names of an engine database's objects on a PostgreSQL server (pg_names.h): catalogue
// names in the server's case, login roles per database, the database a locator names.
#include "platform/oracle/postgres/pg_names.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>

#include "platform/oracle/translation/sql_dialect.h"
#include "platform/oracle/values/values.h"

namespace oracle {

namespace {
// PostgreSQL cuts longer names short (NAMEDATALEN - 1).
constexpr size_t kMaxPgName = 63;
}  // namespace

// The upper-case test comes first, so a name without letters, which equals both foldings, comes
// back unchanged. HIRE_DATE becomes hire_date, the quoted col2 becomes COL2, and the mixed
// HireDate stays as it is.
std::string PgName(const std::string& oracleName) {
    std::string lower = OraLower(oracleName);
    if (OraUpper(oracleName) == oracleName) return lower;
    if (lower == oracleName) return OraUpper(oracleName);
    return oracleName;
}

// The two tests of PgName with the cases swapped: emp reads as EMP and COL2 as col2, so a name
// whose letters map one to one survives the round trip.
std::string OracleName(const std::string& pgName) {
    std::string upper = OraUpper(pgName);
    if (OraLower(pgName) == pgName) return upper;
    if (upper == pgName) return OraLower(pgName);
    return pgName;
}

std::string PgRoleName(const std::string& oracleName, const std::string& database) {
    const std::string name = OraUpper(oracleName) == oracleName ? OraLower(oracleName) : oracleName;
    std::string role = name + "@" + database;
    // The size counts bytes, the @ and the database name included: in a database with a name of 10
    // bytes, a user name may take 52. The server would only cut a longer name, and two users could
    // then end in one role, so it is refused here.
    if (role.size() > kMaxPgName)
        OraError(972, "identifier is too long (" + std::to_string(role.size()) +
                          " bytes as a PostgreSQL role of this database, at most " +
                          std::to_string(kMaxPgName) + ")");
    return role;
}

std::string PgOwnerRole(const std::string& database) {
    return PgRoleName("ora$owner", database);
}

std::string PgDatabaseName(const std::string& locatorTarget) {
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(locatorTarget.c_str(), &error), &PQconninfoFree);
    if (error) PQfreemem(error);  // may quote a piece of the text: not shown
    if (!options)
        OraError(12154,
                 "TNS:could not resolve the connect identifier specified (PostgreSQL "
                 "connection text that libpq cannot read)");
    // libpq ends the option array with an entry whose keyword is null. A dbname that is present
    // but empty counts as not given and falls through to the defaults.
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (std::strcmp(o->keyword, "dbname") == 0 && o->val && *o->val) return o->val;
    // libpq's default database is the connecting user's name.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> defaults(PQconndefaults(),
                                                                          &PQconninfoFree);
    // The defaults include what libpq takes from the environment, so a default dbname is looked
    // for before the user name. A null array just skips both loops and ends in the error below.
    for (const PQconninfoOption* o = defaults ? defaults.get() : nullptr; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "dbname") == 0 && o->val && *o->val) return o->val;
    for (const PQconninfoOption* o = defaults ? defaults.get() : nullptr; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "user") == 0 && o->val && *o->val) return o->val;
    OraError(12154, "TNS:could not resolve the connect identifier specified (no database named)");
}

// The split is at the first dot, so HR.PKG.GET gives "hr"."pkg.get": package and member are folded
// together as one name. The caller must pass a dot, since without one the whole text serves as
// both halves.
std::string PgRoutineName(const std::string& full) {
    const size_t dot = full.find('.');
    return QuoteIdentifier(PgName(full.substr(0, dot))) + "." +
           QuoteIdentifier(PgName(full.substr(dot + 1)));
}

}  // namespace oracle
