/*
 * Decides from a server name's text whether it means a PostgreSQL server or a database file, and
 * derives the password key from that decision. The tests run from the most explicit form to the
 * least, and whatever matches none of them is a file path. Nothing here connects to a server.
 */
#include "platform/db/locator.h"

#include <libpq-fe.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/base/exceptions.h"
#include "platform/base/system.h"
#include "platform/base/text.h"

namespace db {
namespace {

using ConninfoOptions = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

[[noreturn]] void Unresolved(const std::string& why) {
    throw sys::EDatabaseError(
        12154, "ORA-12154: TNS:could not resolve the connect identifier specified (" + why + ")");
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && sys::SameText(text.substr(0, prefix.size()), prefix);
}

// True when `text` begins with "keyword =" for one of libpq's connection keywords.
bool IsKeywordForm(const std::string& text) {
    // Only the word before the first "=" counts. "host=db1 port=5432" yields "host", a keyword,
    // while the path "data/a=b.db" yields "data/a" and stays a file.
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    size_t b = 0, e = eq;
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e) return false;
    const std::string word = text.substr(b, e - b);
    // Asking libpq for its option list keeps the keywords in step with the linked library. The
    // list is null when memory runs out, and the text then counts as a path.
    ConninfoOptions defaults(PQconndefaults(), &PQconninfoFree);
    if (!defaults) return false;
    for (const PQconninfoOption* o = defaults.get(); o->keyword; ++o)
        if (word == o->keyword) return true;
    return false;
}

}  // namespace

Locator ParseLocator(const std::string& serverName) {
    if (serverName.empty())
        throw sys::EDatabaseError(12162,
                                  "ORA-12162: TNS:net service name is incorrectly specified");
    // Tested first, so the prefix also forces a file whose name looks like connection text:
    // "sqlite:host=x" opens "host=x". The 7 is the prefix's length.
    if (StartsWithNoCase(serverName, "sqlite:")) return {LocatorKind::File, serverName.substr(7)};
    if (!StartsWithNoCase(serverName, "postgresql://") &&
        !StartsWithNoCase(serverName, "postgres://") && !IsKeywordForm(serverName))
        return {LocatorKind::File, serverName};

    char* error = nullptr;
    ConninfoOptions options(PQconninfoParse(serverName.c_str(), &error), &PQconninfoFree);
    if (error) PQfreemem(error);  // may quote a piece of the text: not shown
    if (!options) Unresolved("PostgreSQL connection text that libpq cannot read");
    // PQconninfoParse fills in only what the text itself sets, so a user or password from the
    // environment is not reported here. An empty value counts as not given.
    auto given = [&](const char* keyword) {
        for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
            if (std::strcmp(o->keyword, keyword) == 0) return o->val && *o->val;
        return false;
    };
    if (given("password"))
        Unresolved(
            "a password does not belong in the server name; it is the one the host "
            "passes");
    if (given("user"))
        Unresolved(
            "a user name does not belong in the server name; it is the one the host "
            "passes");
    return {LocatorKind::PostgreSQL, serverName};
}

std::string RolePasswordKey(const std::string& serverName) {
    const Locator l = ParseLocator(serverName);
    // Servers are compared by spelling alone: the same server written in two ways has two keys.
    if (l.kind == LocatorKind::PostgreSQL) return l.target;
    // The key is the file's full path as UTF-8 text (the configuration file is JSON), read
    // from and written back as the system's own path, accents included.
    const std::filesystem::path target = sys::PathFromUtf8(l.target);
    std::error_code ec;
    // Resolves the part of the path that exists and tidies the rest, so the file need not exist
    // yet. If that fails, the absolute path is normalized by text alone, leaving symbolic links
    // unresolved.
    const std::filesystem::path p = std::filesystem::weakly_canonical(target, ec);
    return sys::Utf8FromPath(ec ? std::filesystem::absolute(target).lexically_normal() : p);
}

}  // namespace db
