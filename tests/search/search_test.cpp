// The two search dialogs driven by a scripted user on a fresh demo database.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module/module_fixture.h"
#include "platform/ui/scripted_user.h"
#include "search/search_clause.h"
#include "search/search_dialogs.h"

namespace {

using search::F_PesquisaGlobalXE;
using search::F_PesquisaGlobalXEReport;
using search::TStringList;

// Runs both search dialogs under a scripted user against a fresh database and checks what they
// show, the SQL they build and what they return. A test sets parametrosPesquisa or passes
// arguments, queues a script with WhenModal and then calls Open; the script runs while the dialog
// is modal, so it has to be queued first. Within one test the same dialog serves several calls:
// the word left in the search box is still there for the next Open, while the parameters fall back
// to their defaults. Complaints of the scripted user become test failures.
ui::TScriptedUser::FailureHandler Report() {
    return [](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; };
}

// The statement the rule-set editor uses to copy a stock rule: family and group pairs
// without any stock rule (nine in the demo database).
const char* kFamiliasGrupos =
    "select f.codigo_familia \"Família\", f.nome \"Descrição Família\",        g.codigo_grupo "
    "\"Grupo\", g.nome \"Descrição Grupo\"   from KORVA_MAT.FAMILIA F, KORVA_MAT.GRUPO G  where "
    "f.codigo_familia = g.codigo_familia    and not exists (select 1 from "
    "korva_ger.alcada_wf_grupo a                      where a.codigo_familia = f.codigo_familia "
    "                      and a.codigo_grupo   = g.codigo_grupo)   order by f.codigo_familia, "
    "g.codigo_grupo ";

// The statement the editor uses to pick an approver.
const char* kFuncionarios =
    "select id_entidade \"ID\", nome \"Nome\", username \"Username\"   from korva_rh.funcionario "
    "where situacao = 'A' and username is not null order by 2";

// Words with characters that mean something to SQL or to LIKE.
const char* kPalavras =
    "select 1 \"ID\", 'D''Ávila' \"Nome\" from dual union all\n"
    "select 2, 'a_b' from dual union all\n"
    "select 3, 'axb' from dual union all\n"
    "select 4, '50% off' from dual union all\n"
    "select 5, 'x--y' from dual union all\n"
    "select 6, 'p;q' from dual union all\n"
    "select 7, 'Ação' from dual union all\n"
    "select 8, 'AÇÃO' from dual";

// Cost objects with an active flag: every third one is inactive.
const char* kObjetosAtivos =
    "select codigo_objeto_custo \"Código\", descricao \"Descrição\",\n"
    "       case when mod(codigo_objeto_custo, 3) = 0 then 0 else 1 end ATIVO\n"
    "  from korva_ger.objeto_custo order by 1";

// Holds the two dialogs for one test. They belong to ui::Application and not to the fixture, so
// TearDown has to destroy them explicitly before the database fixture is taken down.
class Search : public module_test::ModuleDatabase {
  protected:
    void SetUp() override {
        ModuleDatabase::SetUp();
        Library().DBXConnection.Open();
        search::CriaDialogosPesquisa(ui::Application);
        // Plain copies of the module-wide references, valid once CriaDialogosPesquisa has filled
        // those. Destroying the dialogs does not clear these two, so they must not be used
        // afterwards.
        dlg = F_PesquisaGlobalXEReport;
        single = F_PesquisaGlobalXE;
    }
    void TearDown() override {
        search::DestroiDialogosPesquisa();
        ModuleDatabase::TearDown();
    }

    // Texts of a column of the multi-choice grid, in display order.
    std::vector<std::string> Column(int gridColumn) {
        // Grid column 0 is the check column and data starts at 1, so Column(0) gives the ticks as
        // "0" and "1".
        auto* view = dlg->cxGrid1DBTableView1;
        std::vector<std::string> out;
        for (int r = 0; r < view->RowCount(); ++r)
            out.push_back(view->CellText(r, dlg->GridColumn(gridColumn)));
        return out;
    }
    // Counts from 0 over the statement's columns, hidden ones included: with ROWID in front, Nome
    // is column 2.
    std::vector<std::string> DbGridColumn(int column) {
        std::vector<std::string> out;
        for (int r = 0; r < single->DBGrid1->RowCount(); ++r)
            out.push_back(single->DBGrid1->CellText(r, column));
        return out;
    }
    // A search that finds one row sets the modal result while the script is still running, so a
    // script has to ask this before it clicks anything else.
    static bool Open(ui::TCustomForm& f) { return f.ModalResult() == ui::mrNone; }
    // Read through the admin session, apart from the dialog's query, to show that a search left
    // the table alone.
    int64_t Familias() { return Count(*Admin(), "select count(*) from korva_mat.familia"); }

