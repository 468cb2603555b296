// Test helpers for a PostgreSQL server: the throw-away cluster that scripts/pg-cluster
// starts (its connection in ALCADAS_TEST_PG, its administrator in PGUSER/PGPASSFILE), raw
// administrator access through libpq that does not go through the layer under test, and a
// fresh database per test program.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pgtest {

// The cluster's connection text, empty when the tests run without a cluster.
inline std::string ClusterConnection() {
    const char* c = std::getenv("ALCADAS_TEST_PG");
    return c ? c : "";
}

// Raw administrator access to one database of the cluster.
class Admin {
  public:
    explicit Admin(const std::string& dbname = "postgres") {
        const char* keys[] = {"dbname", "dbname", nullptr};
        const std::string cluster = ClusterConnection();
        const char* values[] = {cluster.c_str(), dbname.c_str(), nullptr};
        conn_.reset(PQconnectdbParams(keys, values, 1));
        if (PQstatus(conn_.get()) != CONNECTION_OK)
            ADD_FAILURE() << "administrator logon: " << PQerrorMessage(conn_.get());
        PQsetNoticeProcessor(
            conn_.get(), [](void*, const char*) {}, nullptr);
    }
    PGconn* conn() const { return conn_.get(); }
    // Runs SQL (several statements allowed); a failure fails the test.
    void Exec(const std::string& sql) const {
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn_.get(), sql.c_str()), &PQclear);
        const ExecStatusType s = PQresultStatus(r.get());
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            ADD_FAILURE() << "raw SQL failed: " << PQerrorMessage(conn_.get()) << "\n" << sql;
    }
    // Rows of a query as text, columns joined with '|', NULL as "<null>".
    std::vector<std::string> Rows(const std::string& sql) const {
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn_.get(), sql.c_str()), &PQclear);
        std::vector<std::string> out;
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            ADD_FAILURE() << "raw SQL failed: " << PQerrorMessage(conn_.get()) << "\n" << sql;
            return out;
        }
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            std::string row;
            for (int j = 0; j < PQnfields(r.get()); ++j) {
                if (j) row += '|';
                row += PQgetisnull(r.get(), i, j) ? "<null>" : PQgetvalue(r.get(), i, j);
            }
            out.push_back(row);
        }
        return out;
    }

  private:
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn_{nullptr, &PQfinish};
};

// Drops the roles of the users and roles of `database` ("name@<database>"), its owner
// role among them, once the database is gone.
inline void DropRolesOf(const Admin& admin, const std::string& database) {
    for (const std::string& role :
         admin.Rows("select quote_ident(rolname) from pg_roles where right(rolname, " +
                    std::to_string(database.size() + 1) + ") = '@" + database + "'"))
        admin.Exec("drop role " + role);
}

// Drops database `name` of the cluster, with the sessions still on it and the roles of its
// users and roles.
inline void DropDatabase(const std::string& name) {
    Admin admin;
    admin.Exec("drop database if exists " + name + " with (force)");
    DropRolesOf(admin, name);
}

// A database of its own for one test program (`suffix` tells several apart), dropped at
// the end with the sessions still on it and the roles of its users and roles
// ("name@<database>", which the cluster keeps apart from any database). `Locator()` is
// the cluster's connection text naming it.
class TestDatabase {
  public:
    explicit TestDatabase(const std::string& suffix = "")
        : name_("alcadas_test_" + std::to_string(getpid()) + suffix) {
        Admin admin;
        admin.Exec("drop database if exists " + name_);
        DropRoles(admin);
        admin.Exec("create database " + name_);
    }
    ~TestDatabase() {
        Admin admin;
        admin.Exec("drop database if exists " + name_ + " with (force)");
        DropRoles(admin);
    }
    const std::string& name() const { return name_; }
    std::string Locator() const { return ClusterConnection() + " dbname=" + name_; }

  private:
    void DropRoles(const Admin& admin) const { DropRolesOf(admin, name_); }

    std::string name_;
};

}  // namespace pgtest

// Skips the test when no cluster is given (scripts/test always gives one).
#define REQUIRE_PG_CLUSTER()                                                          \
    do {                                                                              \
        if (pgtest::ClusterConnection().empty())                                      \
            GTEST_SKIP() << "no PostgreSQL cluster (run through scripts/pg-cluster)"; \
    } while (0)
