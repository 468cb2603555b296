// Datasets through queries: fields, navigation, parameters, editing states, events and
// their order, and client datasets.
#include <gtest/gtest.h>

#include "db_test_util.h"
#include "platform/db/client_dataset.h"

namespace {

using dbtest::Connect;
using dbtest::SetSql;

// Starts each test with a closed query over three rows. Row 2 has no valor and rows 1 and 3 have
// no obs, which the null checks rely on.
class DataSetTest : public testing::Test {
protected:
    void SetUp() override {
        tmp.Exec(
            "CREATE TABLE item (id NUMBER(10) NOT NULL PRIMARY KEY, nome VARCHAR2(30) NOT NULL, "
            "  valor NUMBER(12,2), obs CLOB);"
            "INSERT INTO item VALUES (1, 'um', 1.5, NULL);"
            "INSERT INTO item VALUES (2, 'dois', NULL, 'nota');"
            "INSERT INTO item VALUES (3, 'tres', 3, NULL);");
        Connect(conn, tmp.path());
        conn.MapRules = dbtest::ErpMapRules();
        q.Name = "Q_Item";
        SetSql(q, "SELECT id, nome, valor, obs FROM item WHERE id >= :minimo ORDER BY id");
        // A parameter without a value makes Open fail, so this one is set for all tests here.
        q.ParamByName("minimo").SetAsFloat(1);
    }
    dbtest::TempDb tmp;
    db::TConnection conn;
    db::TQuery q{&conn};
};

TEST_F(DataSetTest, FieldsAreFoundByNameIgnoringCase) {
    q.Open();
    ASSERT_EQ(q.FieldCount(), 4);
    // Comparing addresses shows that lookup by name and by index give the same field object, not a
    // copy.
    EXPECT_EQ(&q.FieldByName("NOME"), &q.Fields(1));
    EXPECT_EQ(q.FindField("Valor"), &q.Fields(2));
    // FindField answers an unknown name with nullptr, while FieldByName throws and names the
    // dataset; use the first where a column may be absent.
    EXPECT_EQ(q.FindField("nada"), nullptr);
    try {
        q.FieldByName("NADA");
        FAIL();
    } catch (const sys::Exception& e) {
        EXPECT_EQ(e.Message(), "Q_Item: Field 'NADA' not found");
    }
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("valor").AsFloat(), 1.5);
    EXPECT_EQ(q.FieldByName("valor").DataType(), db::ftFloat);
    EXPECT_EQ(q.FieldByName("obs").DataType(), db::ftMemo);
    EXPECT_TRUE(q.FieldByName("obs").IsNull());
    EXPECT_EQ(q.FieldByName("obs").AsString(), "");
    EXPECT_TRUE(q.FieldByName("nome").Required);

    // Two columns named nome would make lookup by name ambiguous, so the second becomes nome_1.
    // The join pairs each id with the next, so the first row is "um" with "dois".
    db::TQuery twice(&conn);
    SetSql(twice,
           "SELECT a.nome, b.nome, a.id FROM item a JOIN item b ON b.id = a.id + 1 ORDER BY a.id");
    twice.Open();
    EXPECT_EQ(twice.Fields(1).FieldName(), "nome_1");
    EXPECT_EQ(twice.FieldByName("NOME_1").AsString(), "dois");
    EXPECT_FALSE(q.FieldByName("valor").Required);
}