    search::TF_PesquisaGlobalXEReport* dlg = nullptr;
    search::TF_PesquisaGlobalXE* single = nullptr;
};

// ------------------------------------------------------------- module-wide instances

TEST_F(Search, DialogsAreCreatedForTheOwnerAndReferencesClearedOnDestruction) {
    ASSERT_NE(F_PesquisaGlobalXE, nullptr);
    ASSERT_NE(F_PesquisaGlobalXEReport, nullptr);
    EXPECT_EQ(F_PesquisaGlobalXE->Owner(), ui::Application);
    EXPECT_EQ(F_PesquisaGlobalXEReport->Owner(), ui::Application);
    EXPECT_EQ(F_PesquisaGlobalXEReport->Caption(), "Pesquisa ");
    EXPECT_EQ(F_PesquisaGlobalXEReport->ClientWidth(), 584);
    EXPECT_EQ(F_PesquisaGlobalXEReport->ClientHeight(), 419);
    EXPECT_EQ(F_PesquisaGlobalXE->ClientWidth(), 506);
    EXPECT_EQ(F_PesquisaGlobalXE->ClientHeight(), 360);
    // Two watchers taken before the destruction: they must turn empty by themselves, in addition
    // to the module-wide references.
    ui::TRef<ui::TForm> a = F_PesquisaGlobalXE, b = F_PesquisaGlobalXEReport;
    search::DestroiDialogosPesquisa();
    EXPECT_EQ(F_PesquisaGlobalXE, nullptr);
    EXPECT_EQ(F_PesquisaGlobalXEReport, nullptr);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    search::DestroiDialogosPesquisa();  // nothing left to destroy
}

// ------------------------------------------------------------ multi-choice: single row

TEST_F(Search, SingleSelectionReturnsTheChosenRowInColumnOrderAndResetsParameters) {
    ui::TScriptedUser user(Report());
    dlg->parametrosPesquisa.Sql = kFamiliasGrupos;
    // Queued here but run inside Open further down, so what the script captures must live until
    // then.
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        // Defaults: second column, "Contendo", upper case; the grid shows the four
        // columns under the statement's aliases, without the check column.
        EXPECT_EQ(dlg->ComboBox1->Items(), (std::vector<std::string>{"Família", "Descrição Família",
                                                                     "Grupo", "Descrição Grupo"}));
        EXPECT_EQ(dlg->ComboBox1->Text(), "Descrição Família");
        EXPECT_EQ(dlg->ComboBox2->Text(), "Contendo");
        EXPECT_FALSE(dlg->grdColunSelecionado->Visible());
        EXPECT_FALSE(dlg->pnlMultiplasSelecao->Visible());
        EXPECT_FALSE(dlg->pnlAtivo->Visible());
        EXPECT_EQ(dlg->GridColumn(2)->Caption(), "Descrição Família");
        EXPECT_TRUE(dlg->GridColumn(4)->Visible());
        EXPECT_FALSE(dlg->GridColumn(5)->Visible());
        EXPECT_EQ(dlg->cxGrid1DBTableView1->RowCount(), 9);
        EXPECT_TRUE(dlg->Word_Search->Focused());
        // "manut" finds the two maintenance families; the first stays current and the
        // focus stays in the search box (the search ended the handler).
        user.Type(dlg->Word_Search, "manut");
        EXPECT_TRUE(dlg->B_Localiza->Enabled());
        // Two rows match, so the dialog stays open; a single match would have closed it.
        user.PressKey(ui::VK_RETURN);
        EXPECT_TRUE(Open(*dlg));
        EXPECT_EQ(Column(1), (std::vector<std::string>{"40", "50"}));
        EXPECT_EQ(dlg->cxGrid1DBTableView1->FocusedRowIndex(), 0);
        EXPECT_TRUE(dlg->Word_Search->Focused());
        user.DoubleClickCell(dlg->cxGrid1DBTableView1, 1, dlg->GridColumn(2));
    });
    std::unique_ptr<TStringList> r = dlg->Open();
    user.Verify();
    ASSERT_NE(r, nullptr);
    // One text per column of the focused row, in statement order; a single selection adds no tick
    // value.
    EXPECT_EQ(*r, (TStringList{"50", "Manutenção mecânica", "1", "Rolamentos"}));
    // Open clears its parameters on the way out, so settings of one caller cannot reach the next.
    EXPECT_EQ(dlg->parametrosPesquisa.Sql, "");
    EXPECT_EQ(dlg->parametrosPesquisa.DefaultField, sys::Variant(2));
    EXPECT_FALSE(dlg->Query.Active());
}

