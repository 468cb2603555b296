// Sessions: logon, roles and privileges, sequences, routines and blocks, two sessions.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "oracle_fixture.h"
#include "support/child_process.h"
#include "support/wine.h"

namespace {

class SessionTest : public OracleTest {
  protected:
    void SetUp() override {
        OracleTest::SetUp();
        Admin(
            {"CREATE USER KORVA_GER NO AUTHENTICATION", "CREATE USER ana IDENTIFIED BY \"Secret1\"",
             "CREATE USER bia IDENTIFIED BY \"Other2\"",
             "CREATE ROLE KORVA_USER IDENTIFIED BY ROLEPW123", "GRANT CREATE SESSION TO ana",
             "GRANT CREATE SESSION TO bia", "GRANT KORVA_USER TO ana",
             "CREATE TABLE korva_ger.alcada_wf (id_alcada_wf NUMBER(10,0) NOT NULL, "
             "codigo_empresa NUMBER(4) DEFAULT 0 NOT NULL, situacao NUMBER(1), valor NUMBER(15,2), "
             "nome VARCHAR2(10), data_criacao DATE, obs CLOB, PRIMARY KEY (id_alcada_wf))",
             "CREATE SEQUENCE korva_ger.sq_alcada_wf START WITH 10 INCREMENT BY 1",
             "GRANT SELECT, INSERT, UPDATE, DELETE ON korva_ger.alcada_wf TO KORVA_USER",
             "GRANT SELECT ON korva_ger.sq_alcada_wf TO KORVA_USER",
             "GRANT SELECT ON korva_ger.alcada_wf TO bia"});
    }
};

TEST_F(SessionTest, LogonChecksUserAndPassword) {
    EXPECT_NO_THROW(oracle::Session::Logon(path_, "ANA", "Secret1"));
    EXPECT_NO_THROW(oracle::Session::Logon(path_, "ana", "Secret1"));
    const char* denied = "ORA-01017: invalid username/password; logon denied";
    EXPECT_ORA(oracle::Session::Logon(path_, "ana", "secret1"), denied);
    EXPECT_ORA(oracle::Session::Logon(path_, "nobody", "x"), denied);
    EXPECT_ORA(oracle::Session::Logon(path_, "KORVA_GER", ""), denied);
    Admin({"CREATE USER cid IDENTIFIED BY pw"});
    EXPECT_ORA(oracle::Session::Logon(path_, "cid", "pw"), "ORA-01045");
    Admin({"ALTER USER ana IDENTIFIED BY \"New3\""});
    EXPECT_ORA(oracle::Session::Logon(path_, "ana", "Secret1"), denied);
    EXPECT_NO_THROW(oracle::Session::Logon(path_, "ana", "New3"));
}

TEST_F(SessionTest, APostgreSQLServerNameNeverMakesAFileOfThatName) {
    const std::string dir = std::filesystem::path(path_).parent_path().string();
    const std::string server = "host=" + dir + " dbname=erp";  // also a relative file name
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // No server listens there (a folder with no socket, a host name that does not resolve).
#ifdef _WIN32
    // libpq has no Unix-domain sockets on Windows: the folder is a host name, unknown.
    const char* noServer = "ORA-12545";
#else
    const char* noServer = "ORA-12541";
#endif
    EXPECT_ORA(oracle::CreateDatabase(server), noServer);
    EXPECT_ORA(oracle::CreateDatabase("postgresql://db.invalid/erp"), "ORA-12545");
    EXPECT_ORA(oracle::Session::OpenAdministrative(server), noServer);
    EXPECT_ORA(oracle::Session::Logon("postgresql://db.invalid/erp", "ana", "Secret1"),
               "ORA-12545");
    EXPECT_ORA(oracle::CopyDatabase(path_, server), "ORA-01501");
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + server));
    EXPECT_FALSE(std::filesystem::exists(dir + "/postgresql:"));
    std::filesystem::current_path(cwd);
    // "sqlite:" still names a file.
    EXPECT_NO_THROW(oracle::Session::Logon("sqlite:" + path_, "ana", "Secret1"));
}