TEST_F(DataSetTest, NavigatesAndCounts) {
    q.Open();
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 3);
    std::vector<int64_t> ids;
    while (!q.Eof()) {
        ids.push_back(q.FieldByName("id").AsInteger());
        q.Next();
    }
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
    // The Next that sets Eof leaves the cursor on the last row instead of moving beyond it, so the
    // Prior that follows goes to row 2, not back to 3.
    EXPECT_EQ(q.RecNo(), 3);
    q.Prior();
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_FALSE(q.Eof());
    q.First();
    q.Prior();
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.RecNo(), 1);
    q.SetRecNo(99);  // clamped
    EXPECT_EQ(q.RecNo(), 3);
    q.SetRecNo(2);
    EXPECT_EQ(q.FieldByName("nome").AsString(), "dois");
    EXPECT_TRUE(q.Locate("NOME", sys::Variant("tres")));
    EXPECT_EQ(q.RecNo(), 3);
    // The field holds the float 3.0 and the search value is an integer. Variant equality would
    // call them different, so Locate compares numbers by value.
    EXPECT_TRUE(q.Locate("valor", sys::Variant(int64_t{3})));  // numbers compare as numbers
    EXPECT_FALSE(q.Locate("nome", sys::Variant("quatro")));
    // A search that finds nothing leaves the cursor where it was.
    EXPECT_EQ(q.RecNo(), 3);
    q.Last();
    // Last sets Eof at once although a row is current, so a forward loop started here would not
    // run at all.
    EXPECT_TRUE(q.Eof());
    // RowValue counts rows from 0, whereas RecNo counts from 1: row 1 here is the second record,
    // and row 3 lies past the end and reads as null.
    EXPECT_EQ(q.RowValue(1, 1), sys::Variant("dois"));  // any row, cursor unmoved
    EXPECT_TRUE(q.RowValue(3, 1).IsNull());
    EXPECT_EQ(q.RecNo(), 3);

    q.Close();
    q.ParamByName("MINIMO").SetAsInteger(10);
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Eof() && q.Bof());
    // RecNo 0 means that there is no current row; fields can still be read and give null.
    EXPECT_EQ(q.RecNo(), 0);
    EXPECT_TRUE(q.FieldByName("nome").IsNull());
}

TEST_F(DataSetTest, ClosedDatasetsAndMissingParametersFailWithClearErrors) {
    EXPECT_FALSE(q.Active());
    // On a closed dataset the counts answer 0, but reaching for a field, moving or editing throws.
    EXPECT_EQ(q.FieldCount(), 0);
    EXPECT_THROW(q.FieldByName("id"), sys::Exception);
    EXPECT_THROW(q.Next(), sys::Exception);
    EXPECT_THROW(q.Edit(), sys::Exception);
    EXPECT_THROW(q.Delete(), sys::Exception);
    EXPECT_EQ(q.RecordCount(), 0);

    db::TQuery p(&conn);
    SetSql(p, "SELECT * FROM item WHERE id = :id AND nome = :nome");
    p.ParamByName("id").SetAsFloat(1);
    try {
        p.Open();
        FAIL();
    } catch (const sys::Exception& e) {
        EXPECT_EQ(e.Message(), "Parameter 'nome' has no value");
    }
    EXPECT_FALSE(p.Active());
    // An unset parameter stops Open, a null one does not. The condition nome = NULL is true for no
    // row, hence the empty result.
    p.ParamByName("nome").Clear();  // an explicit null is a value
    p.Open();
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_THROW(p.ParamByName("outro"), sys::Exception);

    db::TQuery bad(&conn);
    SetSql(bad, "SELECT * FROM nao_existe");
    try {
        bad.Open();
        FAIL();
    } catch (const sys::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "no such table: nao_existe");
    }
    EXPECT_FALSE(bad.Active());
}

TEST_F(DataSetTest, ChangingTheTextClosesTheQueryAndKeepsParameterValues) {
    q.Open();
    q.SQL.Add("");  // any change closes
    EXPECT_FALSE(q.Active());
    SetSql(q, "SELECT * FROM item WHERE id >= :MINIMO AND id < :maximo");
    // Values are carried over to the new text by name, ignoring case: :MINIMO takes the 1 that was
    // given to :minimo, while the new :maximo starts without a value.
    EXPECT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(q.ParamByName("minimo").AsFloat(), 1.0);
    EXPECT_FALSE(q.ParamByName("maximo").Bound());
}

