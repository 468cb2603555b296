// Writing changes: the statements generated from the update flags, with and without
// cached updates and with key-only or all-fields row location, and the change log
// through apply, refusal, commit and cancel.
#include <gtest/gtest.h>

#include "db_test_util.h"

namespace {

using dbtest::Connect;
using dbtest::SetSql;

// The flags a detail window gives a row query once it is open: the key alone locates
// the row, looked-up columns are neither written nor compared.
void MarkKeyOnly(db::TDataSet& ds, const std::string& key) {
    // The name comparison is exact, so key must be spelled as the result column is. The >>
    // operator takes one flag out of the set: the other columns keep pfInUpdate and are still
    // written, but they no longer help to locate the row.
    for (int i = 0; i < ds.FieldCount(); ++i) {
        db::TField& f = ds.Fields(i);
        if (f.FieldName() == key)
            f.ProviderFlags = {db::pfInUpdate, db::pfInWhere, db::pfInKey};
        else
            f.ProviderFlags >> db::pfInWhere;
    }
    // FieldByName throws on an unknown name, so this function only suits queries that select both
    // columns. Required is cleared so that a post leaving them empty is not refused.
    for (const char* name : {"NOME_N1", "ULTIMA"}) {
        ds.FieldByName(name).ProviderFlags = {};
        ds.FieldByName(name).Required = false;
    }
}

// Holds the table, connection and query for both suites below. It does not derive from
// testing::Test, so one suite can add TestWithParam and the other Test without ending up with two
// copies of that base.
class RowQueryFixture {
protected:
    // Leaves the query closed, because the suites still have to choose cached updates and set
    // AfterOpen before the first Open.
    void Prepare() {
        tmp.Exec(
            "CREATE TABLE func (username VARCHAR2(30) PRIMARY KEY, nome VARCHAR2(60));"
            "CREATE TABLE regra (ID NUMBER(10) NOT NULL PRIMARY KEY, FAMILIA NUMBER(4), "
            "  NIVEL_1 VARCHAR2(30), VALOR NUMBER(12,2), ALTERADO NUMBER(1));"
            "INSERT INTO func VALUES ('ana', 'Ana Souza');"
            "INSERT INTO regra VALUES (1, 10, 'ana', 100, NULL);"
            "INSERT INTO regra VALUES (2, 20, NULL, NULL, 1);"
            "INSERT INTO regra VALUES (3, 30, 'ana', 300, 0);");
        Connect(conn, tmp.path());
        conn.MapRules = dbtest::ErpMapRules();
        q.Name = "Q_Regra";
        // Row 1 stores NULL in ALTERADO but reads as 0 through coalesce. Comparing the value read
        // with the stored one would never find that row, which is why this column may be written
        // but not compared.
        SetSql(q,
               "SELECT a.ID, a.FAMILIA, a.NIVEL_1, a.VALOR, coalesce(a.ALTERADO, 0) ALTERADO,\n"
               "       n1.nome NOME_N1, a.NIVEL_1 || ' - ' || a.FAMILIA ULTIMA\n"
               "  FROM regra a LEFT JOIN func n1 ON n1.username = a.NIVEL_1\n"
               " ORDER BY a.ID");
        // The statement joins two tables; this names the one that receives the writes.
        q.UpdateTableName = "regra";
    }
    // Members are destroyed in reverse order: the query goes before the connection it is built on,
    // and both go before the database they use.
    dbtest::TempDb tmp;
    db::TConnection conn;
    db::TQuery q{&conn};
};

// One way of writing: id becomes the suffix of the test name, cached chooses between writing at
// Post and writing from the log, and keyOnly chooses whether MarkKeyOnly narrows the row location.
struct Mode {
    const char* id;
    bool cached;
    bool keyOnly;
};

class WriteModeTest : public RowQueryFixture, public testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        Prepare();
        q.SetCachedUpdates(GetParam().cached);
        // A closed query has no fields, so the flags can only be set once it is open; the handler
        // must therefore be in place before Open.
        if (GetParam().keyOnly) q.AfterOpen = [](db::TDataSet& ds) { MarkKeyOnly(ds, "ID"); };
        q.Open();
    }
    // Posts the current record and, with cached updates, applies and commits the log.
    void Save() {
        // Without cached updates Post has already written the row. With them it only adds to the
        // log: ApplyUpdates(-1) tries every record and returns how many were refused, and
        // CommitUpdates empties the log so that a later Save does not write the same change again.
        q.Post();
        if (GetParam().cached) {
            EXPECT_EQ(q.ApplyUpdates(-1), 0);
            q.CommitUpdates();
        }
    }
};