TEST_F(SessionTest, PasswordsAreStoredOnlyAsHashes) {
    auto rows = admin_->Query("SELECT 1 FROM DUAL");
    ASSERT_EQ(rows.rows.size(), 1u);
    // The catalogue is not reachable through the dialect; read the file directly.
    std::string raw;
    {
        FILE* f = fopen(path_.c_str(), "rb");
        ASSERT_TRUE(f);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) raw.append(buf, n);
        fclose(f);
    }
    for (const char* wal : {"-wal"}) {
        FILE* f = fopen((path_ + wal).c_str(), "rb");
        if (!f) continue;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) raw.append(buf, n);
        fclose(f);
    }
    EXPECT_EQ(raw.find("Secret1"), std::string::npos);
    EXPECT_EQ(raw.find("ROLEPW123"), std::string::npos);
    EXPECT_NE(raw.find("$argon2id$"), std::string::npos);
}

TEST_F(SessionTest, RoleWithPasswordIsEnabledOnlyBySetRole) {
    auto s = oracle::Session::Logon(path_, "ana", "Secret1");
    EXPECT_ORA(s->Query("select * from korva_ger.alcada_wf"),
               "ORA-00942: table or view does not exist");
    EXPECT_ORA(s->Execute("SET ROLE KORVA_USER IDENTIFIED BY wrong"),
               "ORA-01979: missing or invalid password for role 'KORVA_USER'");
    EXPECT_ORA(s->Execute("SET ROLE KORVA_USER"), "ORA-01979");
    EXPECT_ORA(s->Execute("SET ROLE NOSUCH IDENTIFIED BY x"),
               "ORA-01924: role 'NOSUCH' not granted or does not exist");
    s->Execute("SET ROLE KORVA_USER IDENTIFIED BY ROLEPW123");
    EXPECT_EQ(s->Execute("insert into korva_ger.alcada_wf (id_alcada_wf, nome) values (1, 'x')"),
              1);
    EXPECT_EQ(s->Query("select * from korva_ger.alcada_wf").rows.size(), 1u);
    s->Execute("SET ROLE NONE");
    EXPECT_ORA(s->Query("select * from korva_ger.alcada_wf"), "ORA-00942");

    // A user with only SELECT gets "insufficient privileges" for DML.
    auto b = oracle::Session::Logon(path_, "bia", "Other2");
    EXPECT_EQ(b->Query("select nome from korva_ger.alcada_wf").rows.size(), 1u);
    EXPECT_ORA(b->Execute("delete from korva_ger.alcada_wf"), "ORA-01031: insufficient privileges");
    EXPECT_ORA(b->Execute("SET ROLE KORVA_USER IDENTIFIED BY ROLEPW123"), "ORA-01924");
    EXPECT_ORA(b->Query("select korva_ger.sq_alcada_wf.nextval from dual"),
               "ORA-02289: sequence does not exist");
}

TEST_F(SessionTest, ModuleSessionsCannotRunDdl) {
    auto s = oracle::Session::Logon(path_, "ana", "Secret1");
    EXPECT_ORA(s->Execute("CREATE TABLE ana.t (x NUMBER)"), "ORA-01031");
    EXPECT_ORA(s->Execute("GRANT KORVA_USER TO bia"), "ORA-01031");
    EXPECT_ORA(s->SetServerClockOffset(5), "ORA-01031");
}

int64_t NextVal(oracle::Session& s, const std::string& sequence) {
    return s.Query("SELECT " + sequence + ".NEXTVAL SEQUENCIAL FROM DUAL")
        .rows.at(0)
        .at(0)
        .AsInteger();
}