TEST_F(Search, SearchFindingOneRowClosesTheDialogWithThatRowEvenAtShow) {
    ui::TScriptedUser user(Report());
    // The search box keeps the previous word, so the first search already finds one row
    // and the script never runs.
    dlg->Word_Search->SetText("rolamentos");
    dlg->parametrosPesquisa.Sql = kFamiliasGrupos;
    // Position 4 is "Descrição Grupo", where the word left in the box, upper-cased, matches one
    // row.
    dlg->parametrosPesquisa.DefaultField = 4;
    user.WhenModal("F_PesquisaGlobalXEReport",
                   [&](ui::TCustomForm&) { ADD_FAILURE() << "the dialog should have closed"; });
    std::unique_ptr<TStringList> r = dlg->Open();
    user.Verify();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, (TStringList{"50", "Manutenção mecânica", "1", "Rolamentos"}));

    // A search typed by the user that finds one row closes it too.
    dlg->Word_Search->SetText("");
    dlg->parametrosPesquisa.Sql = kFuncionarios;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        EXPECT_EQ(dlg->ComboBox1->Text(), "Nome");
        user.Type(dlg->Word_Search, "roberta");
        user.Click(dlg->B_Localiza);
    });
    r = dlg->Open();
    user.Verify();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, (TStringList{"1", "Roberta Falcão Monteiro", "ADM_COMPRAS"}));
}

TEST_F(Search, CancelReturnsNoListAndTheNextCallerGetsTheDefaults) {
    ui::TScriptedUser user(Report());
    dlg->parametrosPesquisa.Sql = "select 0 SEL, codigo_familia, nome from korva_mat.familia";
    dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    // Positions count without the SEL item: the third search column does not exist, so
    // none is selected and the first search fails in the database.
    dlg->parametrosPesquisa.DefaultField = 3;
    // 1 gives "Iniciado"; the reset further down brings back 3, which is "Contendo".
    dlg->parametrosPesquisa.DefaultOperator = 1;
    user.ExpectError("ORA-01741: illegal zero-length identifier (line 5, column 13)");
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        EXPECT_EQ(dlg->ComboBox1->ItemIndex(), -1);
        EXPECT_EQ(dlg->ComboBox2->Text(), "Iniciado");
        user.PressKey(ui::VK_ESCAPE);
    });
    EXPECT_EQ(dlg->Open(), nullptr);
    EXPECT_FALSE(dlg->parametrosPesquisa.utilizaMultiplasSelecao);
    EXPECT_EQ(dlg->parametrosPesquisa.DefaultOperator, sys::Variant(3));

    // Only the statement set: single selection, second column, "Contendo"; the close
    // box cancels as well.
    dlg->parametrosPesquisa.Sql = "select codigo_familia, nome from korva_mat.familia";
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        EXPECT_FALSE(dlg->pnlMultiplasSelecao->Visible());
        // The column has no alias, so the database names it in capitals.
        EXPECT_EQ(dlg->ComboBox1->Text(), "NOME");
        EXPECT_EQ(dlg->ComboBox2->Text(), "Contendo");
        user.CloseWindow(dlg);
    });
    EXPECT_EQ(dlg->Open(), nullptr);
    user.Verify();
    EXPECT_EQ(dlg->parametrosPesquisa.Sql, "");
}

TEST_F(Search, AcceptingAnEmptyGridChoosesNothing) {
    ui::TScriptedUser user(Report());
    dlg->parametrosPesquisa.Sql = kFamiliasGrupos;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        user.Type(dlg->Word_Search, "nada disso");
        user.PressKey(ui::VK_RETURN);
        EXPECT_EQ(dlg->cxGrid1DBTableView1->RowCount(), 0);
        // With an empty result the search box's Enter moved the focus to the grid, where
        // Enter accepts.
        EXPECT_TRUE(dlg->cxGrid1->Focused());
        user.PressKey(ui::VK_RETURN);
    });
    // With no current row there is nothing to return, and the caller gets null just as after a
    // cancel.
    EXPECT_EQ(dlg->Open(), nullptr);
    user.Verify();
    EXPECT_EQ(dlg->parametrosPesquisa.Sql, "");
}

// ----------------------------------------------------------- the word and the filter

struct WordCase {
    const char* id;
    const char* word;
    const char* op;
    const char* caixa;  // "M", "m" or "I"
    // Expected IDs in text order, because the found ones are sorted as text before the comparison.
    std::vector<std::string> ids;
};

// Each case: the word, the operator and the case rule, and the IDs of the rows found.
const WordCase kWordCases[] = {
    {"quote", "d'", "Contendo", "M", {"1"}},
    {"quoteInjection", "' or '1'='1", "Contendo", "M", {}},
    {"percentKeepsLikeMeaning", "0%", "Contendo", "M", {"4"}},
    {"underscoreKeepsLikeMeaning", "a_b", "Contendo", "M", {"2", "3"}},
    {"dashes", "--", "Contendo", "M", {"5"}},
    {"semicolon", ";", "Contendo", "M", {"6"}},
    {"statementInWord", "'; delete from korva_mat.familia; --", "Contendo", "I", {}},
    {"blanksTrimmed", "  x--  ", "Iniciado", "M", {"5"}},
    {"finalizado", "OFF", "Finalizado", "M", {"4"}},
    {"emptyWordMatchesAll", "", "Contendo", "M", {"1", "2", "3", "4", "5", "6", "7", "8"}},
    {"equalsUpper", "a_b", "=", "M", {"2"}},
    {"lessThan", "B", "<", "M", {"2", "3", "4", "7", "8"}},
    {"notEqualIdentico", "a_b", "<>", "I", {"1", "3", "4", "5", "6", "7", "8"}},
    // Only a-z change case in the word: accented letters typed in lower case never
    // match the upper-cased column.
    {"accentedLowerStaysLower", "ação", "Contendo", "M", {}},
    {"asciiOnlyUpper", "AÇ", "Contendo", "M", {"7", "8"}},
    {"minusculas", "Aç", "Contendo", "m", {"7", "8"}},
    {"minusculasAccentedUpper", "AÇÃO", "=", "m", {}},
    {"identico", "Ação", "=", "I", {"7"}}};