TEST_P(WriteModeTest, UpdateWritesOnlyChangedColumnsOfTheUpdateTable) {
    q.Edit();
    q.FieldByName("nivel_1").SetAsString("O'Brien; DROP TABLE regra");  // bound, never spliced
    q.FieldByName("valor").SetAsFloat(150.25);
    q.FieldByName("alterado").SetAsInteger(1);
    q.FieldByName("ultima").SetAsString("não é coluna da tabela");
    // The query still holds 30 for row 3. If unchanged rows were written too, this 11 would be
    // overwritten, so its survival in the result shows that only the edited row was touched.
    tmp.Exec("UPDATE regra SET FAMILIA = 11 WHERE ID = 3");  // another user, another row
    Save();
    EXPECT_EQ(tmp.Rows("SELECT * FROM regra ORDER BY ID"),
              (std::vector<std::string>{"1|10|O'Brien; DROP TABLE regra|150.25|1",
                                        "2|20|<null>|<null>|1", "3|11|ana|300|0"}));
}

// In SQL a comparison with NULL is never true, so locating row 2 by all its fields needs a null
// test for NIVEL_1 and VALOR instead of an equality with the value read.
TEST_P(WriteModeTest, NullValuesAsReadStillLocateTheRow) {
    q.SetRecNo(2);  // NIVEL_1 and VALOR are null
    q.Edit();
    q.FieldByName("valor").SetAsFloat(0.01);
    Save();
    EXPECT_EQ(tmp.Scalar("SELECT VALOR FROM regra WHERE ID = 2"), "0.01");
}

TEST_P(WriteModeTest, InsertAndDeleteReachTheTable) {
    q.Append();
    q.FieldByName("id").SetAsFloat(4);
    q.FieldByName("familia").SetAsInteger(40);
    q.FieldByName("alterado").SetAsInteger(1);
    q.FieldByName("nome_n1").SetAsString("looked up, never written");
    Save();
    // Save leaves the cursor on the appended row, so First is needed to make the deletion hit ID
    // 1. The count then ends at 3 + 1 - 1 = 3.
    q.First();
    q.Delete();
    if (GetParam().cached) {
        EXPECT_EQ(q.ApplyUpdates(), 0);
        q.CommitUpdates();
    }
    EXPECT_EQ(tmp.Rows("SELECT * FROM regra ORDER BY ID"),
              (std::vector<std::string>{"2|20|<null>|<null>|1", "3|30|ana|300|0",
                                        "4|40|<null>|<null>|1"}));
    EXPECT_EQ(q.RecordCount(), 3);
}

// The query was opened in SetUp and still holds FAMILIA 10 while the table now has 99. Locating by
// all fields looks for 10 and finds no row, so VALOR stays 100; locating by key alone finds ID 1
// and writes 111. In both cases 99 survives, since FAMILIA was not edited.
TEST_P(WriteModeTest, AConcurrentChangeOfAComparedColumnRefusesTheUpdate) {
    tmp.Exec("UPDATE regra SET FAMILIA = 99 WHERE ID = 1");
    q.Edit();
    q.FieldByName("valor").SetAsFloat(111);
    const bool keyOnly = GetParam().keyOnly;
    if (!GetParam().cached) {
        if (keyOnly) {
            q.Post();
        } else {
            try {
                q.Post();
                FAIL() << "expected the row not to be found";
            } catch (const sys::EDatabaseError& e) {
                EXPECT_EQ(e.Message(), "Record not found or changed by another user");
            }
            EXPECT_EQ(q.State(), db::dsEdit);  // the user can correct and post again
        }
    } else {
        // Here Post only fills the log, so the refusal shows up later, as a count of 1 and an
        // error text on the record. The record is there in both cases because CommitUpdates has
        // not run.
        q.Post();
        EXPECT_EQ(q.ApplyUpdates(-1), keyOnly ? 0 : 1);
        ASSERT_EQ(q.ChangeCount(), 1);
        EXPECT_EQ(q.ChangeLog()[0].Error.empty(), keyOnly);
    }
    EXPECT_EQ(tmp.Scalar("SELECT FAMILIA || '|' || VALOR FROM regra WHERE ID = 1"),
              keyOnly ? "99|111" : "99|100");
}