TEST_F(SessionTest, SequenceValuesAreNeverHandedOutTwice) {
    auto s = oracle::Session::Logon(path_, "ana", "Secret1");
    s->Execute("SET ROLE KORVA_USER IDENTIFIED BY ROLEPW123");
    const std::string seq = "KORVA_GER.SQ_ALCADA_WF";  // default cache: 20 values per session
    EXPECT_EQ(NextVal(*s, seq), 10);
    s->StartTransaction();
    EXPECT_EQ(NextVal(*s, seq), 11);
    s->Execute(
        "insert into korva_ger.alcada_wf (id_alcada_wf) values (korva_ger.sq_alcada_wf.nextval)");
    s->Rollback();
    EXPECT_EQ(NextVal(*s, seq), 13);
    // Another session draws while this one holds the write lock: it reserves its own block.
    auto t = oracle::Session::OpenAdministrative(path_);
    s->StartTransaction();
    s->Execute("insert into korva_ger.alcada_wf (id_alcada_wf) values (99)");
    EXPECT_EQ(NextVal(*t, seq), 30);
    s->Commit();
    EXPECT_EQ(s->Query("select korva_ger.sq_alcada_wf.currval from dual").rows[0][0].AsInteger(),
              13);
    // The first session uses up its block and reserves the one after the other's.
    for (int64_t v = 14; v <= 29; ++v) EXPECT_EQ(NextVal(*s, seq), v);
    EXPECT_EQ(NextVal(*s, seq), 50);
    // A session that ends gives up what it reserved: values are skipped, never repeated.
    t.reset();
    EXPECT_EQ(NextVal(*oracle::Session::OpenAdministrative(path_), seq), 70);
}

TEST_F(SessionTest, SequenceCacheSizeIsKeptAndShown) {
    Admin({"CREATE SEQUENCE korva_ger.sq_nocache NOCACHE",
           "CREATE SEQUENCE korva_ger.sq_cache5 START WITH 100 INCREMENT BY -2 CACHE 5"});
    auto t = oracle::Session::OpenAdministrative(path_);
    // NOCACHE: every value is its own reservation, so two sessions alternate.
    EXPECT_EQ(NextVal(*admin_, "korva_ger.sq_nocache"), 1);
    EXPECT_EQ(NextVal(*t, "korva_ger.sq_nocache"), 2);
    EXPECT_EQ(NextVal(*admin_, "korva_ger.sq_nocache"), 3);
    // CACHE 5 with a negative increment: blocks of five going down.
    EXPECT_EQ(NextVal(*admin_, "korva_ger.sq_cache5"), 100);
    EXPECT_EQ(NextVal(*t, "korva_ger.sq_cache5"), 90);
    EXPECT_EQ(NextVal(*admin_, "korva_ger.sq_cache5"), 98);
    const auto rows =
        admin_->Query("select sequence_name, cache_size from dba_sequences order by sequence_name")
            .rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].AsString(), "SQ_ALCADA_WF");
    EXPECT_EQ(rows[0][1].AsInteger(), 20);
    EXPECT_EQ(rows[1][1].AsInteger(), 5);
    EXPECT_EQ(rows[2][1].AsInteger(), 0);
    // Dropped and created again: the values a session had reserved are not used.
    admin_->Execute("DROP SEQUENCE korva_ger.sq_cache5");
    admin_->Execute("CREATE SEQUENCE korva_ger.sq_cache5 START WITH 1000 CACHE 5");
    EXPECT_EQ(NextVal(*t, "korva_ger.sq_cache5"), 1000);
    EXPECT_EQ(NextVal(*admin_, "korva_ger.sq_cache5"), 1005);
}

// Removes every file of the database at `db`.
void RemoveDatabase(const std::string& db) {
    for (const std::string& f : oracle::DatabaseFiles(db)) std::filesystem::remove(f);
}