TEST_F(Search, WordIsBoundAndFindsWhatItShould) {
    for (const WordCase& c : kWordCases) {
        SCOPED_TRACE(c.id);
        // Counted before and after the search, so that a word such as the delete statement is seen
        // to stay mere text.
        const int64_t familias = Familias();
        ui::TScriptedUser user(Report());
        dlg->Word_Search->SetText("");  // the first search shows every row
        dlg->parametrosPesquisa.Sql = kPalavras;
        std::vector<std::string> found;
        std::vector<std::string> lines;
        std::string value;
        user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
            user.Select(dlg->ComboBox2, std::string(c.op));
            user.Choose(std::string(c.caixa) == "M"   ? dlg->RadioMaiuscula
                        : std::string(c.caixa) == "m" ? dlg->RadioMinuscula
                                                      : dlg->RadioIdentico);
            user.Type(dlg->Word_Search, c.word);
            user.PressKey(ui::VK_RETURN);
            // Taken while the dialog is open, because Open closes the query before it returns.
            lines = dlg->Query.SQL.Lines();
            value = dlg->Query.ParamByName(search::kParametroPesquisa).AsString();
            // With several rows or none the IDs are read from the grid. One match has already
            // closed the dialog, and its ID is taken from the returned list below.
            if (Open(*dlg)) {
                found = Column(1);
                user.Click(dlg->B_Cancela);
            }
        });
        std::unique_ptr<TStringList> r = dlg->Open();
        user.Verify();
        if (r) found = {r->at(0)};
        // kPalavras has no ORDER BY, so the rows may come in any order.
        std::sort(found.begin(), found.end());
        // For lessThan, the upper-cased names below B are A_B, AXB, 50% OFF and AÇÃO twice, giving
        // 2, 3, 4, 7 and 8.
        EXPECT_EQ(found, c.ids);
        // The word is a parameter's value, never statement text.
        const search::TCaixaPesquisa caixa =
            std::string(c.caixa) == "M"   ? search::TCaixaPesquisa::Maiusculas
            : std::string(c.caixa) == "m" ? search::TCaixaPesquisa::Minusculas
                                          : search::TCaixaPesquisa::Identico;
        // kPalavras spans several lines but counts as one entry of SQL, which keeps the WHERE line
        // at index 4.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[4], "WHERE " + search::ExpressaoColuna("Nome", caixa) + " " +
                                search::CondicaoPredicado(c.op));
        // The bound value carries the wildcards: "  x--  " under "Iniciado" is trimmed and
        // upper-cased to "X--%".
        EXPECT_EQ(value, search::ValorPredicado(c.op, search::TextoCaixa(c.word, caixa)));
        EXPECT_EQ(Familias(), familias);
    }
}

TEST_F(Search, WhereLineQuotesTheChosenColumnAndKeepsTheBaseQuery) {
    ui::TScriptedUser user(Report());
    // The alias holds quotes of its own, doubled in the statement. The box shows them single, and
    // the WHERE line has to double them again.
    dlg->parametrosPesquisa.Sql =
        "select nome \"Nome \"\"curto\"\"\", codigo_familia c "
        "from korva_mat.familia";
    dlg->parametrosPesquisa.DefaultField = 1;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        EXPECT_EQ(dlg->ComboBox1->Text(), "Nome \"curto\"");
        user.Choose(dlg->RadioMinuscula);
        user.Type(dlg->Word_Search, "MANUTENÇÃO");
        user.PressKey(ui::VK_RETURN);
        // parametrosPesquisa still holds the statement while the dialog is open; it is cleared
        // when Open returns.
        EXPECT_EQ(
            dlg->Query.SQL.Lines(),
            (std::vector<std::string>{"SELECT T.*  FROM (", dlg->parametrosPesquisa.Sql, ") T ",
                                      "/* Clausula WHERE */",
                                      "WHERE Lower(\"Nome \"\"curto\"\"\") LIKE :PESQUISA_VALOR ",
                                      "/* Clausula ORDER BY */"}));
        // Lower-casing the word changes A to Z alone, so Ç and Ã stay large and do not match the
        // column, which the database lowers in full.
        EXPECT_EQ(dlg->Query.ParamByName("PESQUISA_VALOR").AsString(), "%manutenÇÃo%");
        EXPECT_EQ(dlg->cxGrid1DBTableView1->RowCount(), 0);
        // A second search replaces the filter.
        user.Choose(dlg->RadioIdentico);
        user.Type(dlg->Word_Search, "Manutenção");
        user.PressKey(ui::VK_RETURN);
        // This case rule compares the bare column, with no function around it.
        EXPECT_EQ(dlg->Query.SQL[4], "WHERE \"Nome \"\"curto\"\"\" LIKE :PESQUISA_VALOR ");
        // Still six entries: the WHERE line was replaced, not added to.
        EXPECT_EQ(dlg->Query.SQL.Count(), 6);
        EXPECT_EQ(Column(1),
                  (std::vector<std::string>{"Manutenção elétrica", "Manutenção mecânica"}));
        user.Click(dlg->B_Cancela);
    });
    EXPECT_EQ(dlg->Open(), nullptr);
    user.Verify();
}

