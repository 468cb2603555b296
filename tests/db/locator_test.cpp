// Which backend a server name chooses, and the server names refused before any
// connection is tried (without repeating a password they hold).
#include "platform/db/locator.h"

#include <gtest/gtest.h>

#include "platform/base/exceptions.h"

namespace {

// Feeds server names to the locator parser and checks both outcomes: a backend with its target, or
// a database error with a code and a reason. A file target loses its sqlite: prefix, while
// PostgreSQL text is handed on unchanged, even with leading blanks. Parsing needs no server, so
// these tests run anywhere.
struct LocatorCase {
    const char* id;
    const char* text;
    db::LocatorKind kind;
    const char* target;
};

class LocatorKinds : public ::testing::TestWithParam<LocatorCase> {};

TEST_P(LocatorKinds, ChoosesTheBackend) {
    const db::Locator l = db::ParseLocator(GetParam().text);
    EXPECT_EQ(l.kind, GetParam().kind);
    EXPECT_EQ(l.target, GetParam().target);
}

using K = db::LocatorKind;
// An equals sign alone does not select PostgreSQL. In /data/a=b.db and erp=1.db the text before
// the sign is no connection keyword, so both stay files, whereas host and dbname are keywords,
// with or without blanks round the sign.
INSTANTIATE_TEST_SUITE_P(
    Locator, LocatorKinds,
    ::testing::Values(LocatorCase{"path", "/data/erp.db", K::File, "/data/erp.db"},
                      LocatorCase{"relative", "demo/erp.db", K::File, "demo/erp.db"},
                      LocatorCase{"sqlite_prefix", "sqlite:/data/erp.db", K::File, "/data/erp.db"},
                      LocatorCase{"equals_in_a_path", "/data/a=b.db", K::File, "/data/a=b.db"},
                      LocatorCase{"not_a_keyword", "erp=1.db", K::File, "erp=1.db"},
                      LocatorCase{"uri", "postgresql://db.example:5433/erp", K::PostgreSQL,
                                  "postgresql://db.example:5433/erp"},
                      LocatorCase{"short_uri", "postgres://db/erp?sslmode=require", K::PostgreSQL,
                                  "postgres://db/erp?sslmode=require"},
                      LocatorCase{"keywords", "host=db port=5433 dbname=erp", K::PostgreSQL,
                                  "host=db port=5433 dbname=erp"},
                      LocatorCase{"keywords_spaced", "  dbname = 'erp db' host=db", K::PostgreSQL,
                                  "  dbname = 'erp db' host=db"}),
    [](const auto& info) { return std::string(info.param.id); });

TEST(Locator, RefusesCredentialsAndUnreadableServerNames) {
    const struct {
        const char* text;
        int code;
        const char* why;
    } cases[] = {
        {"", 12162, "net service name"},
        {"postgresql://clerk:Hunter2pw@db/erp", 12154, "password does not belong"},
        {"postgresql://db/erp?password=Hunter2pw", 12154, "password does not belong"},
        {"host=db password=Hunter2pw dbname=erp", 12154, "password does not belong"},
        {"host=db user=clerk dbname=erp", 12154, "user name does not belong"},
        {"postgresql://clerk@db/erp", 12154, "user name does not belong"},
        {"host=db dbname='Hunter2pw", 12154, "libpq cannot read"},
        {"host=db nonsense=Hunter2pw", 12154, "libpq cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            db::ParseLocator(c.text);
            // A non-fatal failure, so that one wrongly accepted name does not stop the remaining
            // cases from running.
            ADD_FAILURE() << "accepted";
        } catch (const sys::EDatabaseError& e) {
            const std::string text = e.what();
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
            // The two names libpq cannot read hold the password as well, because a message that
            // echoes the faulty text would give it away there too.
            EXPECT_EQ(text.find("Hunter2pw"), std::string::npos) << text;
        }
    }
}

}  // namespace