// Runs `sql` on the SQLite file `file` directly, as damage or an older version would leave it.
void RawExec(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

TEST_F(SessionTest, SequenceCountersSurviveLostWritesAndOlderStores) {
    const std::string seq = "korva_ger.sq_alcada_wf", values = path_ + ".seq-values";
    // Inside a transaction the counter is written without waiting for the disk; the
    // commit records how far the reservation went, so a counter that lost the write (a
    // power failure) still never hands the committed values out again.
    admin_->StartTransaction();
    for (int64_t v = 10; v <= 14; ++v) {
        EXPECT_EQ(NextVal(*admin_, seq), v);
        admin_->Execute("insert into korva_ger.alcada_wf (id_alcada_wf) values (" +
                        std::to_string(v) + ")");
    }
    admin_->Commit();
    admin_.reset();
    std::filesystem::resize_file(values, 64);  // every counter back to "never written"
    EXPECT_EQ(NextVal(*oracle::Session::OpenAdministrative(path_), seq), 30);

    // A database made before the file of counters existed goes on from its store's value.
    std::filesystem::remove(values);
    RawExec(path_ + ".seq",
            "DROP TABLE SLOTS; INSERT OR REPLACE INTO SEQ(NAME, NEXT_VALUE) VALUES "
            "('KORVA_GER.SQ_ALCADA_WF', 500)");
    RawExec(path_, "UPDATE \"ORA$SEQUENCES\" SET SEQ_KEY = NULL; DELETE FROM \"ORA$SEQ_MARKS\"");
    auto s = oracle::Session::OpenAdministrative(path_);
    EXPECT_EQ(NextVal(*s, seq), 500);

    // Dropped and created again, the sequence starts where it is told to.
    s->Execute("DROP SEQUENCE korva_ger.sq_alcada_wf");
    s->Execute("CREATE SEQUENCE korva_ger.sq_alcada_wf START WITH 5");
    EXPECT_EQ(NextVal(*s, seq), 5);
    EXPECT_EQ(NextVal(*oracle::Session::OpenAdministrative(path_), seq), 25);
}

// A child that draws values of a sequence (args: database, sequence, count or -1 for
// "until killed", "tx" to draw inside transactions of ten values each, each inserting its
// values and committing) and writes each one to the pipe as soon as it has it.
const testsupport::ChildBody kDrawValues(
    "draw-values", [](const testsupport::ChildArgs& args, testsupport::PipeWriter& out) {
        const std::string& sequence = args.at(1);
        const long count = std::stol(args.at(2));
        const bool inTransaction = args.at(3) == "tx";
        auto s = oracle::Session::OpenAdministrative(args.at(0));
        for (long i = 0; count < 0 || i < count; ++i) {
            if (inTransaction && i % 10 == 0) {
                if (i > 0) s->Commit();
                s->StartTransaction();
            }
            const int64_t v = NextVal(*s, sequence);
            if (inTransaction)
                s->Execute("insert into korva_ger.alcada_wf (id_alcada_wf) values (" +
                           std::to_string(v) + ")");
            if (!out.Write(&v, sizeof v)) return 3;
        }
        if (inTransaction) s->Commit();
        return 0;
    });

testsupport::ChildProcess StartDrawing(const std::string& path, const std::string& sequence,
                                       testsupport::Pipe& pipe, int count,
                                       bool inTransaction = false) {
    return kDrawValues.Start({path, sequence, std::to_string(count), inTransaction ? "tx" : ""},
                             &pipe);
}

// Reads values written by the drawing children until `count` arrived or they all ended.
std::vector<int64_t> ReadValues(testsupport::Pipe& pipe, size_t count) {
    std::vector<int64_t> out;
    int64_t v = 0;
    while (out.size() < count && pipe.Read(&v, sizeof v) == sizeof v) out.push_back(v);
    return out;
}

class SequenceProcessTest : public SessionTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(SequenceProcessTest, KilledProcessesNeverCauseValuesToBeHandedOutAgain) {
    Admin({(std::string("CREATE SEQUENCE korva_ger.sq_teste ") + GetParam()).c_str()});
    std::set<int64_t> seen;
    // Kills at different points: inside and at the end of reserved blocks, drawing in and
    // outside transactions.
    for (size_t after : {1u, 7u, 20u, 33u, 61u, 5u, 12u, 41u}) {
        testsupport::Pipe pipe;
        testsupport::ChildProcess child =
            StartDrawing(path_, "korva_ger.sq_teste", pipe, -1, /*inTransaction=*/after % 2);
        pipe.CloseWriteEnd();
        const auto values = ReadValues(pipe, after);
        child.Kill();
        child.Wait();
        for (int64_t v : ReadValues(pipe, SIZE_MAX)) seen.insert(v);  // still in the pipe
        ASSERT_EQ(values.size(), after);
        for (int64_t v : values) EXPECT_TRUE(seen.insert(v).second) << "value " << v << " again";
    }
    auto s = oracle::Session::OpenAdministrative(path_);
    for (int i = 0; i < 30; ++i) {
        const int64_t v = NextVal(*s, "korva_ger.sq_teste");
        EXPECT_GT(v, *seen.rbegin());
        EXPECT_TRUE(seen.insert(v).second) << "value " << v << " again";
    }
}

TEST_P(SequenceProcessTest, TwoProcessesDrawingNeverGetTheSameValue) {
    Admin({(std::string("CREATE SEQUENCE korva_ger.sq_teste ") + GetParam()).c_str()});
    testsupport::Pipe pipe;
    const int each = 300;
    testsupport::ChildProcess children[] = {StartDrawing(path_, "korva_ger.sq_teste", pipe, each),
                                            StartDrawing(path_, "korva_ger.sq_teste", pipe, each)};
    pipe.CloseWriteEnd();
    const auto values = ReadValues(pipe, SIZE_MAX);
    for (testsupport::ChildProcess& child : children) {
        const testsupport::ChildExit e = child.Wait();
        EXPECT_TRUE(!e.killed && e.code == 0) << "exit code " << e.code;
    }
    EXPECT_EQ(values.size(), 2u * each);
    EXPECT_EQ(std::set<int64_t>(values.begin(), values.end()).size(), values.size());
}

INSTANTIATE_TEST_SUITE_P(Cache, SequenceProcessTest, ::testing::Values("", "CACHE 3", "NOCACHE"),
                         [](const auto& info) {
                             return std::string(info.param).empty() ? std::string("Default")
                                    : std::string(info.param).substr(0, 5) == "CACHE"
                                        ? std::string("Cache3")
                                        : std::string("NoCache");
                         });

TEST_F(SessionTest, RoutinesRunFromBlocksWithExecutePrivilege) {
    oracle::RegisterRoutine({"KORVA.PKG_TESTE.SET_EMPRESA",
                             false,
                             {"EMPRESA"},
                             db::DriverType::DecimalHigh,
                             [](oracle::RoutineContext& c) {
                                 c.session().SetPackageState("EMPRESA", c.Arg("empresa"));
                                 return sys::Variant();
                             }});
    oracle::RegisterRoutine(
        {"KORVA.PKG_TESTE.GET_EMPRESA",
         true,
         {},
         db::DriverType::DecimalHigh,
         [](oracle::RoutineContext& c) { return c.session().GetPackageState("EMPRESA"); }});
    oracle::RegisterRoutine({"KORVA.PKG_TESTE.FALHA",
                             false,
                             {"P"},
                             db::DriverType::DecimalHigh,
                             [](oracle::RoutineContext& c) -> sys::Variant {
                                 c.Execute(
                                     "insert into korva_ger.alcada_wf (id_alcada_wf) values (:p)",
                                     {{"p", c.Arg(0)}});
                                 oracle::RaiseApplicationError(-20001, "Falhou");
                             }});
    Admin({"CREATE USER KORVA NO AUTHENTICATION"});
    auto s = oracle::Session::Logon(path_, "ana", "Secret1");
    EXPECT_ORA(s->Execute("BEGIN KORVA.PKG_TESTE.SET_EMPRESA(:empresa); END;", {{"empresa", 3.0}}),
               "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'KORVA.PKG_TESTE.SET_EMPRESA' "
               "must be declared");
    Admin({"GRANT EXECUTE ON KORVA.PKG_TESTE TO PUBLIC"});
    s->Execute("BEGIN KORVA.PKG_TESTE.SET_EMPRESA(:empresa); END;", {{"empresa", 3.0}});
    EXPECT_EQ(
        s->Query("select KORVA.PKG_TESTE.Get_Empresa EMPRESA from dual").rows[0][0].AsInteger(), 3);
    s->Execute("begin korva.pkg_teste.set_empresa(empresa => :e); end;", {{"E", 7.0}});
    EXPECT_EQ(s->Query("select korva.pkg_teste.get_empresa() from dual").rows[0][0].AsInteger(), 7);
    // Package state belongs to the session.
    auto other = oracle::Session::Logon(path_, "bia", "Other2");
    EXPECT_TRUE(other->Query("select korva.pkg_teste.get_empresa from dual").rows[0][0].IsNull());
    EXPECT_ORA(s->Execute("begin korva.pkg_teste.set_empresa(outro => 1); end;"), "ORA-06550");
    EXPECT_ORA(s->Execute("begin korva.pkg_teste.nao_existe; end;"), "ORA-06550");

    // A failing routine leaves nothing of the block's work behind.
    s->Execute("SET ROLE KORVA_USER IDENTIFIED BY ROLEPW123");
    EXPECT_ORA(s->Execute("begin insert into korva_ger.alcada_wf (id_alcada_wf) values (1); "
                          "korva.pkg_teste.falha(2); end;"),
               "ORA-20001: Falhou");
    EXPECT_EQ(s->Query("select count(*) from korva_ger.alcada_wf").rows[0][0].AsInteger(), 0);
}

}  // namespace