TEST_F(Search, PredicadoTable) {
    struct {
        const char* op;
        // Text that goes into the statement; it ends in a blank and never contains the word.
        const char* cond;
        // Value to bind: outer blanks are trimmed, the inner one stays, and the LIKE operators add
        // their % signs.
        const char* valor;
    } cases[] = {{"Contendo", "LIKE :PESQUISA_VALOR ", "%a b%"},
                 {"Iniciado", "LIKE :PESQUISA_VALOR ", "a b%"},
                 {"Finalizado", "LIKE :PESQUISA_VALOR ", "%a b"},
                 {"=", "= :PESQUISA_VALOR ", "a b"},
                 {"<", "< :PESQUISA_VALOR ", "a b"},
                 {"<=", "<= :PESQUISA_VALOR ", "a b"},
                 {">", "> :PESQUISA_VALOR ", "a b"},
                 {">=", ">= :PESQUISA_VALOR ", "a b"},
                 {"<>", "<> :PESQUISA_VALOR ", "a b"}};
    for (const auto& c : cases) {
        EXPECT_EQ(dlg->Predicado(c.op, " a b "), c.cond) << c.op;
        EXPECT_EQ(single->Predicado(c.op, " a b "), c.cond) << c.op;
        EXPECT_EQ(search::ValorPredicado(c.op, " a b "), c.valor) << c.op;
    }
    EXPECT_EQ(dlg->ComboBox2->Items(), search::OperadoresPesquisa());
    // The operator does become statement text, so one outside the list is refused with an
    // exception.
    EXPECT_THROW(dlg->Predicado("; drop", "x"), sys::Exception);
}

// ------------------------------------------------------------ multiple selection

TEST_F(Search, MultipleSelectionReturnsTickedRowsAndTheButtonsTickAllNoneOrInvert) {
    ui::TScriptedUser user(Report());
    const std::string sql =
        "select 0 SEL, codigo_familia \"Família\", nome \"Nome\" from korva_mat.familia "
        "where codigo_familia <= 50 order by 2";
    // Reads the check column through Column, so the expectations below are the SEL values in row
    // order.
    auto ticks = [&] { return Column(0); };
    dlg->parametrosPesquisa.Sql = sql;
    dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        auto* view = dlg->cxGrid1DBTableView1;
        EXPECT_TRUE(dlg->pnlMultiplasSelecao->Visible());
        EXPECT_TRUE(dlg->grdColunSelecionado->Visible());
        EXPECT_EQ(dlg->grdColunSelecionado->Caption(), "");
        EXPECT_EQ(dlg->grdColunSelecionado->DataBinding.FieldName, "SEL");
        EXPECT_EQ(dlg->ComboBox1->Items(), (std::vector<std::string>{"Família", "Nome"}));
        EXPECT_EQ(dlg->ComboBox1->Text(), "Nome");
        EXPECT_FALSE(dlg->GridColumn(3)->Visible());
        ASSERT_EQ(view->RowCount(), 5);
        user.ToggleCheck(view, 1, dlg->grdColunSelecionado);
        user.ToggleCheck(view, 3, dlg->grdColunSelecionado);
        // Moves the current row to 2 without touching the ticks; inverting the selection is then
        // expected to leave it there.
        user.ClickCell(view, 2, dlg->GridColumn(1));
        EXPECT_EQ(ticks(), (std::vector<std::string>{"0", "1", "0", "1", "0"}));
        user.Click(dlg->b_InverterSelecao);
        EXPECT_EQ(ticks(), (std::vector<std::string>{"1", "0", "1", "0", "1"}));
        EXPECT_EQ(view->FocusedRowIndex(), 2);
        user.Click(dlg->b_SelecionarTodos);
        EXPECT_EQ(ticks(), (std::vector<std::string>(5, "1")));
        user.Click(dlg->b_DesmarcarTodos);
        EXPECT_EQ(ticks(), (std::vector<std::string>(5, "0")));
        user.ToggleCheck(view, 0, dlg->grdColunSelecionado);
        user.ToggleCheck(view, 4, dlg->grdColunSelecionado);
        user.Click(dlg->B_OK);
    });
    std::unique_ptr<TStringList> r = dlg->Open();
    ASSERT_NE(r, nullptr);
    // Two ticked rows of three columns give six texts in one flat list. The SEL value comes first
    // for each row, so a caller has to step through by the column count.
    EXPECT_EQ(*r, (TStringList{"1", "10", "Matérias-primas", "1", "50", "Manutenção mecânica"}));
    EXPECT_EQ(Count(*Admin(), "select count(*) from korva_mat.familia"), 10);  // nothing written

    // No row ticked among several: an empty list, not null.
    dlg->parametrosPesquisa.Sql = sql;
    dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) { user.Click(dlg->B_OK); });
    r = dlg->Open();
    // An accepted dialog with rows gives a list even when nothing is ticked, so the caller can
    // tell it from a cancel.
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->empty());

    // A double click ticks the row and accepts.
    dlg->parametrosPesquisa.Sql = sql;
    dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        user.DoubleClickCell(dlg->cxGrid1DBTableView1, 2, dlg->GridColumn(2));
    });
    r = dlg->Open();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, (TStringList{"1", "30", "Material de escritório"}));

    // A result of exactly one row is returned ticked or not.
    dlg->Word_Search->SetText("embalagens");
    dlg->parametrosPesquisa.Sql = sql;
    dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {});
    r = dlg->Open();
    user.Verify();
    ASSERT_NE(r, nullptr);
    // The first text is "0": the row was returned unticked, so SEL does not prove a choice here.
    EXPECT_EQ(*r, (TStringList{"0", "20", "Embalagens"}));
}

