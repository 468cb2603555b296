// Data sources and data links: what bound controls are told, and when.
#include "platform/db/datasource.h"

#include <gtest/gtest.h>

#include "db_test_util.h"

namespace {

using dbtest::Connect;
using dbtest::SetSql;

// Drives a small cached query behind a data source and compares the notifications a bound link
// wrote down with the expected lists. The link turns the change callbacks into strings, and taking
// the list empties it, so a comparison covers just the calls made since the last one. The fixture
// builds the chain from connection to query to source to link and throws away what the wiring
// itself caused.
class RecordingLink : public db::TDataLink {
  public:
    std::vector<std::string> events;
    std::string pending;  // a value typed into the control and not yet handed over
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int d) override { events.push_back("scrolled " + std::to_string(d)); }
    void RecordChanged(db::TField* f) override { events.push_back("field " + f->FieldName()); }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "not editing"); }
    // Empty text means nothing was typed, so the field keeps its value. Clearing after the write
    // stops a later request from storing the same text again.
    void UpdateData() override {
        if (!pending.empty()) {
            DataSet()->FieldByName("nome").SetAsString(pending);
            pending.clear();
        }
    }
    std::vector<std::string> Take() {
        auto r = std::move(events);
        events.clear();
        return r;
    }
};

class DataSourceTest : public testing::Test {
  protected:
    void SetUp() override {
        tmp.Exec(
            "CREATE TABLE t (id NUMBER(10) PRIMARY KEY, nome VARCHAR2(20));"
            "INSERT INTO t VALUES (1, 'um'); INSERT INTO t VALUES (2, 'dois');");
        Connect(conn, tmp.path());
        SetSql(q, "SELECT * FROM t ORDER BY id");
        q.SetCachedUpdates(true);
        ds.SetDataSet(&q);
        link.SetDataSource(&ds);
        link.Take();
    }
    // Members are destroyed from the last to the first: the link leaves before its source, the
    // query before its connection, and the database folder goes last.
    dbtest::TempDb tmp;
    db::TConnection conn;
    db::TQuery q{&conn};
    db::TDataSource ds;
    RecordingLink link;
};

TEST_F(DataSourceTest, LinksHearOpeningMovesEditsAndClosing) {
    std::vector<std::string> sourceEvents;
    ds.OnStateChange = [&](db::TDataSource& s) {
        sourceEvents.push_back("state " + std::to_string(s.State()));
    };
    ds.OnDataChange = [&](db::TDataSource&, db::TField* f) {
        sourceEvents.push_back(f ? "data " + f->FieldName() : "data");
    };
    q.Open();
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"active"}));
    q.Next();
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"scrolled 1"}));
    EXPECT_TRUE(link.Edit());  // AutoEdit puts the dataset into edit mode
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"editing"}));
    q.FieldByName("nome").SetAsString("DOIS");
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"field nome"}));
    q.Post();
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"not editing", "changed"}));
    q.Delete();
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"changed"}));
    q.Close();
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"inactive"}));
    // Opening gives the source a state change only. Posting gives two events in a fixed order,
    // state 1 as edit mode ends and then data for the stored record.
    EXPECT_EQ(sourceEvents, (std::vector<std::string>{"state 1", "data", "state 2", "data nome",
                                                      "state 1", "data", "data", "state 0"}));

    ds.AutoEdit = false;
    q.Open();
    link.Take();
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(q.State(), db::dsBrowse);
}

TEST_F(DataSourceTest, DisabledControlsHearOneCatchUpAtTheEnd) {
    q.Open();
    link.Take();
    // Disabling nests: two calls need two EnableControls, and the move, edit and post in between
    // collapse into one event.
    q.DisableControls();
    q.DisableControls();
    q.Next();
    q.Edit();
    q.FieldByName("nome").SetAsString("x");
    q.Post();
    q.EnableControls();
    EXPECT_TRUE(link.Take().empty());  // still disabled once
    q.EnableControls();
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"changed"}));

    // Closing and reopening while disabled leaves no inactive event behind; the link learns just
    // the final state.
    q.DisableControls();
    q.Close();
    q.Open();
    q.EnableControls();
    EXPECT_EQ(link.Take(), (std::vector<std::string>{"active"}));
}

TEST_F(DataSourceTest, APostTakesTheValuePendingInAControl) {
    q.Open();
    q.Edit();
    link.pending = "digitado";  // typed without leaving the control
    // The post must ask its links for pending text before it stores the record, or the typed value
    // would be lost.
    q.Post();
    EXPECT_EQ(q.FieldByName("nome").AsString(), "digitado");
    EXPECT_EQ(q.ChangeCount(), 1);
}

TEST_F(DataSourceTest, DetachingIsSafeInAnyOrder) {
    q.Open();
    {
        RecordingLink second;
        second.SetDataSource(&ds);
        q.Next();
        EXPECT_EQ(second.Take(), (std::vector<std::string>{"active", "scrolled 1"}));
    }  // destroyed while attached
    // This move would call into a destroyed object if the second link had stayed on the source's
    // list.
    q.Prior();
    auto* source = new db::TDataSource(&q);
    RecordingLink third;
    third.SetDataSource(source);
    delete source;  // the link is left without a source
    EXPECT_EQ(third.DataSource(), nullptr);
    EXPECT_FALSE(third.Active());
    db::TDataSource s2;
    RecordingLink fourth;
    fourth.SetDataSource(&s2);
    {
        db::TQuery temp(&conn);
        SetSql(temp, "SELECT 1 AS x");
        s2.SetDataSet(&temp);
        temp.Open();
    }  // dataset destroyed before its data source
    EXPECT_EQ(s2.DataSet(), nullptr);
    EXPECT_EQ(fourth.Take().back(), "inactive");  // told that its dataset is gone
    EXPECT_FALSE(fourth.Active());
    ds.SetEnabled(false);
    EXPECT_EQ(ds.State(), db::dsInactive);
    link.Take();
    // After Next and Prior the query stands on the first of two rows, so this move succeeds and
    // the silence comes from the disabled source alone.
    q.Next();
    EXPECT_TRUE(link.Take().empty());
}

}  // namespace