namespace {

TEST_F(SessionTest, CopiedDatabaseKeepsItsSequencesAndRefusesAForeignStore) {
    auto next = [](oracle::Session& s) {
        return s.Query("select korva_ger.sq_alcada_wf.nextval from dual")
            .rows.at(0)
            .at(0)
            .AsInteger();
    };
    EXPECT_EQ(next(*admin_), 10);
    std::string copy = path_ + ".copy";
    for (const char* suffix : {"", ".seq"}) std::filesystem::remove(copy + suffix);
    oracle::CopyDatabase(path_, copy);
    {
        auto c = oracle::Session::OpenAdministrative(copy);
        EXPECT_EQ(next(*c), 30);  // after the block the original's session reserved
        EXPECT_EQ(c->Query("select count(*) from korva_ger.alcada_wf").rows[0][0].AsInteger(), 0);
    }
    EXPECT_EQ(next(*admin_), 11);  // the two databases go their own ways
    EXPECT_ORA(oracle::CopyDatabase(path_, copy), "ORA-01501");

    // The main file copied without its store: no value is handed out again.
    std::filesystem::remove(copy + ".seq");
    {
        auto c = oracle::Session::OpenAdministrative(copy);
        EXPECT_ORA(next(*c), "ORA-01157");
    }
    // A store of another database next to it is refused too, and so are its counters.
    std::filesystem::copy_file(path_ + ".seq", copy + ".seq");
    {
        auto c = oracle::Session::OpenAdministrative(copy);
        EXPECT_ORA(next(*c), "ORA-01157");
    }
    std::filesystem::remove(copy + ".seq");
    oracle::CopyDatabase(path_, copy + "2");
    std::filesystem::copy_file(copy + "2.seq", copy + ".seq");
    {
        auto c = oracle::Session::OpenAdministrative(copy);
        EXPECT_ORA(next(*c), "ORA-01157");  // the store is the other copy's
    }
    // A store without its counters beside it would start the sequences again.
    std::filesystem::remove(copy + "2.seq-values");
    {
        auto c = oracle::Session::OpenAdministrative(copy + "2");
        EXPECT_ORA(next(*c), "ORA-01157");
    }
    for (const std::string& db : {copy, copy + "2"}) RemoveDatabase(db);
}

}  // namespace