TEST_F(Search, TenColumnsFillTheGridAndTheNextCallHidesWhatItDoesNotUse) {
    ui::TScriptedUser user(Report());
    // Ten is the most data columns the grid takes; a second row keeps the first search from
    // closing the dialog.
    dlg->parametrosPesquisa.Sql =
        "select 1 a, 2 b, 3 c, 4 d, 5 e, 6 f, 7 g, 8 h, 9 i, 10 j from dual union all "
        "select 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 from dual";
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        for (int i = 1; i <= 10; ++i) EXPECT_TRUE(dlg->GridColumn(i)->Visible()) << i;
        // The column otherwise bound to the active flag serves as the tenth data column when no
        // flag is in use.
        EXPECT_EQ(dlg->grdAtivo->DataBinding.FieldName, "J");
        EXPECT_EQ(Column(10), (std::vector<std::string>{"10", "20"}));
        user.Click(dlg->B_OK);
    });
    std::unique_ptr<TStringList> r = dlg->Open();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size(), 10u);
    EXPECT_EQ(r->back(), "10");

    dlg->parametrosPesquisa.Sql = "select codigo_familia, nome from korva_mat.familia";
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        // Columns bound by the previous call have to be hidden again: positions 1 and 2 are needed
        // now, and 3 to 10 were visible before.
        std::vector<bool> visible;
        for (int i = 0; i < 11; ++i) visible.push_back(dlg->GridColumn(i)->Visible());
        EXPECT_EQ(visible, (std::vector<bool>{false, true, true, false, false, false, false, false,
                                              false, false, false}));
        user.Click(dlg->B_Cancela);
    });
    EXPECT_EQ(dlg->Open(), nullptr);
    user.Verify();
}

// ----------------------------------------------------------------- active flag

TEST_F(Search, ActiveFlagFiltersAndColoursRows) {
    ui::TScriptedUser user(Report());
    // An earlier use leaves only "Inativos" ticked; showing resets the boxes without
    // complaining that neither is ticked.
    dlg->parametrosPesquisa.Sql = kObjetosAtivos;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        // Ticked before the other box is cleared, as having neither ticked brings up a message.
        user.SetChecked(dlg->chkInativos, true);
        user.SetChecked(dlg->chkAtivos, false);
        EXPECT_EQ(dlg->cxGrid1DBTableView1->RowCount(), 10);
        user.Click(dlg->B_Cancela);
    });
    EXPECT_EQ(dlg->Open(), nullptr);
    dlg->parametrosPesquisa.Sql = kObjetosAtivos;
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        auto* view = dlg->cxGrid1DBTableView1;
        EXPECT_TRUE(dlg->pnlAtivo->Visible());
        EXPECT_TRUE(dlg->chkAtivos->Checked());
        EXPECT_FALSE(dlg->chkInativos->Checked());
        EXPECT_EQ(dlg->grdAtivo->DataBinding.FieldName, "ATIVO");
        EXPECT_EQ(dlg->ComboBox1->Items(), (std::vector<std::string>{"Código", "Descrição"}));
        EXPECT_FALSE(dlg->GridColumn(3)->Visible());  // the ATIVO data column
        // Thirty cost objects, of which the ten divisible by 3 are inactive.
        EXPECT_EQ(view->RowCount(), 20);
        user.SetChecked(dlg->chkInativos, true);
        EXPECT_EQ(view->RowCount(), 30);
        user.SetChecked(dlg->chkAtivos, false);
        EXPECT_EQ(view->RowCount(), 10);
        // Comes after the ORDER BY marker, which is an SQL comment here, so it still extends the
        // WHERE clause.
        EXPECT_EQ(dlg->Query.SQL[dlg->Query.SQL.Count() - 1], " AND ATIVO = 0 ");
        // Inactive rows are red; the current row is white on dark blue.
        ui::TcxCellAppearance other = view->CellAppearance(1, dlg->GridColumn(2));
        // Row 1 is odd and gets the grey background; the red of its text comes from the flag.
        EXPECT_EQ(other.Font.Color, ui::clRed);
        EXPECT_EQ(other.Background, ui::RGB(215, 215, 215));
        // Row 0 is inactive as well, but the colours of the current row win.
        ui::TcxCellAppearance current = view->CellAppearance(0, dlg->GridColumn(2));
        EXPECT_EQ(current.Font.Color, ui::clWhite);
        EXPECT_EQ(current.Background, ui::RGB(10, 36, 106));
        // Neither box: the message, and the grid keeps its rows.
        user.ExpectMessage(ui::TMsgDlgType::mtInformation,
                           "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
        user.SetChecked(dlg->chkInativos, false);
        // The message takes the place of a search, so the ten inactive rows stay.
        EXPECT_EQ(view->RowCount(), 10);
        user.SetChecked(dlg->chkAtivos, true);
        // Ticking "Ativos" searches again, so row 1 is now an active one.
        EXPECT_EQ(view->CellAppearance(1, dlg->GridColumn(2)).Font.Color, ui::clBlack);
        EXPECT_EQ(view->CellAppearance(2, dlg->GridColumn(2)).Background, ui::RGB(255, 255, 255));
        user.Click(dlg->B_Cancela);
    });
    EXPECT_EQ(dlg->Open(), nullptr);
    user.Verify();
}

