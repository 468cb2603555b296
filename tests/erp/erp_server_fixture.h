// The demo ERP database on a PostgreSQL server for tests, and a fixture that runs a test
// on a database file and on the server (skipped without the cluster of scripts/pg-cluster).
#pragma once

#include "../db/pg_test_util.h"
#include "erp_fixture.h"

namespace erp_test {

// The demo database on the cluster of scripts/pg-cluster, made once per test program.
// Each test starts from the demo as it was made: Restore() brings back the rows of every
// ERP table, the sequences and the clock offset (the tests add no tables, and drop the
// users they add).
class ServerDemo {
  public:
    static ServerDemo& Get() {
        static ServerDemo demo;
        return demo;
    }
    const std::string& locator() const { return locator_; }

    void Restore() {
        std::string sql = "begin; truncate ";
        for (size_t i = 0; i < tables_.size(); ++i) sql += (i ? ", " : "") + tables_[i];
        sql += ";";
        for (size_t i = 0; i < tables_.size(); ++i)
            sql += "insert into " + tables_[i] + " select * from pg_temp.demo_" +
                   std::to_string(i) + ";";
        for (const std::string& s : sequences_)
            sql += "select setval('" + s + "', last_value, is_called) from pg_temp.\"" + s + "\";";
        sql += "update \"ora$cat\".settings set value = '0' where key = 'clock_offset'; commit;";
        admin_.Exec(sql);
    }

  private:
    // The database exists already (empty): the demo makes an engine database of it.
    static std::string MakeDemo(const pgtest::TestDatabase& db) {
        erp::RegisterRoutines();
        erp::CreateDemoDatabase(db.Locator(), TestSecrets().role, TestSecrets().users());
        return db.Locator();
    }

    ServerDemo() : database_("_erp_demo"), locator_(MakeDemo(database_)), admin_(database_.name()) {
        tables_ = admin_.Rows(
            "select format('%I.%I', n.nspname, c.relname) from pg_class c join pg_namespace n "
            "on n.oid = c.relnamespace where c.relkind = 'r' and n.nspname like 'korva%' "
            "order by 1");
        sequences_ = admin_.Rows(
            "select format('%I.%I', n.nspname, c.relname) from pg_class c join pg_namespace n "
            "on n.oid = c.relnamespace where c.relkind = 'S' and n.nspname like 'korva%' "
            "order by 1");
        std::string sql;
        for (size_t i = 0; i < tables_.size(); ++i)
            sql += "create temp table demo_" + std::to_string(i) + " as select * from " +
                   tables_[i] + ";";
        for (const std::string& s : sequences_)
            sql +=
                "create temp table \"" + s + "\" as select last_value, is_called from " + s + ";";
        admin_.Exec(sql);
    }

    pgtest::TestDatabase database_;
    std::string locator_;
    pgtest::Admin admin_;  // holds the saved rows (its temporary tables)
    std::vector<std::string> tables_, sequences_;
};

// The same tests on a database file and on a PostgreSQL server (skipped without one).
class DemoOnBothBackends : public ::testing::TestWithParam<std::string>, protected DemoFixture {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            REQUIRE_PG_CLUSTER();
            erp::RegisterRoutines();
            ServerDemo::Get().Restore();
            path_ = ServerDemo::Get().locator();
            server_ = true;
        } else {
            OpenDemoFile();
        }
    }
};

inline std::string BackendName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

}  // namespace erp_test