// A repeated name is listed once, in its first spelling: :a, :B, :a gives a and B. The doubled
// quote in 'it''s :no' does not end the literal, so "no" is not taken for a parameter, and the :=
// of an assignment is passed over.
TEST(ParamNames, SkipsLiteralsCommentsAndAssignments) {
    struct Case {
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {"select * from t where a = :a and b = :B and c = :a", {"a", "B"}},
        {"select ':x', \":y\" from t -- :z\nwhere d = :d /* :w */", {"d"}},
        {"select to_char(d, 'HH24:mi') from t where x = :x1", {"x1"}},
        {"begin v := 1; p(:p_id); end;", {"p_id"}},
        {"select 'it''s :no' from t where e = :e_1$", {"e_1$"}},
    };
    for (const Case& c : cases) EXPECT_EQ(db::ParseParamNames(c.sql), c.names) << c.sql;
}

TEST_F(DataSetTest, EventsFireInThePlatformOrder) {
    std::vector<std::string> log;
    // Makes a handler that adds its own name to the log. The name is captured by value because the
    // parameter is gone once rec returns.
    auto rec = [&log](const char* name) {
        return [&log, name](db::TDataSet&) { log.push_back(name); };
    };
    q.BeforeOpen = rec("BeforeOpen");
    q.AfterOpen = rec("AfterOpen");
    q.BeforeClose = rec("BeforeClose");
    q.AfterClose = rec("AfterClose");
    q.BeforeInsert = rec("BeforeInsert");
    q.AfterInsert = rec("AfterInsert");
    q.BeforeEdit = rec("BeforeEdit");
    q.AfterEdit = rec("AfterEdit");
    q.BeforePost = rec("BeforePost");
    q.AfterPost = rec("AfterPost");
    q.BeforeCancel = rec("BeforeCancel");
    q.AfterCancel = rec("AfterCancel");
    q.BeforeDelete = rec("BeforeDelete");
    q.AfterDelete = rec("AfterDelete");
    q.BeforeScroll = rec("BeforeScroll");
    q.AfterScroll = rec("AfterScroll");
    // Fills both NOT NULL columns, without which the post step below would be refused.
    q.OnNewRecord = [&log](db::TDataSet& ds) {
        log.push_back("OnNewRecord");
        ds.FieldByName("id").SetAsInteger(9);
        ds.FieldByName("nome").SetAsString("nove");
    };
    // With cached updates the posts and the deletion below only change the log, not the table.
    q.SetCachedUpdates(true);

    // Clears the log before the action and compares the whole list after it, so a surplus event
    // fails the step just as a missing or misplaced one does.
    auto step = [&](const char* what, auto action, std::vector<std::string> expected) {
        log.clear();
        action();
        EXPECT_EQ(log, expected) << what;
    };
    // Opening puts the cursor on a first row, so AfterScroll fires, but there is no row to leave
    // and hence no BeforeScroll.
    step("open", [&] { q.Open(); }, {"BeforeOpen", "AfterOpen", "AfterScroll"});
    step("next", [&] { q.Next(); }, {"BeforeScroll", "AfterScroll"});
    step("append", [&] { q.Append(); },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"});
    step("post", [&] { q.Post(); }, {"BeforePost", "AfterPost"});
    step("edit", [&] { q.Edit(); }, {"BeforeEdit", "AfterEdit"});
    step("cancel", [&] { q.Cancel(); }, {"BeforeCancel", "AfterCancel"});
    step("delete", [&] { q.Delete(); },
         {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"});
    // Done outside a step: the next step clears the log, so BeforeEdit and AfterEdit do not appear
    // in its list. The changed value gives the move something to post.
    q.Edit();
    q.FieldByName("nome").SetAsString("mudou");
    step("move posts first", [&] { q.First(); },
         {"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"});
    step("close", [&] { q.Close(); }, {"BeforeClose", "AfterClose"});

    // Switching cached updates off throws while changes are pending; the close above has dropped
    // the change to nome.
    q.SetCachedUpdates(false);
    SetSql(q, "SELECT * FROM item WHERE id > 100");
    // With no rows there is nothing to scroll to, so AfterScroll is missing here.
    step("open empty", [&] { q.Open(); }, {"BeforeOpen", "AfterOpen"});
}

TEST_F(DataSetTest, RaisingEventsAbortCleanly) {
    q.SetCachedUpdates(true);
    q.Open();
    // BeforePost refuses: the record stays in edit mode with what was typed.
    q.BeforePost = [](db::TDataSet& ds) {
        // A null valor reads as 0 and would be refused as well, so this handler has to be replaced
        // before the append further down, which leaves valor empty.
        if (ds.FieldByName("valor").AsFloat() <= 0) throw sys::EAbort();
    };
    q.Edit();
    q.FieldByName("valor").SetAsFloat(-1);
    EXPECT_THROW(q.Post(), sys::EAbort);
    EXPECT_EQ(q.State(), db::dsEdit);
    EXPECT_EQ(q.FieldByName("valor").AsFloat(), -1);
    EXPECT_EQ(q.ChangeCount(), 0);
    q.FieldByName("valor").SetAsFloat(2);
    q.Post();
    EXPECT_EQ(q.ChangeCount(), 1);

    // The required check comes after BeforePost, which may still fill the field.
    q.BeforePost = [](db::TDataSet& ds) {
        if (ds.FieldByName("id").IsNull()) ds.FieldByName("id").SetAsInteger(50);
    };
    q.Append();
    q.FieldByName("nome").SetAsString("x");
    q.Post();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 50);
    // The handler supplies the id again, so nome is the only required field still empty and the
    // message names it.
    q.Append();
    try {
        q.Post();
        FAIL();
    } catch (const sys::Exception& e) {
        EXPECT_EQ(e.Message(), "Q_Item: Field 'nome' must have a value");
    }
    EXPECT_EQ(q.State(), db::dsInsert);
    // The refused record is still in insert state; cancelling removes it so that the count taken
    // below holds posted rows only.
    q.Cancel();

    // A failing OnNewRecord leaves no new record behind.
    const int count = q.RecordCount();
    q.OnNewRecord = [](db::TDataSet&) { throw sys::Exception("sem sequencia"); };
    EXPECT_THROW(q.Append(), sys::Exception);
    // Append has already begun the insertion when the handler throws, so it must undo that and
    // return to browse mode, not leave a half-made row.
    EXPECT_EQ(q.State(), db::dsBrowse);
    EXPECT_EQ(q.RecordCount(), count);

    // BeforeDelete refuses: nothing is deleted.
    q.BeforeDelete = [](db::TDataSet&) { throw sys::EAbort(); };
    EXPECT_THROW(q.Delete(), sys::EAbort);
    EXPECT_EQ(q.RecordCount(), count);
}

TEST_F(DataSetTest, EditingStatesValuesAndOldValues) {
    q.SetCachedUpdates(true);
    q.Open();
    EXPECT_THROW(q.FieldByName("nome").SetAsString("x"), sys::Exception);  // browse mode
    q.Edit();
    EXPECT_EQ(q.State(), db::dsEdit);
    q.FieldByName("nome").SetAsString("UM");
    q.FieldByName("valor").SetAsString("");  // empty text clears a number
    EXPECT_TRUE(q.FieldByName("valor").IsNull());
    EXPECT_EQ(q.FieldByName("nome").OldValue(), sys::Variant("um"));
    EXPECT_EQ(q.FieldByName("valor").OldValue(), sys::Variant(1.5));
    // Empty text means null for a number, but text that is not a number throws instead of being
    // stored as 0.
    EXPECT_THROW(q.FieldByName("valor").SetAsString("abc"), sys::Exception);
    EXPECT_TRUE(q.Modified());
    q.Post();
    EXPECT_EQ(q.FieldByName("nome").AsString(), "UM");
    EXPECT_EQ(q.FieldByName("nome").OldValue(), sys::Variant("um"));  // until committed
    // Posting does not move the baseline, because the log still needs the values as read to locate
    // the row. Committing makes the current values the new originals.
    q.CommitUpdates();
    EXPECT_EQ(q.FieldByName("nome").OldValue(), sys::Variant("UM"));

    // Large objects carry a modified flag while the record is being edited.
    q.Edit();
    EXPECT_FALSE(q.FieldByName("obs").Modified());
    q.FieldByName("obs").SetAsString("novo texto");
    EXPECT_TRUE(q.FieldByName("obs").Modified());
    EXPECT_FALSE(q.FieldByName("nome").Modified());
    q.Cancel();
    EXPECT_FALSE(q.FieldByName("obs").Modified());
    EXPECT_TRUE(q.FieldByName("obs").IsNull());

    // Integer fields keep to their range.
    db::TQuery small(&conn);
    tmp.Exec("CREATE TABLE s (n NUMBER(2)); INSERT INTO s VALUES (1);");
    SetSql(small, "SELECT n FROM s");
    // This query has the mapping rules but no cached updates, and its edit is not posted, so the
    // table s keeps its 1. NUMBER(2) maps to ftShortint, which 300 does not fit.
    small.Open();
    small.Edit();
    EXPECT_THROW(small.FieldByName("n").SetAsInteger(300), sys::Exception);
    small.FieldByName("n").SetAsFloat(2.5);  // rounded half away from zero
    EXPECT_EQ(small.FieldByName("n").Value(), sys::Variant(int64_t{3}));

    // Insert places the row before the current one; Append at the end; an empty
    // dataset's Edit inserts.
    q.SetRecNo(2);
    q.Insert();
    EXPECT_FALSE(q.IsEmpty());
    q.FieldByName("id").SetAsInteger(20);
    q.FieldByName("nome").SetAsString("vinte");
    q.Post();
    EXPECT_EQ(q.RecNo(), 2);
    q.Next();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 2);
    q.Append();
    q.Cancel();
    // Append had moved to the end; Cancel returns to the row that was current before it. The count
    // is the three rows read plus the inserted 20.
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 2);  // back where it was
    EXPECT_EQ(q.RecordCount(), 4);
}