// ------------------------------------------------------------------ errors

TEST_F(Search, DatabaseErrorWhileSearchingIsShownAndTheDialogStaysOpen) {
    ui::TScriptedUser user(Report());
    // "ativo" in the text turns the active filter on, but there is no such column.
    dlg->parametrosPesquisa.Sql =
        "select codigo_familia, nome, 'inativo' situacao from korva_mat.familia";
    user.ExpectError("ORA-00904: \"ATIVO\": invalid identifier (line 7, column 6)");
    user.WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
        EXPECT_TRUE(dlg->pnlAtivo->Visible());
        // The failed search leaves an empty grid, and the script can still cancel normally.
        EXPECT_EQ(dlg->cxGrid1DBTableView1->RowCount(), 0);
        user.Click(dlg->B_Cancela);
    });
    EXPECT_EQ(dlg->Open(), nullptr);
    user.Verify();
}

TEST_F(Search, ErrorInOpenResetsParametersAndReachesTheCaller) {
    ui::TScriptedUser user(Report());
    struct {
        std::string sql;
        // Adds the check column, which raises the limit from 10 to 11 columns.
        bool multipla;
        std::string message;
    } cases[] = {
        {"select * from korva_mat.nao_existe", false, "ORA-00942: table or view does not exist"},
        {"select 1 a, 2 b, 3 c, 4 d, 5 e, 6 f, 7 g, 8 h, 9 i, 10 j, 11 k from dual", false,
         "A consulta de pesquisa tem 11 colunas; a grade mostra no máximo 10."},
        {"select 0 SEL, 1 a, 2 b, 3 c, 4 d, 5 e, 6 f, 7 g, 8 h, 9 i, 10 j, 11 k from dual", true,
         "A consulta de pesquisa tem 12 colunas; a grade mostra no máximo 11."},
    };
    for (const auto& c : cases) {
        dlg->parametrosPesquisa.Sql = c.sql;
        dlg->parametrosPesquisa.utilizaMultiplasSelecao = c.multipla;
        // No script is queued: the error has to come out of Open before the dialog is shown.
        const std::string message = erp_test::ErrorOf([&] { dlg->Open(); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The reset has to happen on the failing way out too, or the next caller would inherit
        // this statement.
        EXPECT_EQ(dlg->parametrosPesquisa.Sql, "");
        EXPECT_FALSE(dlg->parametrosPesquisa.utilizaMultiplasSelecao);
        EXPECT_FALSE(dlg->Visible());
    }
    user.Verify();
}

// ------------------------------------------------------------ single-choice dialog

TEST_F(Search, SingleChoiceHidesRowidSortsByTitleAndReturnsTheResultColumn) {
    ui::TScriptedUser user(Report());
    // The multiplied code makes the hidden value recognisable: family 30 carries 3000.
    const std::string sql =
        "select codigo_familia * 100 \"ROWID\", codigo_familia \"Código\", nome \"Nome\" "
        "from korva_mat.familia where codigo_familia <= 50";
    user.WhenModal("F_PesquisaGlobalXE", [&](ui::TCustomForm&) {
        // The default position counted the ROWID item, which is then removed.
        EXPECT_EQ(single->ComboBox1->Items(), (std::vector<std::string>{"Código", "Nome"}));
        // Position 3 in the call is Nome with ROWID counted; taking ROWID out must move the
        // selection along with it.
        EXPECT_EQ(single->ComboBox1->Text(), "Nome");
        EXPECT_FALSE(single->DBGrid1->Columns(0)->Visible);
        EXPECT_TRUE(single->Panel1->Visible());
        // Ordered by "  Nome " trimmed; showing runs no search.
        EXPECT_EQ(DbGridColumn(2), (std::vector<std::string>{
                                       "Embalagens", "Manutenção elétrica", "Manutenção mecânica",
                                       "Material de escritório", "Matérias-primas"}));
        user.Type(single->Word_Search, "ma");
        user.PressKey(ui::VK_RETURN);
        // "%MA%" leaves out EMBALAGENS, the one name of the five without MA.
        EXPECT_EQ(single->DBGrid1->RowCount(), 4);
        EXPECT_EQ(single->query.ParamByName("PESQUISA_VALOR").AsString(), "%MA%");
        // A title click keeps the filter and changes the order; a second one replaces it.
        user.ClickTitle(single->DBGrid1, 1);
        EXPECT_EQ(DbGridColumn(1), (std::vector<std::string>{"10", "30", "40", "50"}));
        // Checked again, since the ROWID column must stay hidden after the order changes.
        EXPECT_FALSE(single->DBGrid1->Columns(0)->Visible);
        user.ClickTitle(single->DBGrid1, 2);
        // The order is by name now: the two "Manutenção" families, then 30 "Material de
        // escritório" and 10 "Matérias-primas".
        EXPECT_EQ(DbGridColumn(1), (std::vector<std::string>{"40", "50", "30", "10"}));
        const auto& lines = single->query.SQL.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "/* Clausula ORDER BY */"), 1);
        EXPECT_EQ(lines.back(), "ORDER BY \"Nome\"");
        user.ClickCell(single->DBGrid1, 2, 2);
        user.Click(single->B_OK);
    });
    // Result column 1 is the hidden ROWID, and row 2 in name order is family 30, hence 3000.
    sys::Variant v = single->Open(sql, 1, 3, 3, search::pgWordSearch, "  Nome ");
    EXPECT_EQ(v.AsInteger(), 3000);
    EXPECT_FALSE(single->cdsMain.Active());

    // A search finding one row closes the dialog with that row's value.
    user.WhenModal("F_PesquisaGlobalXE", [&](ui::TCustomForm&) {
        user.Choose(single->RadioIdentico);
        user.Type(single->Word_Search, "Embalagens");
        user.Click(single->B_Localiza);
    });
    // The same statement with result column 3, which is Nome.
    v = single->Open(sql, 3, 3, 4, search::pgWordSearch, "");
    EXPECT_EQ(v.AsString(), "Embalagens");
    user.Verify();
}