// The id strings serve as test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, WriteModeTest,
    testing::Values(Mode{"direct_all_fields", false, false}, Mode{"direct_key_only", false, true},
                    Mode{"cached_all_fields", true, false}, Mode{"cached_key_only", true, true}),
    [](const testing::TestParamInfo<Mode>& i) { return std::string(i.param.id); });

class ChangeLogTest : public RowQueryFixture, public testing::Test {
protected:
    void SetUp() override {
        Prepare();
        q.SetCachedUpdates(true);
        q.AfterOpen = [](db::TDataSet& ds) { MarkKeyOnly(ds, "ID"); };
        q.Open();
    }
    // Walks the whole dataset, which posts a record still being edited and leaves the cursor at
    // the end; call First or SetRecNo before relying on the current row.
    std::vector<int64_t> Ids() {
        std::vector<int64_t> ids;
        for (q.First(); !q.Eof(); q.Next()) ids.push_back(q.FieldByName("ID").AsInteger());
        return ids;
    }
};

// Uses a second query with the same text but without the AfterOpen handler, so the flags seen are
// those that opening itself assigns.
TEST_F(ChangeLogTest, DefaultFlagsFollowWhereEachColumnComesFrom) {
    db::TQuery plain(&conn);
    SetSql(plain, q.SQL.Text());
    plain.UpdateTableName = "regra";
    plain.Open();
    const db::TProviderFlags both{db::pfInUpdate, db::pfInWhere};
    EXPECT_EQ(plain.FieldByName("ID").ProviderFlags, both);
    EXPECT_TRUE(plain.FieldByName("ID").Required);
    EXPECT_EQ(plain.FieldByName("VALOR").ProviderFlags, both);
    // computed, but named like a column of the table: written, never compared
    EXPECT_EQ(plain.FieldByName("ALTERADO").ProviderFlags, db::TProviderFlags{db::pfInUpdate});
    // another table's column and a computed one: neither written nor compared
    EXPECT_TRUE(plain.FieldByName("NOME_N1").ProviderFlags.Empty());
    EXPECT_FALSE(plain.FieldByName("NOME_N1").Required);
    EXPECT_TRUE(plain.FieldByName("ULTIMA").ProviderFlags.Empty());
    EXPECT_EQ(plain.FieldByName("NOME_N1").BaseTable(), "func");
}

