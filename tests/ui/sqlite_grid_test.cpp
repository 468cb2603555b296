// A grid over a real query on the plain SQLite driver: rows read without moving the query,
// a cell typed and posted, the row written.
#include <gtest/gtest.h>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_driver.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/scripted_user.h"
#include "support/temp_dir.h"
#include "ui_test_support.h"

using namespace ui;

TEST(GridOnQuery, ShowsSortsEditsAndPostsThroughTheQuery) {
    const testsupport::TempDir dir("ui-test");
    const std::string path = dir / "grid.db";
    db::RegisterSQLiteDriver();
    db::TConnection conn;
    conn.SetDriverName("SQLite");
    conn.Params().SetValue("Database", path);
    conn.Params().SetValue("OpenMode", "Create");
    // Each statement gets its own short-lived query. The rows are inserted so that id order
    // (Zinco, aço, Bronze) differs from name order, which makes the grid's sort visible.
    for (const char* sql :
         {"create table regra (id number(10) primary key, nome varchar2(40), valor number(15,2))",
          "insert into regra values (1, 'Zinco', 10.5)",
          "insert into regra values (2, 'aço', 2000)",
          "insert into regra values (3, 'Bronze', null)"}) {
        db::TQuery exec(&conn);
        exec.SQL.Add(sql);
        exec.ExecSQL();
    }
    {
        // The block ends before the check below, so the form, the data source and this query are
        // gone when the table is read again.
        db::TQuery q(&conn);
        q.SQL.Add("select id, nome, valor from regra order by id");
        q.UpdateTableName = "regra";
        int scrolls = 0;
        q.AfterScroll = [&](db::TDataSet&) { ++scrolls; };
        db::TDataSource ds(&q);

        TScriptedUser user(uitest::ReportToGTest());
        TForm form(nullptr);
        form.SetName("F_Query");
        auto* grid = new TcxGrid(&form);
        grid->SetParent(&form);
        auto* view = new TcxGridDBTableView(&form);
        auto* level = new TcxGridLevel(&form);
        level->SetGridView(view);
        grid->AddLevel(level);
        auto* nome = view->CreateColumn(&form, "colNome");
        nome->DataBinding.FieldName = "NOME";
        nome->SetSortOrder(TcxDataSortOrder::soAscending);
        auto* valor = view->CreateColumn(&form, "colValor");
        valor->DataBinding.FieldName = "VALOR";
        valor->SetPropertiesClass<TcxCurrencyEditProperties>();
        // In plain byte order the lowercase "aço" would come last, after "Zinco", so the row
        // checks below depend on this option.
        view->OptionsData.CaseInsensitive = true;
        view->SetDataSource(&ds);
        q.Open();
        // Opening may move the cursor itself; from here on the counter shows only scrolls caused
        // by reading cells.
        scrolls = 0;
        ASSERT_EQ(view->RowCount(), 3);
        // Sorted without regard to case: aço, Bronze, Zinco.
        EXPECT_EQ(view->CellText(0, nome), "aço");
        EXPECT_EQ(view->CellText(1, nome), "Bronze");
        EXPECT_EQ(view->CellText(2, nome), "Zinco");
        EXPECT_EQ(view->CellText(0, valor), "2.000,00");
        EXPECT_EQ(view->CellText(1, valor), "");
        EXPECT_EQ(view->CellText(2, valor), "10,50");
        EXPECT_EQ(scrolls, 0);
        // Registered before ShowModal, which does not return until the window closes; the script
        // therefore has to end by closing the form.
        user.WhenModal("F_Query", [&](TCustomForm&) {
            user.TypeCell(view, 1, valor, "1.250,75");  // Bronze
            user.ClickCell(view, 2, nome);              // leaving the row posts it
            user.CloseWindow(&form);
        });
        form.ShowModal();
        EXPECT_EQ(q.State(), db::dsBrowse);
        // Grid row 2 is the query's first record, id 1: the grid's sort leaves the query's own
        // order alone, and a click has to map back to it.
        EXPECT_EQ(q.FieldByName("NOME").AsString(), "Zinco");
    }
    db::TQuery check(&conn);
    // A new query reads the value from the table, not from the edited query's rows. Id 3 is
    // Bronze, whose null became 1250.75 from the typed "1.250,75".
    check.SQL.Add("select valor from regra where id = 3");
    check.Open();
    EXPECT_DOUBLE_EQ(check.FieldByName("VALOR").AsFloat(), 1250.75);
    check.Close();
    conn.Close();
}