namespace {

// A refused statement undoes its own work only: the transaction keeps what came before.
TEST_F(SessionTest, RefusedStatementIsUndoneAsAStatement) {
    admin_->StartTransaction();
    admin_->Execute("insert into korva_ger.alcada_wf (id_alcada_wf, valor) values (1, 10)");
    admin_->Execute("insert into korva_ger.alcada_wf (id_alcada_wf, valor) values (2, 1e12)");
    // The first row is updated, the second is beyond NUMBER(15,2): the update fails whole.
    EXPECT_ORA(admin_->Execute("update korva_ger.alcada_wf set valor = valor * 1000"), "ORA-01438");
    EXPECT_ORA(admin_->Execute("insert into korva_ger.alcada_wf (id_alcada_wf) values (1)"),
               "ORA-00001");
    auto rows = admin_->Query("select id_alcada_wf, valor from korva_ger.alcada_wf order by 1");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][1].AsFloat(), 10.0);
    EXPECT_TRUE(admin_->InTransaction());
    admin_->Commit();
    EXPECT_EQ(admin_->Query("select count(*) from korva_ger.alcada_wf").rows[0][0].AsInteger(), 2);
}

// A block that reads and then writes, run outside a transaction, takes the write lock as
// it starts: while another session writes it waits, as a plain write does, up to the busy
// timeout; then it fails with ORA-00054 and leaves nothing behind.
TEST_F(SessionTest, BlockThatReadsThenWritesWaitsForAnotherWriter) {
    const char* block =
        "begin "
        "  for r in (select id_alcada_wf from korva_ger.alcada_wf) loop "
        "    update korva_ger.alcada_wf set situacao = 1 where id_alcada_wf = r.id_alcada_wf; "
        "  end loop; "
        "end;";
    auto other = oracle::Session::OpenAdministrative(path_);
    admin_->Execute("insert into korva_ger.alcada_wf (id_alcada_wf) values (1)");
    other->StartTransaction();
    other->Execute("insert into korva_ger.alcada_wf (id_alcada_wf) values (2)");
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->Commit();
    });
    admin_->Execute(block);
    committer.join();
    auto rows = admin_->Query("select count(*) from korva_ger.alcada_wf where situacao = 1");
    EXPECT_EQ(rows.rows[0][0].AsInteger(), 2);

    admin_->Execute("update korva_ger.alcada_wf set situacao = null");
    other->StartTransaction();
    other->Execute("insert into korva_ger.alcada_wf (id_alcada_wf) values (3)");
    EXPECT_ORA(admin_->Execute(block), "ORA-00054");
    other->Rollback();
    rows = admin_->Query("select count(*) from korva_ger.alcada_wf where situacao = 1");
    EXPECT_EQ(rows.rows[0][0].AsInteger(), 0);
}

}  // namespace