TEST_F(ChangeLogTest, OneRecordPerChangedRowWithOriginalAndCurrentValues) {
    q.Edit();
    q.FieldByName("valor").SetAsFloat(1);
    q.Post();
    q.Edit();
    q.FieldByName("valor").SetAsFloat(2);
    q.Post();
    ASSERT_EQ(q.ChangeCount(), 1);
    // Refers into the log itself, so it must not be used after the next Post, which drops this
    // record. Index 3 is VALOR, counted from 0 in the order of the select list.
    const db::TChangeRecord& mod = q.ChangeLog()[0];
    EXPECT_EQ(mod.Kind, db::TUpdateKind::ukModify);
    EXPECT_EQ(mod.OldValues[3], sys::Variant(100.0));
    EXPECT_EQ(mod.NewValues[3], sys::Variant(2.0));

    q.Edit();  // changed back: nothing left to write
    q.FieldByName("valor").SetAsFloat(100);
    q.Post();
    // Two edits took VALOR from 100 to 1 to 2 within one record; the third brings it back to the
    // original 100, so the record disappears instead of becoming an update without effect.
    EXPECT_EQ(q.ChangeCount(), 0);
    EXPECT_FALSE(q.UpdatesPending());

    q.Append();  // inserted then deleted: never reaches the database
    q.FieldByName("id").SetAsInteger(9);
    q.Post();
    EXPECT_EQ(q.ChangeLog()[0].Kind, db::TUpdateKind::ukInsert);
    q.Delete();
    EXPECT_EQ(q.ChangeCount(), 0);

    q.First();  // changed then deleted: deleted by its values as read
    q.Edit();
    q.FieldByName("familia").SetAsInteger(77);
    q.Post();
    q.Delete();
    ASSERT_EQ(q.ChangeCount(), 1);
    EXPECT_EQ(q.ChangeLog()[0].Kind, db::TUpdateKind::ukDelete);
    // Index 1 is FAMILIA: the record keeps the 10 that was read, not the 77 posted afterwards,
    // because the table still holds 10.
    EXPECT_EQ(q.ChangeLog()[0].OldValues[1], sys::Variant(int64_t{10}));
    EXPECT_EQ(q.ApplyUpdates(), 0);
    EXPECT_EQ(tmp.Scalar("SELECT count(*) FROM regra WHERE ID = 1"), "0");
}

TEST_F(ChangeLogTest, CancelUpdatesRestoresTheRowsAsRead) {
    q.SetRecNo(2);
    q.Delete();
    q.First();
    q.Edit();
    q.FieldByName("nivel_1").SetAsString("bia");
    q.Post();
    q.Append();
    q.FieldByName("id").SetAsInteger(8);
    q.Post();
    q.Edit();  // a record in edit mode is cancelled too
    q.FieldByName("familia").SetAsInteger(5);
    EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 3, 8}));

    // Undoes all three kinds of change: the deleted row 2 returns to its old place between 1 and
    // 3, row 1 gets "ana" back and the inserted row 8 vanishes. The table still has three rows
    // because nothing was applied.
    q.CancelUpdates();
    EXPECT_EQ(q.State(), db::dsBrowse);
    EXPECT_EQ(q.ChangeCount(), 0);
    EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 2, 3}));
    q.First();
    EXPECT_EQ(q.FieldByName("nivel_1").AsString(), "ana");
    EXPECT_EQ(tmp.Scalar("SELECT count(*) FROM regra"), "3");
}

