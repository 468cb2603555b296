/*
 * Drives the list and detail base windows through a scripted user and checks the toolbar, the
 * keyboard, saving, deleting and the read-only mode. Two small windows derived from those bases
 * supply the controls, and the fixture supplies a query with cached updates over the rule sets.
 * For a modal window the test first registers a script with WhenModal, then calls the routine that
 * opens the window; the script runs while that call is still waiting. Afterwards Verify checks the
 * script, and counts taken in an administrator's session show what really reached the database.
 */
#include <gtest/gtest.h>

#include "erp/admin.h"
#include "forms/detail_grid_xe.h"
#include "forms/entry_grid_xe.h"
#include "module/module_fixture.h"
#include "module/utilitarios.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/scripted_user.h"

namespace {

using erp_test::ErrorOf;

// Turns a complaint of the scripted user into a test failure that does not stop the test, so the
// rest of the script can still run and close the modal window.
ui::TScriptedUser::FailureHandler Report() {
    return [](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; };
}

// A focusable control of the window, in creation (tab) order.
template <class C>
C* AddControl(ui::TCustomForm* form, const char* name) {
    // The order of the calls to this function decides where Enter goes next, so moving a call
    // changes what the keyboard tests see.
    auto* c = new C(form);
    c->SetName(name);
    c->SetParent(form);
    c->SetTabStop(true);
    return c;
}

// A list window over the rule sets, with an edit box and both kinds of grid.
class TTestList : public forms::TCF_EntryGridXE {
  public:
    explicit TTestList(ui::TComponent* owner) : TCF_EntryGridXE(owner) {
        SetName("F_TestList");
        // Enter is expected to go from Edit1 to Grid and from there to DBGrid.
        Edit1 = AddControl<ui::TEdit>(this, "Edit1");
        Grid = AddControl<ui::TcxGrid>(this, "Grid");
        DBGrid = AddControl<ui::TDBGrid>(this, "DBGrid");
        DBGrid->SetDataSource(&dsMainTable);
        // Two columns are the least with which the test can see Enter advance to the next column
        // and wrap back to the first.
        DBGrid->AddColumn("ID_ALCADA_WF");
        DBGrid->AddColumn("CODIGO_EMPRESA");
        // The value 0 lifts the condition and gives all rule sets; a company without any, such as
        // 99 in the tests, gives an empty query.
        MainTable.SQL.SetText(
            "select id_alcada_wf, codigo_empresa, situacao, ativo from korva_ger.alcada_wf\n"
            " where codigo_empresa = :empresa or :empresa = 0");
    }
    void OpenFor(double empresa) {
        // Closing first makes the new value count, since the query is run again when it opens. The
        // opening is also the moment at which the toolbar is expected to follow the data.
        MainTable.Close();
        MainTable.ParamByName("empresa").SetAsFloat(empresa);
        MainTable.Open();
    }
    // Lets a test play the user who may not delete without changing any rights in the database.
    void SetNotDelete(bool v) { notDelete = v; }
    ui::TEdit* Edit1;
    ui::TcxGrid* Grid;
    ui::TDBGrid* DBGrid;
};

// A detail window with an edit box, a memo, both kinds of grid and an exit handler.
class TTestDetail : public forms::TCF_DetailGridXE {
  public:
    explicit TTestDetail(ui::TComponent* owner) : TCF_DetailGridXE(owner) {
        SetName("F_TestDetail");
        Edit1 = AddControl<ui::TEdit>(this, "Edit1");
        Memo1 = AddControl<ui::TMemo>(this, "Memo1");
        Grid = AddControl<ui::TcxGrid>(this, "Grid");
        DBGrid = AddControl<ui::TDBGrid>(this, "DBGrid");
        // These assignments are how the window's events reach the inherited handlers. A detail
        // window built in code needs them just as one with a design would.
        OnClose = [this](ui::TObject* s, ui::TCloseAction& a) { FormClose(s, a); };
        OnActivate = [this](ui::TObject* s) { FormActivate(s); };
        OnShow = [this](ui::TObject* s) { FormShow(s); };
        // The exit handler writes the edit box into the record, as a data-bound editor
        // would when the user leaves it.
        Edit1->OnExit = [this](ui::TObject*) {
            // Counts how often the box was left, which lets a test see that closing the window
            // leaves the box first.
            ++exits;
            // An empty box writes nothing, so passing through it does not turn an untouched record
            // into a changed one. MainTable is a pointer here and is tested before use.
            if (MainTable && !Edit1->Text().empty())
                MainTable->FieldByName("CODIGO_EMPRESA").SetAsString(Edit1->Text());
        };
    }
    ui::TEdit* Edit1;
    ui::TMemo* Memo1;
    ui::TcxGrid* Grid;
    ui::TDBGrid* DBGrid;
    int exits = 0;
};

// Holds one open query and one detail window for the tests. The window does not own the query:
// each routine is given the query it is to work on.
class Forms : public module_test::ModuleDatabase {
  protected:
    void SetUp() override {
        ModuleDatabase::SetUp();
        Library().DBXConnection.Open();
        query_ = std::make_unique<db::TQuery>(&library_->DBXConnection);
        query_->SQL.SetText(
            "select a.id_alcada_wf, a.codigo_empresa, a.situacao, a.ativo, a.data_criacao,\n"
            "       a.usuario_criacao, e.razao_social\n"
            "  from korva_ger.alcada_wf a, korva_fis.empresa e\n"
            " where e.codigo_empresa = a.codigo_empresa\n"
            "/* Clausula WHERE */\n"
            "/* Clausula ORDER BY */\n"
            "order by a.id_alcada_wf");
        // Posted changes wait in the query until they are applied, which is what lets a failing
        // save or delete be undone and UpdatesPending be checked.
        query_->SetCachedUpdates(true);
        // The query joins two tables, so the one that receives the changes has to be named.
        query_->UpdateTableName = "KORVA_GER.ALCADA_WF";
        // Set at each opening. ID_ALCADA_WF becomes the key that finds the row, and RAZAO_SOCIAL,
        // which comes from the other table, gets no flags and so stays out of the updates.
        query_->AfterOpen = [this](db::TDataSet& d) {
            detail_->SetFlagKey(&d, {"ID_ALCADA_WF"});
            detail_->SetFlagField(&d, {"RAZAO_SOCIAL"}, {});
        };
        // Must come before Open: the AfterOpen handler uses detail_, which is null until this
        // line.
        detail_ = ui::CreateForm<TTestDetail>(ui::Application);
        query_->Open();
    }
    void TearDown() override {
        // The window goes first, while the query it worked on still exists, and both go before the
        // base class takes down its part.
        delete detail_;
        query_.reset();
        ModuleDatabase::TearDown();
    }
    // Counts in a session other than the one under test, so only committed changes are seen.
    int64_t Rows(const std::string& where) {
        return Count(*Admin(), "select count(*) from korva_ger.alcada_wf where " + where);
    }
    // Expects the query to be on a record already open for input, as it is inside a NovoRegistro
    // script. The creation date and user are left untouched.
    void FillNewRuleSet(double id, double empresa) {
        query_->FieldByName("ID_ALCADA_WF").SetAsFloat(id);
        query_->FieldByName("CODIGO_EMPRESA").SetAsFloat(empresa);
        query_->FieldByName("SITUACAO").SetAsFloat(0);
        query_->FieldByName("ATIVO").SetAsFloat(0);
    }