namespace {

// Privileges come through roles granted to roles and through PUBLIC, and a change made
// by another session applies to statements already prepared.
TEST_F(SessionTest, PrivilegesFollowRoleChainsPublicAndRevokes) {
    Admin({"CREATE ROLE LEITOR", "GRANT LEITOR TO KORVA_USER",
           "CREATE TABLE korva_ger.publica (x NUMBER(1))",
           "GRANT SELECT ON korva_ger.publica TO PUBLIC",
           "CREATE TABLE korva_ger.lida (x NUMBER(1))",
           "GRANT SELECT ON korva_ger.lida TO LEITOR"});
    auto s = oracle::Session::Logon(path_, "ana", "Secret1");
    EXPECT_NO_THROW(s->Query("select * from korva_ger.publica"));
    EXPECT_ORA(s->Query("select * from korva_ger.lida"), "ORA-00942");
    s->Execute("SET ROLE KORVA_USER IDENTIFIED BY ROLEPW123");
    EXPECT_NO_THROW(s->Query("select * from korva_ger.lida"));

    auto b = oracle::Session::Logon(path_, "bia", "Other2");
    auto prepared = b->Prepare("select count(*) from korva_ger.alcada_wf");
    prepared->Execute();
    prepared->Reset();
    Admin({"REVOKE SELECT ON korva_ger.alcada_wf FROM bia"});
    EXPECT_ORA(prepared->Execute(), "ORA-00942");
    EXPECT_ORA(Admin({"REVOKE SELECT ON korva_ger.alcada_wf FROM bia"}), "ORA-01927");
}

TEST_F(SessionTest, SetRoleTakesThePasswordWithoutStatementText) {
    auto s = oracle::Session::Logon(path_, "ana", "Secret1");
    EXPECT_ORA(s->Query("SELECT COUNT(*) FROM korva_ger.alcada_wf"), "ORA-00942");
    EXPECT_ORA(s->SetRole("KORVA_USER", "wrong"),
               "ORA-01979: missing or invalid password for role 'KORVA_USER'");
    EXPECT_ORA(s->SetRole("NOSUCH", "x"), "ORA-01924");
    s->SetRole("korva_user", "ROLEPW123");
    EXPECT_EQ(s->Query("SELECT COUNT(*) FROM korva_ger.alcada_wf").rows.at(0).at(0).AsInteger(), 0);
}

// ---- database files

// Mode bits are POSIX's: on Windows the files are private through their access list
// (tests/base checks it) and there is nothing to warn about.
#ifndef _WIN32
// The permission bits of a file, -1 when there is none.
int ModeOf(const std::string& f) {
    struct stat st {};
    return ::stat(f.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST_F(SessionTest, DatabaseFilesAndJournalsArePrivateWhateverTheUmask) {
    Admin({"CREATE USER korva NO AUTHENTICATION", "CREATE SEQUENCE korva.sq_t"});
    for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        const std::string made = path_ + ".made", copied = path_ + ".copied";
        const mode_t old = ::umask(mask);
        oracle::CreateDatabase(made);
        oracle::CopyDatabase(path_, copied);
        for (const std::string& db : {made, copied}) {
            // A session that has written to both files keeps their journals open.
            auto s = oracle::Session::OpenAdministrative(db);
            if (db == made) s->Execute("CREATE USER korva NO AUTHENTICATION");
            if (db == made) s->Execute("CREATE SEQUENCE korva.sq_t");
            s->Query("SELECT korva.sq_t.NEXTVAL FROM DUAL");
            for (const std::string& f : {db, db + "-wal", db + "-shm", db + ".seq", db + ".seq-wal",
                                         db + ".seq-shm", db + ".seq-values"})
                EXPECT_EQ(ModeOf(f), 0600) << f;
            EXPECT_TRUE(oracle::ExposedDatabaseFiles(db).empty());
        }
        ::umask(old);
        RemoveDatabase(made);
        RemoveDatabase(copied);
    }
}

TEST_F(SessionTest, OpeningWarnsOnceWhenOthersMayReadTheFiles) {
    EXPECT_TRUE(oracle::ExposedDatabaseFiles(path_).empty());
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    EXPECT_EQ(oracle::ExposedDatabaseFiles(path_),
              std::vector<std::string>{path_ + " (mode 0640)"});
    ::testing::internal::CaptureStderr();
    oracle::Session::OpenAdministrative(path_);
    oracle::Session::Logon(path_, "ana", "Secret1");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "warning: database file " + path_ +
                  " (mode 0640) is readable by other users; make it private with chmod 600\n");
}
#endif

TEST_F(SessionTest, APathThatCannotBeADatabaseFailsWithAClearError) {
    const std::string folder = path_ + ".folder", text = path_ + ".txt";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(text);
        for (int i = 0; i < 100; ++i) out << "SERVER NAME is a text file, not a database\n";
    }
    const struct {
        std::string path, error;
    } cases[] = {
        {folder, "ORA-01034: ORACLE not available (the database path is a folder: " + folder + ")"},
        {text, "ORA-01034: ORACLE not available (not a database of this engine: " + text + ")"},
        {path_ + ".none", "ORA-01034: ORACLE not available (no database file: " + path_ + ".none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        EXPECT_ORA(oracle::Session::Logon(c.path, "ana", "Secret1"), c.error);
        EXPECT_ORA(oracle::Session::OpenAdministrative(c.path), c.error);
    }
    std::filesystem::remove(folder);
    std::filesystem::remove(text);
}

// A name longer than the system allows fails with the system's reason, not as a missing
// file, and nothing is made.
TEST_F(SessionTest, APathTooLongFailsWithTheSystemsReason) {
    if (testsupport::UnderWine())
        GTEST_SKIP() << "Wine reports a name too long as a missing file";
#ifdef _WIN32
    const std::string reason = "ORA-01034: ORACLE not available (";
#else
    const std::string reason = "ORA-01034: ORACLE not available (File name too long: /tmp/xxx";
#endif
    const std::string tooLong = "/tmp/" + std::string(5000, 'x') + ".db";
    const std::string longName = "/tmp/" + std::string(300, 'x') + ".db";
    auto ErrorOf = [](auto&& f) -> std::string {
        try {
            f();
        } catch (const sys::EDatabaseError& e) {
            return e.what();
        }
        return "";
    };
    for (const std::string& path : {tooLong, longName}) {
        SCOPED_TRACE(path.size());
        for (const std::string& error :
             {ErrorOf([&] { oracle::Session::Logon(path, "ana", "Secret1"); }),
              ErrorOf([&] { oracle::Session::OpenAdministrative(path); })}) {
            EXPECT_EQ(error.substr(0, reason.size()), reason) << error;
            EXPECT_EQ(error.find("no database file"), std::string::npos) << error;
        }
    }
    EXPECT_ORA(oracle::CopyDatabase(path_, tooLong), "ORA-01034: ORACLE not available (");
    EXPECT_ORA(oracle::CreateDatabase(tooLong), "ORA-01034: ORACLE not available (");
}

}  // namespace