TEST_F(ChangeLogTest, RefusedRowsStayInTheLogAndAreCounted) {
    q.First();
    q.Edit();
    q.FieldByName("valor").SetAsFloat(101);
    q.Post();
    q.Append();
    q.FieldByName("id").SetAsInteger(3);  // duplicate key: the database refuses it
    q.Post();
    q.Append();
    q.FieldByName("id").SetAsInteger(5);
    q.Post();

    // The log holds the update of row 1, the insert of 3 and the insert of 5, in that order. With
    // a limit of 0 the second record ends the run, so the third is not tried.
    EXPECT_EQ(q.ApplyUpdates(0), 1);  // stops at the first refusal
    EXPECT_EQ(tmp.Scalar("SELECT count(*) FROM regra WHERE ID = 5"), "0");
    // The update of row 1 is sent a second time. That succeeds because the key alone locates the
    // row; its VALOR is already 101, no longer the 100 that was read.
    EXPECT_EQ(q.ApplyUpdates(-1), 1);  // everything again: applied rows stay until committed
    ASSERT_EQ(q.ChangeCount(), 3);
    EXPECT_TRUE(q.ChangeLog()[0].Error.empty());
    EXPECT_NE(q.ChangeLog()[1].Error.find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_EQ(q.ChangeLog()[1].ErrorCode, SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_TRUE(q.ChangeLog()[2].Error.empty());
    EXPECT_EQ(tmp.Scalar("SELECT count(*) FROM regra WHERE ID = 5"), "1");
}

TEST_F(ChangeLogTest, AFailedApplyInATransactionLeavesNothingHalfWritten) {
    q.First();
    q.Edit();
    q.FieldByName("valor").SetAsFloat(555);
    q.Post();
    q.Append();
    q.FieldByName("id").SetAsInteger(2);  // duplicate
    q.Post();

    conn.StartTransaction();
    EXPECT_EQ(q.ApplyUpdates(-1), 1);
    // The update of row 1 had gone through before the insert was refused; the rollback takes it
    // back. The log must survive this, or the retry below would have nothing to write for row 1.
    conn.Rollback();
    EXPECT_EQ(tmp.Scalar("SELECT VALOR FROM regra WHERE ID = 1"), "100");
    ASSERT_EQ(q.ChangeCount(), 2);  // the log is as it was

    // The cursor is still on the appended row. Correcting it changes the pending insert from 2 to
    // 6 within the same record, so the retry writes both changes.
    q.Edit();  // the user corrects the refused row and saves again
    q.FieldByName("id").SetAsInteger(6);
    q.Post();
    conn.StartTransaction();
    EXPECT_EQ(q.ApplyUpdates(-1), 0);
    conn.Commit();
    // Comes after the database commit: clearing the log first would lose the changes if the commit
    // failed.
    q.CommitUpdates();
    EXPECT_EQ(q.ChangeCount(), 0);
    EXPECT_EQ(tmp.Scalar("SELECT VALOR FROM regra WHERE ID = 1"), "555");
    EXPECT_EQ(tmp.Scalar("SELECT count(*) FROM regra WHERE ID = 6"), "1");
}

TEST_F(ChangeLogTest, ApplyingFromAfterPostInsideAnOuterApplyWritesOnce) {
    // A window applies its changes after each post, and its save posts before applying:
    // the inner apply writes and commits, the outer one finds nothing left.
    auto apply = [this](db::TQuery& query) {
        // The outer call starts the transaction, then CheckBrowseMode posts the open edit and
        // AfterPost enters this function again. The inner call finds the transaction running and
        // the dataset in browse mode, so it neither starts another nor posts again, which ends the
        // recursion.
        if (!conn.InTransaction()) conn.StartTransaction();
        query.CheckBrowseMode();
        EXPECT_EQ(query.ApplyUpdates(-1), 0);
        // The inner call has already committed by the time the outer one gets here; without this
        // test the outer Commit would throw.
        if (conn.InTransaction()) conn.Commit();
        query.CommitUpdates();
    };
    int inner = 0;
    q.AfterPost = [&](db::TDataSet&) {
        ++inner;
        apply(q);
    };
    q.Edit();
    q.FieldByName("nivel_1").SetAsString("carla");
    apply(q);
    EXPECT_EQ(inner, 1);
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(q.ChangeCount(), 0);
    EXPECT_EQ(tmp.Scalar("SELECT NIVEL_1 FROM regra WHERE ID = 1"), "carla");
}

TEST_F(ChangeLogTest, WritingNeedsASafeUpdateTableAndAWayToLocateTheRow) {
    q.First();
    q.Edit();
    q.FieldByName("valor").SetAsFloat(1);
    q.Post();
    // A table name cannot be bound as a parameter and has to go into the statement text, so an
    // unfit name makes the whole call throw instead of being counted as a refused row.
    q.UpdateTableName = "regra; DELETE FROM regra";
    EXPECT_THROW(q.ApplyUpdates(), sys::Exception);
    q.UpdateTableName = "regra";
    // An UPDATE without a condition would change all three rows. The record is refused instead,
    // with the reason in its Error, and it stays pending.
    q.FieldByName("ID").ProviderFlags >> db::pfInWhere;  // nothing locates the row
    EXPECT_EQ(q.ApplyUpdates(), 1);
    EXPECT_NE(q.ChangeLog()[0].Error.find("pfInWhere"), std::string::npos);
    EXPECT_EQ(tmp.Scalar("SELECT count(*) FROM regra WHERE VALOR = 1"), "0");  // no row touched
    EXPECT_THROW(q.SetCachedUpdates(false), sys::Exception);                   // changes pending
}

}  // namespace