TEST_F(DataSetTest, ClientDataSetCopiesTheProviderRowsAndReopens) {
    db::TDataSetProvider dsp(&q);
    db::TClientDataSet cds(&dsp);
    // Opening runs the whole chain: the provider's query is opened with its stored parameter, its
    // rows and field types are copied into memory, and the query is closed.
    cds.Open();
    EXPECT_FALSE(q.Active());  // the source is read and closed again
    ASSERT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.FieldByName("NOME").AsString(), "um");
    EXPECT_EQ(cds.FieldByName("valor").DataType(), db::ftFloat);

    cds.Close();
    // The copy does not follow its source: the client dataset has to be closed and opened again to
    // see the new text. The value of minimo is kept, so rows 2 and 3 remain.
    SetSql(
        q,
        "SELECT id, nome, valor, obs FROM item WHERE id >= :minimo AND nome <> 'um' ORDER BY id");
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.FieldByName("id").AsInteger(), 2);

    // Edits stay in memory.
    cds.Edit();
    cds.FieldByName("nome").SetAsString("mudou");
    cds.Post();
    // The client dataset logs the edit without cached updates having been switched on, while the
    // table keeps "dois".
    EXPECT_EQ(cds.ChangeCount(), 1);
    EXPECT_EQ(tmp.Scalar("SELECT nome FROM item WHERE id = 2"), "dois");

    // Without a provider there is nothing to read from, so Open throws and the dataset stays
    // closed.
    db::TClientDataSet orphan;
    EXPECT_THROW(orphan.Open(), sys::Exception);
    EXPECT_FALSE(orphan.Active());
}

}  // namespace
