// What the engine's SQLite functions share: reading their arguments as Oracle reads
// values (numbers as text, '' as NULL, the stored DATE form), writing their results,
// turning exceptions into SQLite errors the session raises again unchanged; and the text
// functions (text_functions.cpp) that RegisterFunctions registers beside the others.
// Internal to the SQLite backend.
#pragma once

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/oracle/execution/session.h"
#include "platform/oracle/values/formats.h"

#if !defined(ORACLE_BACKEND_SQLITE) && defined(ORACLE_STAGE)
#error "the SQLite functions' internals belong to the SQLite backend only"
#endif

namespace oracle::sqlite_fn {

using namespace oracle::values;

inline SessionImpl* SessionOf(sqlite3_context* ctx) {
    return static_cast<SessionImpl*>(sqlite3_user_data(ctx));
}

// Runs a function body, turning exceptions into SQLite errors (the session keeps the
// original so that it reaches the caller unchanged).
template <class F>
void Guard(sqlite3_context* ctx, F&& f) {
    try {
        f();
    } catch (const sys::EDatabaseError& e) {
        SessionOf(ctx)->pendingError = std::current_exception();
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (const std::exception& e) {
        SessionOf(ctx)->pendingError = std::current_exception();
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

inline std::string TextOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return OraNumberText(static_cast<int64_t>(sqlite3_value_int64(v)));
        case SQLITE_FLOAT:
            return OraNumberText(sqlite3_value_double(v));
        case SQLITE_NULL:
            return "";
        default: {
            const unsigned char* t = sqlite3_value_text(v);
            return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : "";
        }
    }
}

inline bool IsNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL ||
           (sqlite3_value_type(v) == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

// The UTF-8 bytes of a value as text (numbers converted by SQLite; valid until the value
// is next converted), for functions that read text without copying it.
inline const uint8_t* TextBytes(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? t : reinterpret_cast<const unsigned char*>("");
}
inline int32_t TextSize(sqlite3_value* v) {
    return sqlite3_value_bytes(v);
}

inline void ResultText(sqlite3_context* ctx, const std::string& s) {
    if (s.empty())
        sqlite3_result_null(ctx);  // '' is NULL
    else
        sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

inline bool NumberOf(sqlite3_value* v, double& out) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            out = static_cast<double>(sqlite3_value_int64(v));
            return true;
        case SQLITE_FLOAT:
            out = sqlite3_value_double(v);
            return true;
        case SQLITE_NULL:
            return false;
        default: {
            std::string t = TextOf(v);
            if (t.empty()) return false;
            if (!sys::TryStrToFloat(t, out)) OraError(1722, "invalid number");
            return true;
        }
    }
}

inline void ResultNumber(sqlite3_context* ctx, double v) {
    if (v == std::floor(v) && std::fabs(v) < 9.2e18)
        sqlite3_result_int64(ctx, static_cast<int64_t>(v));
    else
        sqlite3_result_double(ctx, v);
}

inline Civil DateOf(sqlite3_value* v) {
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        OraError(932, "inconsistent datatypes: expected DATE got NUMBER");
    Civil c;
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (!ParseStoredChars(t, static_cast<size_t>(sqlite3_value_bytes(v)), c))
        OraError(1861, "literal does not match format string");
    return c;
}


// Text functions (text_functions.cpp), each as sqlite3_create_function takes it.
void FnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnUpper(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnLower(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnText(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnInitcap(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnTranslate(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnAscii(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnLength(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnLpad(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnRpad(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void FnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv);

}  // namespace oracle::sqlite_fn