TEST_F(Search, SingleChoiceWithoutSearchPanelAcceptsWithEnterAndCancelGivesNull) {
    ui::TScriptedUser user(Report());
    const std::string sql = "select codigo_familia, nome from korva_mat.familia";
    user.WhenModal("F_PesquisaGlobalXE", [&](ui::TCustomForm&) {
        EXPECT_FALSE(single->Panel1->Visible());
        EXPECT_FALSE(single->B_Localiza->Visible());
        EXPECT_TRUE(single->DBGrid1->Focused());
        // Without the search panel F3 has to leave the ten rows in place.
        user.PressKey(ui::VK_F3);  // no search
        EXPECT_EQ(single->DBGrid1->RowCount(), 10);
        // Sorted by CODIGO_FAMILIA, row 1 is family 20, whose second column is returned.
        user.ClickCell(single->DBGrid1, 1, 0);
        user.PressKey(ui::VK_RETURN);
    });
    sys::Variant v = single->Open(sql, 2, 2, 3, search::pgSingle, "CODIGO_FAMILIA");
    EXPECT_EQ(v.AsString(), "Embalagens");

    user.WhenModal("F_PesquisaGlobalXE", [&](ui::TCustomForm&) { user.PressKey(ui::VK_ESCAPE); });
    EXPECT_TRUE(single->Open(sql, 2, 2, 3, search::pgSingle, "").IsNull());

    // A result column outside the statement fails when the result is taken.
    user.WhenModal("F_PesquisaGlobalXE", [&](ui::TCustomForm&) { user.Click(single->B_OK); });
    // The statement has two columns and the third is asked for. The dialog is accepted first, and
    // the data set must be closed in spite of the error.
    EXPECT_NE(erp_test::ErrorOf([&] { single->Open(sql, 3, 2, 3, search::pgSingle, ""); }), "");
    EXPECT_FALSE(single->cdsMain.Active());
    // An error before the dialog shows reaches the caller unchanged.
    EXPECT_EQ(erp_test::ErrorOf([&] {
                  // No script is queued, as the statement fails before there is a dialog to drive.
                  single->Open("select * from korva_mat.nao_existe", 1, 1, 1, search::pgSingle, "");
              }),
              "ORA-00942: table or view does not exist");
    user.Verify();
}

}  // namespace