    std::unique_ptr<db::TQuery> query_;
    TTestDetail* detail_ = nullptr;
};

// ------------------------------------------------------------------ base form

TEST_F(Forms, FlagRoutinesSetExactlyTheKeyAndTheGivenFlags) {
    db::TQuery& q = *query_;
    using db::pfInKey, db::pfInUpdate, db::pfInWhere;
    // A starting point with pfInWhere set, so that the next call has something to remove.
    q.FieldByName("SITUACAO").ProviderFlags = {pfInUpdate, pfInWhere};
    detail_->SetFlagKey(&q, {"ID_ALCADA_WF"});
    // The key field carries all three flags, while SITUACAO loses pfInWhere and keeps pfInUpdate:
    // rows are found by the key alone.
    EXPECT_EQ(q.FieldByName("ID_ALCADA_WF").ProviderFlags.Bits(),
              (db::TProviderFlags{pfInUpdate, pfInWhere, pfInKey}).Bits());
    EXPECT_EQ(q.FieldByName("SITUACAO").ProviderFlags.Bits(),
              (db::TProviderFlags{pfInUpdate}).Bits());
    // The key name is compared exactly: in lower case no field becomes key.
    detail_->SetFlagKey(&q, {"id_alcada_wf"});
    EXPECT_FALSE(q.FieldByName("ID_ALCADA_WF").ProviderFlags.Contains(pfInWhere));
    detail_->SetFlagKey(&q, {"ID_ALCADA_WF", "CODIGO_EMPRESA"});
    EXPECT_TRUE(q.FieldByName("CODIGO_EMPRESA").ProviderFlags.Contains(pfInKey));
    // Field names for the flags are found in any case; an unknown one stops the list.
    q.FieldByName("ATIVO").Required = true;
    // An empty set of flags clears the field completely, and the call also takes away Required,
    // set just before.
    detail_->SetFlagField(&q, {"ativo"}, {});
    EXPECT_TRUE(q.FieldByName("ATIVO").ProviderFlags.Empty());
    EXPECT_FALSE(q.FieldByName("ATIVO").Required);
    // The list is worked through in order and nothing is taken back: situacao, before the unknown
    // name, already has its flag, and ativo, after it, does not.
    EXPECT_NE(ErrorOf([&] {
                  detail_->SetFlagField(&q, {"situacao", "NAO_EXISTE", "ativo"}, {pfInUpdate});
              }),
              "");
    EXPECT_TRUE(q.FieldByName("SITUACAO").ProviderFlags.Contains(pfInUpdate));
    EXPECT_FALSE(q.FieldByName("ATIVO").ProviderFlags.Contains(pfInUpdate));
}

// In a list window Enter acts like Tab, but inside the data grid it moves between columns and the
// focus stays.
TEST_F(Forms, EnterMovesToTheNextFieldExceptInTheDataGrid) {
    ui::TScriptedUser user(Report());
    std::unique_ptr<TTestList> list(ui::CreateForm<TTestList>(ui::Application));
    list->OpenFor(0);
    list->Show();
    user.Focus(list->Edit1);
    user.PressKey(ui::VK_RETURN);
    EXPECT_EQ(list->ActiveControl(), list->Grid);  // Enter left the edit box
    user.PressKey(ui::VK_RETURN);
    EXPECT_EQ(list->ActiveControl(), list->DBGrid);  // the pack's grid passes it on too
    // Starts on the last of the two columns, so Enter goes from 1 to 0 and the next one from 0 to
    // 1.
    list->DBGrid->SetSelectedIndex(1);
    user.PressKey(ui::VK_RETURN);
    EXPECT_EQ(list->ActiveControl(), list->DBGrid);
    EXPECT_EQ(list->DBGrid->SelectedIndex(), 0);  // wrapped from the last column
    user.PressKey(ui::VK_RETURN);
    EXPECT_EQ(list->DBGrid->SelectedIndex(), 1);
    list->Hide();
    EXPECT_TRUE(user.Verify());
}

// ------------------------------------------------------------------ entry grid form

TEST_F(Forms, ToolbarFollowsTheMainQuery) {
    ui::TScriptedUser user(Report());
    std::unique_ptr<TTestList> list(ui::CreateForm<TTestList>(ui::Application));
    list->OpenFor(99);  // no rule set
    // A new record needs no current one, so this button stays enabled on an empty list.
    EXPECT_TRUE(list->btnNovo->Enabled());
    EXPECT_FALSE(list->btnAltera->Enabled());
    EXPECT_FALSE(list->btnExclui->Enabled());
    EXPECT_FALSE(list->Altera1->Enabled());
    EXPECT_FALSE(list->Exclui1->Enabled());
    list->OpenFor(1);
    EXPECT_TRUE(list->btnAltera->Enabled());
    EXPECT_TRUE(list->btnExclui->Enabled());
    EXPECT_TRUE(list->Exclui1->Enabled());
    // Hidden buttons and a user who may not delete keep the states they had.
    list->btnImprime->SetVisible(false);
    list->btnImprime->SetEnabled(false);
    list->SetNotDelete(true);
    // The button was enabled by the previous opening. Company 2 has a row too, so the button would
    // come back if notDelete were ignored.
    list->btnExclui->SetEnabled(false);
    list->OpenFor(2);
    EXPECT_FALSE(list->btnImprime->Enabled());
    EXPECT_FALSE(list->Imprime1->Enabled());
    EXPECT_FALSE(list->btnExclui->Enabled());
    // Deleting the last record disables the record buttons.
    list->SetNotDelete(false);
    list->MainTable.Delete();
    EXPECT_FALSE(list->btnAltera->Enabled());
    EXPECT_FALSE(list->btnExclui->Enabled());
    EXPECT_FALSE(list->Localizar->Visible());
    EXPECT_FALSE(list->LimparFiltro->Visible());
}

// The list is shown without being modal, and no message is announced, so a question would count as
// a failure. Closing only hides the window, which is why it can still be read here and is freed by
// the unique_ptr.
TEST_F(Forms, SairClosesTheListWithoutAQuestion) {
    ui::TScriptedUser user(Report());
    std::unique_ptr<TTestList> list(ui::CreateForm<TTestList>(ui::Application));
    list->OpenFor(0);
    list->Show();
    user.Click(list->btnSair);
    EXPECT_FALSE(list->Visible());
    EXPECT_TRUE(user.Verify());
}

// ------------------------------------------------------------------ detail grid form

TEST_F(Forms, NovoRegistroSavesTheNewRecordInATransaction) {
    ui::TScriptedUser user(Report());
    // A number from the sequence, so that the new record does not collide with the demo rule sets.
    const double id = module::ProximoSequencial("KORVA_GER.SQ_ALCADA_WF");
    // Registered first because NovoRegistro does not return until the window is closed.
    user.WhenModal("F_TestDetail", [&](ui::TCustomForm&) {
        EXPECT_EQ(query_->State(), db::dsInsert);
        FillNewRuleSet(id, 3);
        user.Click(detail_->B_Grava);
    });
    detail_->NovoRegistro(*query_);
    EXPECT_TRUE(user.Verify());
    // The row is visible to another session, so the save was committed. The checks below make sure
    // that neither a cached change nor an open transaction is left behind.
    EXPECT_EQ(Rows("codigo_empresa = 3"), 1);
    EXPECT_EQ(query_->State(), db::dsBrowse);
    EXPECT_FALSE(query_->UpdatesPending());
    EXPECT_FALSE(library_->DBXConnection.InTransaction());
}

TEST_F(Forms, AFailingSaveRollsBackKeepsTheRecordAndShowsTheError) {
    ui::TScriptedUser user(Report());
    // The database's own text for an identifier already in use.
    const std::string duplicate = ErrorOf([&] {
        Admin()->Execute(
            "insert into korva_ger.alcada_wf (id_alcada_wf, codigo_empresa) "
            "values (1, 5)");
    });
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    ASSERT_EQ(duplicate.rfind("ORA-00001: ", 0), 0u) << duplicate;
    user.WhenModal("F_TestDetail", [&](ui::TCustomForm&) {
        FillNewRuleSet(erp::kDemoAppliedRuleSet, 5);
        // Announced before the click, since the error is shown while the click is still being
        // handled.
        user.ExpectError(duplicate);
        user.Click(detail_->B_Grava);
        EXPECT_TRUE(detail_->Visible());
        // The record was begun as an insert and is now being edited: the input is kept so that the
        // user can correct it and save again.
        EXPECT_EQ(query_->State(), db::dsEdit);
        EXPECT_FALSE(library_->DBXConnection.InTransaction());
        // Leaving asks about the unsaved record; No discards it.
        user.ExpectMessage("Dados alterados. Deseja gravar o registro?", ui::mrNo);
        user.Click(detail_->B_Sair);
    });
    detail_->NovoRegistro(*query_);
    user.Verify();
    EXPECT_EQ(Rows("codigo_empresa = 5"), 0);
    EXPECT_EQ(query_->State(), db::dsBrowse);
}

// Goes through the answers in one window: Cancel leaves it open with the change intact, and Yes
// then saves that same change.
TEST_F(Forms, CloseConfirmationOffersSaveDiscardOrStay) {
    ui::TScriptedUser user(Report());
    // Typed into a field without leaving it: the value counts as a change.
    user.WhenModal("F_TestDetail", [&](ui::TCustomForm&) {
        user.Type(detail_->Edit1, "7");
        user.ExpectMessage("Dados alterados. Deseja gravar o registro?", ui::mrCancel);
        user.CloseWindow(detail_);
        EXPECT_TRUE(detail_->Visible());
        // Closing made the box lose the focus once before the question came. That is the moment at
        // which the 7 reached the record; without it there would be no change to ask about.
        EXPECT_EQ(detail_->exits, 1);
        user.ExpectMessage("Dados alterados. Deseja gravar o registro?", ui::mrYes);
        user.CloseWindow(detail_);
    });
    // The query is ordered by identifier, so this is rule set 1, the row checked below.
    query_->First();
    detail_->AlteraRegistro(*query_);
    EXPECT_TRUE(user.Verify());
    EXPECT_EQ(Rows("id_alcada_wf = 1 and codigo_empresa = 7"), 1);
    // Nothing changed: no question.
    user.WhenModal("F_TestDetail", [&](ui::TCustomForm&) { user.CloseWindow(detail_); });
    detail_->AlteraRegistro(*query_);
    EXPECT_TRUE(user.Verify());
}

// Opens the window first for a user who may not update and then for the same user with the right
// restored. The states saved on entering read-only mode must come back exactly, including that of
// a button that was disabled before.
TEST_F(Forms, ReadOnlyModeForAUserWhoMayNotUpdate) {
    erp::SetPermissionFlags(*Admin(), "ADM_COMPRAS", {false, true, false});
    ui::TScriptedUser user(Report());
    detail_->B_Novo->SetEnabled(false);  // disabled before read-only mode
    user.WhenModal("F_TestDetail", [&](ui::TCustomForm&) {
        for (ui::TSpeedButton* b : {detail_->B_Novo, detail_->B_Grava})
            EXPECT_FALSE(b->Enabled()) << b->Name();
        for (ui::TMenuItem* m : {detail_->Novo1, detail_->Grava1, detail_->N1, detail_->Adiciona1,
                                 detail_->Modifica1, detail_->Exclui1})
            EXPECT_FALSE(m->Enabled()) << m->Name();
        EXPECT_TRUE(detail_->DBGrid->ReadOnly());
        EXPECT_TRUE(detail_->B_Sair->Enabled());
        EXPECT_TRUE(detail_->Sair1->Enabled());
        // A later activation saves nothing again.
        const int saved = detail_->SavedCount();
        detail_->Activate();
        EXPECT_EQ(detail_->SavedCount(), saved);
        // Changes the record behind the disabled commands. Leaving must drop the change without
        // asking, as such a user could not save it.
        query_->FieldByName("CODIGO_EMPRESA").SetAsFloat(8);
        user.Click(detail_->B_Sair);  // no question for such a user
    });
    detail_->AlteraRegistro(*query_);
    EXPECT_TRUE(user.Verify());
    EXPECT_EQ(query_->State(), db::dsBrowse);
    EXPECT_EQ(Rows("codigo_empresa = 8"), 0);

    // Empty braces set all three flags to false, which gives the right back.
    erp::SetPermissionFlags(*Admin(), "ADM_COMPRAS", {});
    user.WhenModal("F_TestDetail", [&](ui::TCustomForm&) {
        EXPECT_FALSE(detail_->B_Novo->Enabled());  // its own earlier state
        EXPECT_TRUE(detail_->B_Grava->Enabled());
        EXPECT_TRUE(detail_->Grava1->Enabled());
        EXPECT_FALSE(detail_->DBGrid->ReadOnly());
        // Nothing is left in store: the earlier states were given back, and this opening had no
        // reason to save any.
        EXPECT_EQ(detail_->SavedCount(), 0);
        user.Click(detail_->B_Sair);
    });
    detail_->NovoRegistro(*query_);
    EXPECT_TRUE(user.Verify());
}

// With the right to run the package withdrawn, the error must come out of AlteraRegistro before a
// window opens. The query has to be back in browse state and not left editing a record nobody
// sees.
TEST_F(Forms, AFailingPermissionQueryShowsNoWindow) {
    ui::TScriptedUser user(Report());
    Admin()->Execute("REVOKE EXECUTE ON KORVA.PKG_KORVA FROM KORVA_USER");
    EXPECT_NE(ErrorOf([&] { detail_->AlteraRegistro(*query_); }), "");
    EXPECT_EQ(query_->State(), db::dsBrowse);
    EXPECT_TRUE(user.Verify());
}

// The second argument says whether to ask. If it is true the user's answer counts; if it is false
// the third argument stands for the answer, and only mrYes deletes.
TEST_F(Forms, ExcluiRegistroAsksOrTakesTheGivenAnswer) {
    ui::TScriptedUser user(Report());
    query_->First();  // rule set 1
    user.ExpectMessage("Deseja excluir registro?", ui::mrNo);
    detail_->ExcluiRegistro(*query_, true, 0);
    EXPECT_EQ(Rows("id_alcada_wf = 1"), 1);
    // Without a question, 0 is not a Yes, so nothing is deleted.
    detail_->ExcluiRegistro(*query_, false, 0);
    EXPECT_EQ(Rows("id_alcada_wf = 1"), 1);
    detail_->ExcluiRegistro(*query_, false, ui::mrYes);
    EXPECT_EQ(Rows("id_alcada_wf = 1"), 0);
    user.ExpectMessage("Deseja excluir registro?", ui::mrYes);
    detail_->ExcluiRegistro(*query_, true, 0);  // now rule set 2
    EXPECT_EQ(Rows("id_alcada_wf = 2"), 0);
    EXPECT_FALSE(query_->UpdatesPending());
    EXPECT_TRUE(user.Verify());
}

TEST_F(Forms, AFailingDeleteRollsBackAndDiscardsTheChanges) {
    ui::TScriptedUser user(Report());
    query_->First();
    // Another session removed the row meanwhile: the delete finds nothing to delete.
    Admin()->Execute("delete from korva_ger.alcada_wf where id_alcada_wf = 1");
    EXPECT_NE(ErrorOf([&] { detail_->ExcluiRegistro(*query_, false, ui::mrYes); }), "");
    EXPECT_FALSE(query_->UpdatesPending());
    EXPECT_FALSE(library_->DBXConnection.InTransaction());
    // The deletion had already taken the row out of the cached data. Discarding the change
    // restores it there, so the query counts three rows although the table now has one less.
    EXPECT_EQ(query_->RecordCount(), 3);  // the row is back in the query as read
}

// Viewing disables the commands for as long as the window is open. B_Grava, disabled beforehand,
// and B_Novo, enabled beforehand, show that each gets its own state back and not a common one.
TEST_F(Forms, ConsultaRegistroGivesTheCommandsTheirStatesBack) {
    ui::TScriptedUser user(Report());
    detail_->B_Grava->SetEnabled(false);
    user.WhenModal("F_TestDetail", [&](ui::TCustomForm&) {
        EXPECT_FALSE(detail_->B_Novo->Enabled());
        EXPECT_FALSE(detail_->Novo1->Enabled());
        user.Click(detail_->B_Sair);
    });
    detail_->ConsultaRegistro(*query_);
    EXPECT_TRUE(user.Verify());
    EXPECT_FALSE(detail_->B_Grava->Enabled());
    EXPECT_TRUE(detail_->B_Novo->Enabled());
    EXPECT_TRUE(detail_->Novo1->Enabled());
}

// Differs from the list window, where the pack's grid passes Enter on: here only the edit box
// does, while the memo and that grid keep the focus.
TEST_F(Forms, EnterInDetailWindowsLeavesMemoAndPackGridAlone) {
    ui::TScriptedUser user(Report());
    user.WhenModal("F_TestDetail", [&](ui::TCustomForm&) {
        user.Focus(detail_->Edit1);
        user.PressKey(ui::VK_RETURN);
        EXPECT_EQ(detail_->ActiveControl(), detail_->Memo1);
        user.PressKey(ui::VK_RETURN);
        EXPECT_EQ(detail_->ActiveControl(), detail_->Memo1);  // a new line in the memo
        user.Focus(detail_->Grid);
        user.PressKey(ui::VK_RETURN);
        EXPECT_EQ(detail_->ActiveControl(), detail_->Grid);
        user.Click(detail_->B_Sair);
    });
    detail_->ConsultaRegistro(*query_);
    EXPECT_TRUE(user.Verify());
}

TEST_F(Forms, TitleClicksKeepOneWhereMarkerAndOneOrdering) {
    ui::TScriptedUser user(Report());
    // The test creates this data source itself and deletes it at the end.
    detail_->DBGrid->SetDataSource(new db::TDataSource(query_.get()));
    ui::TColumn* empresa = detail_->DBGrid->AddColumn("CODIGO_EMPRESA");
    ui::TColumn* razao = detail_->DBGrid->AddColumn("RAZAO_SOCIAL");
    // A query without markers gets a WHERE marker once.
    query_->Close();
    // CODIGO_EMPRESA is in both tables, but listed once: the ordering names that item.
    query_->SQL.SetText(
        "select a.codigo_empresa, e.razao_social\n"
        "  from korva_ger.alcada_wf a, korva_fis.empresa e\n"
        " where e.codigo_empresa = a.codigo_empresa");
    // The first click adds the two markers and an ordering by company. The second finds the
    // markers there and replaces only the line below the last one, so a single ORDER BY remains.
    detail_->CliqueTitulo(empresa);
    detail_->CliqueTitulo(razao);
    const std::vector<std::string> expected = {"select a.codigo_empresa, e.razao_social",
                                               "  from korva_ger.alcada_wf a, korva_fis.empresa e",
                                               " where e.codigo_empresa = a.codigo_empresa",
                                               "/* Clausula WHERE */",
                                               "/* Clausula ORDER BY */",
                                               "ORDER BY \"RAZAO_SOCIAL\""};
    EXPECT_EQ(query_->SQL.Lines(), expected);
    // The query was closed before the clicks, so being active now shows that the click opened it.
    // Reading rows below depends on that.
    ASSERT_TRUE(query_->Active());
    query_->First();
    const std::string first = query_->FieldByName("RAZAO_SOCIAL").AsString();
    query_->Next();
    // Equal names are allowed, as one company may have more than one rule set.
    EXPECT_LE(first, query_->FieldByName("RAZAO_SOCIAL").AsString());
    delete detail_->DBGrid->DataSource();
}

}  // namespace
