// Test helpers: a fresh SQLite database file per test, raw access to it that does not go
// through the layer under test, and a connection on it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "support/temp_dir.h"

namespace dbtest {

class TempDb {
  public:
    TempDb() : path_(dir_ / "test.db") {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        sqlite3_close(db);
    }
    const std::string& path() const { return path_; }
    // The folder of the database, removed with it (for other files of a test).
    const testsupport::TempDir& dir() const { return dir_; }

    // Runs SQL directly with SQLite (set-up and checks).
    void Exec(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        const std::string msg = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        if (rc != SQLITE_OK) ADD_FAILURE() << "raw SQL failed: " << msg << "\n" << sql;
    }
    // Rows of a query as text, columns joined with '|', NULL as "<null>".
    std::vector<std::string> Rows(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        std::vector<std::string> out;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "raw SQL failed: " << sqlite3_errmsg(db) << "\n" << sql;
        } else {
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    if (i) row += '|';
                    const unsigned char* t = sqlite3_column_text(st, i);
                    row += t ? reinterpret_cast<const char*>(t) : "<null>";
                }
                out.push_back(row);
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    std::string Scalar(const std::string& sql) const {
        auto r = Rows(sql);
        return r.empty() ? "<none>" : r.front();
    }

  private:
    testsupport::TempDir dir_{"db-test"};
    std::string path_;
};

inline void Connect(db::TConnection& c, const std::string& path) {
    c.SetDriverName("SQLite");
    c.Params().SetValue("Database", path);
}

inline void SetSql(db::TQuery& q, const std::string& text) {
    q.SQL.SetText(text);
}

// The connection's type mapping for the ERP: exact decimals by precision and scale.
inline std::vector<db::TMapRule> ErpMapRules() {
    using db::DriverType;
    return {
        {DriverType::DecimalHigh, db::ftFloat, 0, 38, 1, 38},
        {DriverType::Decimal, db::ftShortint, 0, 2, 0, 0},
        {DriverType::Decimal, db::ftSmallint, 3, 4, 0, 0},
        {DriverType::Decimal, db::ftInteger, 5, 8, 0, 0},
        {DriverType::DateTime, db::ftTimeStamp, -1, -1, -1, -1},
    };
}

}  // namespace dbtest
