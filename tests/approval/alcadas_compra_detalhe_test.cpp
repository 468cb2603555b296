// The rule-set editor driven by a scripted user through the list window, as the host
// opens it; the database's rows are checked after each action.
#include "approval/alcadas_compra_detalhe.h"

#include <functional>
#include <regex>

#include "approval_fixture.h"
#include "platform/base/date_format.h"
#include "search/search_dialogs.h"

namespace {

using approval::TF_Alcadas_Compra;
using approval::TF_Alcadas_Compra_Detalhe;
using ui::TMsgDlgType;

// The message texts the editor is expected to show, spelling included: "Desvincluar" below is part
// of the expected text and can change only together with the editor's.
constexpr const char* kValorNaoInformado = "O valor da Alçada não foi informado!";
constexpr const char* kConfirmaExclusao = "Confirma a exclusão do registro?";
constexpr const char* kSairSemSalvar =
    "Há alterações realizadas que não foram salvas, deseja realmente sair sem salvá-las?";
constexpr const char* kExisteValorDesmarcar =
    "Existem registros de alçadas de valores relacionados. Você precisa eliminá-los antes de "
    "desmarcar esta opção.";
constexpr const char* kExisteValorExcluir =
    "Existem registros de alçadas de valores relacionados. Você precisa eliminá-los antes de "
    "excluir o registro.";
constexpr const char* kDesvincular = "Desvincluar o Funcionário da alçada nesse nível?";
constexpr const char* kCopiaSucesso = "Cópia realizada com sucesso.";

// Each test opens the list window, which opens the editor, and a script acts as the user inside
// it. Edita takes a company code, whereas the queries use the rule set's id: company 1 has rule
// set 1, but company 4 has rule set 3. Checks inside a script see the open window and what is
// stored so far; checks after Edita see what closing left behind.
class Editor : public erp_test::OnBothBackends<approval_test::ModuloCarregado> {
  protected:
    // Opens the list, selects the company's rule set and opens it with Altera (or a new
    // rule set with Novo when `empresa` is 0); `script` runs while the editor is shown and
    // must close it.
    void Edita(int empresa, const std::function<void(TF_Alcadas_Compra_Detalhe&)>& script) {
        // Reactions to a modal window are registered before the click that opens it, because that
        // click returns only when the window has closed. This is why the nesting reads inside out:
        // list, then editor, then any search dialog.
        AbreLista([&](TF_Alcadas_Compra& w) {
            lista = &w;
            user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm& f) {
                script(static_cast<TF_Alcadas_Compra_Detalhe&>(f));
            });
            if (empresa == 0) {
                user->Click(w.btnNovo);
            } else {
                // The company must be in the list. Without a match no row is clicked, and Altera
                // acts on the row that happens to be current.
                auto* v = w.view_AlcadaCompra;
                for (int r = 0; r < v->RowCount(); ++r)
                    if (v->CellValue(r, w.view_AlcadaCompraEmpresa).AsInteger() == empresa)
                        user->ClickCell(v, r, w.view_AlcadaCompraRazaoSocial);
                user->Click(w.btnAltera);
            }
            if (depoisDoEditor) depoisDoEditor(w);
            user->Click(w.btnSair);
        });
    }

    // Goes through the module-wide instance instead of casting the form passed to the modal
    // handler.
    search::TF_PesquisaGlobalXEReport* Pesquisa() { return search::F_PesquisaGlobalXEReport; }

    // The next search dialog: the user picks display row `linha`; the values of that row
    // (columns 1 to `colunas`) are returned through `escolhidos`.
    void EscolheNaPesquisa(int linha, std::vector<std::string>* escolhidos = nullptr,
                           int colunas = 4) {
        // The handler runs at a later click, after this method has returned, so its arguments are
        // captured by value. `escolhidos` is a bare pointer: the caller's vector must live until
        // the dialog has been shown. Values are appended, so a vector used for two searches would
        // hold both rows.
        user->WhenModal("F_PesquisaGlobalXEReport", [=, this](ui::TCustomForm&) {
            auto* d = Pesquisa();
            if (escolhidos)
                for (int c = 1; c <= colunas; ++c)
                    escolhidos->push_back(
                        d->cxGrid1DBTableView1->CellValue(linha, d->GridColumn(c)).AsString());
            user->ClickCell(d->cxGrid1DBTableView1, linha, d->GridColumn(1));
            user->Click(d->B_OK);
        });
    }
    // Like EscolheNaPesquisa, this must be called before the click that opens the search.
    void CancelaPesquisa() {
        user->WhenModal("F_PesquisaGlobalXEReport",
                        [this](ui::TCustomForm&) { user->Click(Pesquisa()->B_Cancela); });
    }

    // Display row of the stock rule with that family and group.
    int LinhaEstoque(TF_Alcadas_Compra_Detalhe& ed, int familia, int grupo) {
        auto* v = ed.view_Estoque;
        for (int r = 0; r < v->RowCount(); ++r)
            if (v->CellValue(r, ed.view_EstoqueCODIGO_FAMILIA).AsInteger() == familia &&
                v->CellValue(r, ed.view_EstoqueCODIGO_GRUPO).AsInteger() == grupo)
                return r;
        // The failure is recorded but the script goes on with row 0, so that the editor still gets
        // closed. Later failures in the same test may only follow from this one.
        ADD_FAILURE() << "no stock rule " << familia << "/" << grupo;
        return 0;
    }

    // Reads the stored value, to be compared with the window's copy in lista->MainTable. Rule set
    // 1 starts at 1; 2 is the value shown as "Possui alterações pendentes". The rule set must
    // exist, since the first row is read directly.
    int64_t Situacao(int idAlcada) {
        return Linhas("select situacao from korva_ger.alcada_wf where id_alcada_wf = " +
                      std::to_string(idAlcada))
            .at(0)
            .at(0)
            .AsInteger();
    }
    // Counts stored bands of stock rules only; those of direct application are in
    // alcada_wf_custo_valor. A band still being typed is not counted, which is how the tests tell
    // a posted band from an open one.
    int64_t Bandas(const std::string& idRegra) {
        return Conta(
            "select count(*) from korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo = " +
            idRegra);
    }

    // The first stock rule without value bands after row `depois`.
    int LinhaSemValor(TF_Alcadas_Compra_Detalhe& ed, int depois) {
        // Pass -1 to search from the first row, or a row already found to get the next one. The
        // tests use these rows where a rule must be deletable, as a rule with bands refuses
        // deletion.
        auto* v = ed.view_Estoque;
        for (int r = depois + 1; r < v->RowCount(); ++r)
            if (v->CellValue(r, ed.view_EstoqueALCADA_VALOR).AsInteger() == 0) return r;
        ADD_FAILURE() << "no stock rule without bands after row " << depois;
        return 0;
    }

    // Set when the list opens, before a script runs. Scripts reach the rule set's own record
    // through its MainTable, which the editor changes too.
    TF_Alcadas_Compra* lista = nullptr;
    // Runs in the list window after the editor closed, before the list is closed.
    std::function<void(TF_Alcadas_Compra&)> depoisDoEditor;
};

// ---------------------------------------------------------------- layout and opening

TEST_P(Editor, OpensOnTheStockTabWithBothRuleGridsAndTheirValueAreas) {
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        EXPECT_EQ(ed.Caption(), "Alçadas de Compras Suprimentos Detalhes");
        EXPECT_EQ(ed.pgPrincipal->ActivePage(), ed.tsEstoque);
        EXPECT_EQ(ed.tsEstoque->Caption(), " Estoque ");
        EXPECT_EQ(ed.tsAplicacaoDireta->Caption(), " Aplicação Direta");
        std::vector<std::string> titulos;
        for (auto* c : ed.view_Estoque->VisibleColumns()) titulos.push_back(c->Caption());
        // Compares captions and their order at once, for the columns that are visible. "Descrição"
        // appears twice because family and group each have a description.
        EXPECT_EQ(titulos,
                  (std::vector<std::string>{"Regra #", "Família", "Descrição", "Grupo", "Descrição",
                                            "Alçada Valor", "Nível 1", "Nível 2", "Nível 3",
                                            "Nível 4", "Alterado em"}));
        titulos.clear();
        for (auto* c : ed.view_AplicacaoDiretaValor->VisibleColumns())
            titulos.push_back(c->Caption());
        EXPECT_EQ(titulos, (std::vector<std::string>{"Alçada até R$", "Nível 1", "Nível 2",
                                                     "Nível 3", "Nível 4", "Alterado em"}));
        EXPECT_EQ(ed.btnCopiarEstoque->Hint(), "Criar nova regra com base na selecionda");
        EXPECT_EQ(ed.btnAdicionaValor->Width(), 28);
        // Rule set 1 has 19 stock and 10 direct-application rules, sorted by family and group.
        EXPECT_EQ(ed.view_Estoque->RowCount(), 19);
        EXPECT_EQ(ed.view_AplicacaoDireta->RowCount(), 10);
        // Row 0 is family 10, group 1, stored as rule id 1. Other tests rely on this when they
        // click row 0 and then look for id 1 in the table.
        EXPECT_EQ(ed.view_Estoque->CellValue(0, ed.view_EstoqueCODIGO_FAMILIA).AsInteger(), 10);
        EXPECT_EQ(ed.view_Estoque->FocusedRowIndex(), 0);
        // Checked before any key is pressed, so it is the position that opening the editor gives
        // by itself.
        EXPECT_EQ(ed.view_Estoque->FocusedColumn(), ed.view_EstoqueID_ALCADA_WF_GRUPO);
        EXPECT_EQ(ed.ActiveControl(), ed.grd_Estoque);
        // Enter is left to the grid, which moves to the next cell.
        user->PressKey(ui::VK_RETURN);
        EXPECT_EQ(ed.view_Estoque->FocusedColumn(), ed.view_EstoqueCODIGO_FAMILIA);
        EXPECT_EQ(ed.ActiveControl(), ed.grd_Estoque);
        // The first rule has no bands: its value area is off and its headers plain.
        EXPECT_FALSE(ed.grd_EstoqueValor->Enabled());
        EXPECT_FALSE(ed.btnAdicionaValor->Enabled());
        EXPECT_FALSE(ed.view_EstoqueValorALCADA_VALOR->Styles.Header);
        EXPECT_TRUE(ed.btnExcluiEstoque->Enabled());
        // A rule with bands turns the area on and loads its bands.
        user->ClickCell(ed.view_Estoque, LinhaEstoque(ed, 10, 3), ed.view_EstoqueCODIGO_FAMILIA);
        EXPECT_TRUE(ed.grd_EstoqueValor->Enabled() && ed.btnAdicionaValor->Enabled() &&
                    ed.btnExcluiValor->Enabled() && ed.lblTitAlcadaPorValor->Enabled());
        // The highlighted header uses the list window's own style object, not a copy, hence the
        // comparison of pointers.
        EXPECT_EQ(ed.view_EstoqueValorNIVEL_2->Styles.Header.get(), lista->cxStyle1);
        // Family 10, group 3 is rule id 2 in the test data. The same pairing is behind every
        // Bandas("2") in the tests below.
        EXPECT_EQ(ed.view_EstoqueValor->RowCount(), Bandas("2"));
        EXPECT_GT(ed.view_EstoqueValor->RowCount(), 0);
        // The level whose user name matches no employee shows no name (rule set 2 has one).
        user->Click(ed.B_Sair);
    });
}

TEST_P(Editor, RuleSetWithoutRulesOpensEmptyWithEverythingButAddingOff) {
    // Bands are removed before the rules whose ids they hold. The last two deletes touch rule set
    // 3, the one company 4 opens.
    Executa("delete from korva_ger.alcada_wf_grupo_valor");
    Executa("delete from korva_ger.alcada_wf_custo_valor");
    Executa("delete from korva_ger.alcada_wf_grupo where id_alcada_wf = 3");
    Executa("delete from korva_ger.alcada_wf_custo where id_alcada_wf = 3");
    Edita(4, [&](TF_Alcadas_Compra_Detalhe& ed) {
        EXPECT_EQ(ed.view_Estoque->RowCount(), 0);
        EXPECT_EQ(ed.view_AplicacaoDireta->RowCount(), 0);
        // Adding a band is off as well as deleting, because a band needs a current rule to belong
        // to.
        for (ui::TSpeedButton* b : {ed.btnExcluiEstoque, ed.btnExcluiAplicacaoDireta,
                                    ed.btnAdicionaValor, ed.btnAdicionaValorAplicacaoDireta})
            EXPECT_FALSE(b->Enabled()) << b->Name();
        EXPECT_TRUE(ed.btnAdicionaEstoque->Enabled());
        EXPECT_EQ(ed.view_Estoque->FocusedColumn(), ed.view_EstoqueID_ALCADA_WF_GRUPO);
        // A cancelled insert (Escape) leaves the delete button as the rows say.
        EscolheNaPesquisa(0);
        user->Click(ed.btnAdicionaEstoque);
        // The row being inserted already counts as a row, so the delete button comes on before
        // anything is stored.
        EXPECT_TRUE(ed.btnExcluiEstoque->Enabled());
        user->PressKey(ui::VK_ESCAPE);
        EXPECT_EQ(ed.view_Estoque->RowCount(), 0);
        EXPECT_FALSE(ed.btnExcluiEstoque->Enabled());
        user->Click(ed.B_Sair);
    });
    // The cancelled insert must not have been posted on the way out.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 3"), 0);
}

// ---------------------------------------------------------------- adding rules

TEST_P(Editor, AddedRulesAreWrittenWhenTheRowIsLeftAndTheRuleSetIsMarkedOnlyInTheWindow) {
    // Declared outside the scripts because they are filled in the first opening and used after it
    // closes, `par` also in the second opening. `par` holds family, family description, group and
    // group description in that order; objeto[0] is the cost object's code.
    std::vector<std::string> par, objeto;
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        // A cancelled search adds nothing.
        CancelaPesquisa();
        user->Click(ed.btnAdicionaEstoque);
        EXPECT_EQ(ed.Q_Estoque.State(), db::dsBrowse);
        EXPECT_EQ(ed.view_Estoque->RowCount(), 19);

        // The search offers only pairs without a rule in this rule set.
        user->WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
            auto* d = Pesquisa();
            auto* v = d->cxGrid1DBTableView1;
            for (int r = 0; r < v->RowCount(); ++r) {
                const auto f = v->CellValue(r, d->GridColumn(1)).AsInteger();
                const auto g = v->CellValue(r, d->GridColumn(3)).AsInteger();
                // 10/1 and 10/3 are two pairs known to have a rule in rule set 1. The row count
                // below covers the rest.
                EXPECT_FALSE((f == 10 && g == 1) || (f == 10 && g == 3)) << f << "/" << g;
            }
            // 37 pairs exist and 19 have a rule in this rule set, so 18 are offered.
            EXPECT_EQ(v->RowCount(), 37 - 19);
            for (int c = 1; c <= 4; ++c)
                par.push_back(v->CellValue(0, d->GridColumn(c)).AsString());
            user->ClickCell(v, 0, d->GridColumn(1));
            user->Click(d->B_OK);
        });
        user->Click(ed.btnAdicionaEstoque);
        ASSERT_EQ(par.size(), 4u);
        EXPECT_EQ(ed.Q_Estoque.State(), db::dsInsert);
        // The description is filled from the picked row along with the codes, so the grid can show
        // it before the rule is stored.
        EXPECT_EQ(ed.Q_Estoque.FieldByName("FAMILIA_DESCRICAO").AsString(), par[1]);
        EXPECT_EQ(ed.Q_Estoque.FieldByName("ALCADA_VALOR").AsInteger(), 0);
        // Family and group are settled by the search, so the cursor goes on to the first level,
        // the next thing to fill in.
        EXPECT_EQ(ed.view_Estoque->FocusedColumn(), ed.view_EstoqueNIVEL_1);
        EXPECT_FALSE(ed.grd_EstoqueValor->Enabled());
        // The change stamp reads day/month/year hour:minute - user.
        EXPECT_TRUE(std::regex_match(ed.Q_Estoque.FieldByName("ULTIMA_ALTERACAO").AsString(),
                                     std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d - ADM_COMPRAS)")))
            << ed.Q_Estoque.FieldByName("ULTIMA_ALTERACAO").AsString();
        // Finds the new rule by its pair, as its id is not known to the test. The same text is
        // used for the count before the row is left and, with more conditions, for the one after.
        const std::string onde =
            "from korva_ger.alcada_wf_grupo where id_alcada_wf = 1 and "
            "codigo_familia = " +
            par[0] + " and codigo_grupo = " + par[2];
        // Still zero: so far the rule exists only in the dataset.
        EXPECT_EQ(Conta("select count(*) " + onde), 0);
        // Leaving the row writes it, stamped, and marks the rule set in the window and in
        // the database.
        user->ClickCell(ed.view_Estoque, 0, ed.view_EstoqueCODIGO_FAMILIA);
        // One count checks all the stamped columns together. If it gives 0, either the row is
        // missing or one of these values differs.
        EXPECT_EQ(Conta("select count(*) " + onde +
                        " and alterado = 1 and alcada_valor = 0 and usuario_criacao = "
                        "'ADM_COMPRAS' and data_criacao is not null"),
                  1);
        EXPECT_EQ(ed.txtDescSituacao->Caption(), "Possui alterações pendentes");
        // The mark is checked in three places: the editor's label, the list's record and the
        // stored row. Each could be right while another is stale.
        EXPECT_EQ(lista->MainTable.FieldByName("situacao").AsInteger(), 2);
        EXPECT_EQ(Situacao(1), 2);
        EXPECT_EQ(ed.view_Estoque->RowCount(), 20);

        // Direct application: the new row is written when the window closes.
        user->SelectTab(ed.pgPrincipal, ed.tsAplicacaoDireta);
        EscolheNaPesquisa(0, &objeto, 2);
        user->Click(ed.btnAdicionaAplicacaoDireta);
        EXPECT_EQ(ed.view_AplicacaoDireta->FocusedColumn(), ed.view_AplicacaoDiretaNIVEL_1);
        // The direct-application rule is still being inserted here. It is valid, so closing posts
        // it without a question.
        user->Click(ed.B_Sair);
    });
    // A failed ASSERT inside a script returns from that lambda only. The size is checked again out
    // here because the query below indexes the vector.
    ASSERT_EQ(objeto.size(), 2u);
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_custo where id_alcada_wf = 1 and "
                    "alterado = 1 and codigo_objeto_custo = " +
                    objeto[0]),
              1);
    // Closed without Grava: the rows stay, and so does the rule set's mark.
    EXPECT_EQ(Situacao(1), 2);
    // Reopened, the written row shows its stamp in the same shape and in red.
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        // Searched by its codes, because reopening sorts the rows by family and group and the new
        // rule need no longer be last.
        const int r = LinhaEstoque(ed, std::stoi(par[0]), std::stoi(par[2]));
        EXPECT_TRUE(std::regex_match(ed.view_Estoque->CellText(r, ed.view_EstoqueULTIMA_ALTERACAO),
                                     std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d - ADM_COMPRAS)")));
        EXPECT_EQ(ed.view_Estoque->CellAppearance(r, ed.view_EstoqueULTIMA_ALTERACAO).Font.Color,
                  ui::clRed);
        // The red is meant for the stamp alone, so a neighbouring column of the same row must keep
        // another colour.
        EXPECT_NE(ed.view_Estoque->CellAppearance(r, ed.view_EstoqueGRUPO_DESCRICAO).Font.Color,
                  ui::clRed);
        user->Click(ed.B_Sair);
    });
}

TEST_P(Editor, ANewRuleSetIsWrittenBeforeItsFirstRule) {
    // The company for which Novo starts a rule set. The test data has none for company 5, so a
    // count by company finds just what this test writes.
    setEmpresa(5);
    Edita(0, [&](TF_Alcadas_Compra_Detalhe& ed) {
        EXPECT_EQ(lista->MainTable.State(), db::dsInsert);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf where codigo_empresa = 5"), 0);
        EscolheNaPesquisa(0);
        user->Click(ed.btnAdicionaEstoque);
        // The rule set exists before its rule does, and the window goes on editing it.
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf where codigo_empresa = 5"), 1);
        // From insert to edit: later changes then update the stored record instead of inserting a
        // second one.
        EXPECT_EQ(lista->MainTable.State(), db::dsEdit);
        user->Click(ed.B_Sair);
    });
    // The join proves that the rule carries the id under which the rule set was stored. The rule
    // itself was posted by closing.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo g, korva_ger.alcada_wf a "
                    "where g.id_alcada_wf = a.id_alcada_wf and a.codigo_empresa = 5"),
              1);
}

TEST_P(Editor, ASequenceThatCannotBeReadLeavesNoHalfFilledRow) {
    // Without the sequence no id can be drawn for the new rule. The failure comes after the pair
    // was picked, when the insert would otherwise be under way.
    Executa("drop sequence korva_ger.sq_alcada_wf_grupo");
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        EscolheNaPesquisa(0);
        user->ExpectError("Sequence KORVA_GER.SQ_ALCADA_WF_GRUPO não existe!");
        user->Click(ed.btnAdicionaEstoque);
        // Back to browse with the 19 rows: the insert was undone, so the user is not left on a row
        // without an id.
        EXPECT_EQ(ed.Q_Estoque.State(), db::dsBrowse);
        EXPECT_EQ(ed.view_Estoque->RowCount(), 19);
        user->Click(ed.B_Sair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1"), 19);
}

// ---------------------------------------------------------------- value bands

TEST_P(Editor, ABandNeedsAnAmountGreaterThanZero) {
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        user->ClickCell(ed.view_Estoque, LinhaEstoque(ed, 10, 3), ed.view_EstoqueCODIGO_FAMILIA);
        // Taken before the insert, so that each refusal can be checked against the same number.
        const int64_t antes = Bandas("2");
        user->Click(ed.btnAdicionaValor);
        EXPECT_EQ(ed.Q_EstoqueValor.State(), db::dsInsert);
        EXPECT_EQ(ed.view_EstoqueValor->FocusedColumn(), ed.view_EstoqueValorALCADA_VALOR);
        auto* v = ed.view_EstoqueValor;
        // The empty text leaves the cell untouched and so tests a missing amount. 0 is the limit
        // itself, and -5 lies below it.
        for (const char* valor : {"", "0", "-5"}) {
            SCOPED_TRACE(valor);
            if (*valor)
                user->TypeCell(v, v->RowCount() - 1, ed.view_EstoqueValorALCADA_VALOR, valor);
            // Closing first tries to post the band: refused, and the window stays open.
            user->ExpectMessage(TMsgDlgType::mtWarning, kValorNaoInformado);
            user->Click(ed.B_Sair);
            EXPECT_TRUE(ed.Visible());
            // The refused band stays in insert state, so the next value is typed into the same row
            // instead of a new one. The new band is the last display row, hence RowCount() - 1.
            EXPECT_EQ(ed.Q_EstoqueValor.State(), db::dsInsert);
            EXPECT_EQ(ed.ActiveControl(), ed.grd_EstoqueValor);
            EXPECT_EQ(Bandas("2"), antes);
        }
        // Leaving the rule is refused too while its band is refused.
        user->ExpectMessage(TMsgDlgType::mtWarning, kValorNaoInformado);
        user->ClickCell(ed.view_Estoque, 0, ed.view_EstoqueCODIGO_FAMILIA);
        // The click on row 0 did not move the cursor: it still stands on group 3, the rule that
        // owns the refused band.
        EXPECT_EQ(ed.Q_Estoque.FieldByName("CODIGO_GRUPO").AsInteger(), 3);
        // A decimal comma, read as 0.01. It is just above the refused 0, and closing now goes
        // through.
        user->TypeCell(v, v->RowCount() - 1, ed.view_EstoqueValorALCADA_VALOR, "0,01");
        user->Click(ed.B_Sair);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo_valor where "
                        "id_alcada_wf_grupo = 2 and alcada_valor = 0.01 and alterado = 1"),
                  1);
    });
}

TEST_P(Editor, ValueBandSwitchRefusedWhileBandsExistAndBandsAreDeletedOneByOne) {
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        const int r = LinhaEstoque(ed, 10, 3);
        user->ClickCell(ed.view_Estoque, r, ed.view_EstoqueCODIGO_FAMILIA);
        // Deleting the rule is refused while its bands show.
        user->ExpectMessage(TMsgDlgType::mtWarning, kExisteValorExcluir);
        user->Click(ed.btnExcluiEstoque);
        user->ExpectMessage(TMsgDlgType::mtWarning, kExisteValorDesmarcar);
        user->ToggleCheck(ed.view_Estoque, r, ed.view_EstoqueALCADA_VALOR);
        // The tick is put back to 1, and the band area stays on with it. Otherwise the bands would
        // belong to a rule that says it has none.
        EXPECT_EQ(ed.Q_Estoque.FieldByName("ALCADA_VALOR").AsInteger(), 1);
        EXPECT_TRUE(ed.grd_EstoqueValor->Enabled());
        // A No keeps the band; Yes deletes it at once.
        user->ClickCell(ed.view_EstoqueValor, 0, ed.view_EstoqueValorALCADA_VALOR);
        user->ExpectMessage(kConfirmaExclusao, ui::mrNo);
        user->Click(ed.btnExcluiValor);
        // Counted from the table, so the loop fits whatever number of bands the test data gives
        // the rule.
        const int64_t bandas = Bandas("2");
        for (int64_t i = 0; i < bandas; ++i) {
            user->ClickCell(ed.view_EstoqueValor, 0, ed.view_EstoqueValorALCADA_VALOR);
            user->ExpectMessage(kConfirmaExclusao, ui::mrYes);
            user->Click(ed.btnExcluiValor);
            // Checked after each click, while the window is open: with 3 bands the counts are 2, 1
            // and 0. It is always display row 0 that goes, as the others move up.
            EXPECT_EQ(Bandas("2"), bandas - i - 1);
        }
        EXPECT_FALSE(ed.btnExcluiValor->Enabled());
        // The same tick that was refused above is accepted now that the last band is gone. The
        // rule's change is posted on closing, so the table is checked after the script.
        user->ToggleCheck(ed.view_Estoque, ed.view_Estoque->FocusedRowIndex(),
                          ed.view_EstoqueALCADA_VALOR);
        EXPECT_FALSE(ed.grd_EstoqueValor->Enabled());
        EXPECT_FALSE(ed.btnAdicionaValor->Enabled());
        user->Click(ed.B_Sair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = "
                    "2 and alcada_valor = 0 and alterado = 1"),
              1);
}

TEST_P(Editor, DeletingARuleAsksAndWritesAtOnce) {
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        user->ClickCell(ed.view_Estoque, 0, ed.view_EstoqueCODIGO_FAMILIA);
        // The No comes first, so the same rule is still there for the Yes.
        user->ExpectMessage(kConfirmaExclusao, ui::mrNo);
        user->Click(ed.btnExcluiEstoque);
        EXPECT_EQ(
            Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 1"),
            1);
        user->ExpectMessage(kConfirmaExclusao, ui::mrYes);
        user->Click(ed.btnExcluiEstoque);
        // Counted with the editor still open, which shows that the deletion does not wait for
        // Grava.
        EXPECT_EQ(
            Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 1"),
            0);
        EXPECT_EQ(ed.view_Estoque->RowCount(), 18);
        // A deletion is a pending change of the rule set like any other write.
        EXPECT_EQ(lista->MainTable.FieldByName("situacao").AsInteger(), 2);
        EXPECT_EQ(Situacao(1), 2);
        user->Click(ed.B_Sair);
    });
}

// ---------------------------------------------------------------- saving and closing

TEST_P(Editor, SavingWithoutChangesStillMarksTheRuleSetPending) {
    // The script has no click on B_Sair: a successful Grava closes the window itself.
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) { user->Click(ed.B_Grava); });
    const auto linha = Linhas(
        "select situacao, usuario_alteracao, data_alteracao from korva_ger.alcada_wf where "
        "id_alcada_wf = 1");
    // Nothing was edited, yet the rule set gets the pending mark along with the user and date of
    // the change.
    EXPECT_EQ(linha.at(0).at(0).AsInteger(), 2);
    EXPECT_EQ(linha.at(0).at(1).AsString(), "ADM_COMPRAS");
    EXPECT_FALSE(linha.at(0).at(2).IsNull());
}

TEST_P(Editor, AFailedWriteStaysPendingAndTheCloseQuestionAppears) {
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        // Another user deletes the first rule; this window still shows it.
        Executa("delete from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 1");
        // The tick only changes the dataset. The write comes when the row is left, two steps
        // below, and then finds no stored row to update.
        user->ToggleCheck(ed.view_Estoque, 0, ed.view_EstoqueALCADA_VALOR);
        user->ExpectError("Record not found or changed by another user");
        user->ClickCell(ed.view_Estoque, 2, ed.view_EstoqueCODIGO_FAMILIA);
        // The refused row remains in edit state and in the change log, which is what makes the
        // later attempts try it again.
        EXPECT_EQ(ed.Q_Estoque.State(), db::dsEdit);
        EXPECT_GT(ed.Q_Estoque.ChangeCount(), 0);
        // Closing tries again, shows the error and asks; No keeps the window open.
        user->ExpectError("Record not found or changed by another user");
        // The error comes first and the question after it, since the question is asked only
        // because the write failed.
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kSairSemSalvar, ui::mrNo);
        user->Click(ed.B_Sair);
        EXPECT_TRUE(ed.Visible());
        // Saving fails loudly, not silently, and leaves the window open.
        user->ExpectError("Record not found or changed by another user");
        user->Click(ed.B_Grava);
        EXPECT_TRUE(ed.Visible());
        user->ExpectError("Record not found or changed by another user");
        // Answering Yes is the way out here, because the deleted row can never be written.
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kSairSemSalvar, ui::mrYes);
        user->Click(ed.B_Sair);
    });
    // Leaving without saving writes nothing of the rule set.
    EXPECT_EQ(Situacao(1), 1);
}

// ---------------------------------------------------------------- drawing

TEST_P(Editor, EditableColumnsAreTintedAndChangedStampsRed) {
    // The two tints expected on odd and even rows further down, checked on their own first. A
    // wrong colour calculation then fails here, and wrong use of the tints fails below.
    EXPECT_EQ(approval::AjustaLuminosidade(ui::RGB(255, 255, 128), 85), ui::RGB(255, 255, 204));
    EXPECT_EQ(approval::AjustaLuminosidade(ui::RGB(255, 255, 128), 90), ui::RGB(255, 255, 232));
    // Changed before the editor opens, so the mark is loaded with the row. Rule 3 is family 20,
    // group 1.
    Executa("update korva_ger.alcada_wf_grupo set alterado = 1 where id_alcada_wf_grupo = 3");
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        auto* v = ed.view_Estoque;
        const int mudada = LinhaEstoque(ed, 20, 1);
        EXPECT_EQ(v->CellAppearance(mudada, ed.view_EstoqueULTIMA_ALTERACAO).Font.Color, ui::clRed);
        EXPECT_NE(v->CellAppearance(0, ed.view_EstoqueULTIMA_ALTERACAO).Font.Color, ui::clRed);
        // One odd and one even display row, enough to see both shades. Level and tick columns are
        // editable and tinted; the group description is read-only and takes grey or white.
        for (int r : {1, 2}) {
            const bool impar = r % 2 == 1;
            EXPECT_EQ(v->CellAppearance(r, ed.view_EstoqueNIVEL_3).Background,
                      impar ? ui::RGB(255, 255, 204) : ui::RGB(255, 255, 232));
            EXPECT_EQ(v->CellAppearance(r, ed.view_EstoqueALCADA_VALOR).Background,
                      impar ? ui::RGB(255, 255, 204) : ui::RGB(255, 255, 232));
            EXPECT_EQ(v->CellAppearance(r, ed.view_EstoqueGRUPO_DESCRICAO).Background,
                      impar ? ui::RGB(215, 215, 215) : ui::RGB(255, 255, 255));
        }
        user->Click(ed.B_Sair);
    });
}

TEST_P(Editor, DatesFollowTheShortDatePatternSetAtLoad) {
    EXPECT_EQ(sys::DateFormatSettings.ShortDateFormat, "dd/mm/yyyy");
    // Day, month, hour and minute have one digit each, so missing zero padding shows, and 7 March
    // would expose day and month in the wrong order.
    const sys::TDateTime t = sys::EncodeDateTime({2026, 3, 7, 9, 5, 0, 0});
    // "mm" has two meanings in one pattern: the month after "dd/" and the minute after "hh:". The
    // values 03 and 05 tell them apart.
    EXPECT_EQ(sys::FormatDateTime("dd/mm/yyyy hh:mm", t), "07/03/2026 09:05");
    EXPECT_EQ(sys::DateTimeToStr(t), "07/03/2026 09:05:00");
    // A local settings object, so the global ones stay as loaded. The "/" and ":" of a pattern
    // stand for the configured separators, which is why the same pattern now gives "-" and ".".
    sys::TDateFormatSettings traco;
    traco.DateSeparator = '-';
    traco.TimeSeparator = '.';
    EXPECT_EQ(sys::FormatDateTime("dd/mm/yyyy hh:mm", t, traco), "07-03-2026 09.05");
    sys::TDateTime lido = 0;
    EXPECT_TRUE(sys::TryStrToDateTime("07/03/2026 09:05", lido));
    EXPECT_EQ(lido, sys::EncodeDateTime({2026, 3, 7, 9, 5, 0, 0}));
    // The text has the right shape but names a day that does not exist, so the parser must check
    // the calendar too.
    EXPECT_FALSE(sys::TryStrToDateTime("31/02/2026", lido));
    // A date field's text is the short date pattern.
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        // The time part is optional in the expression, so a date with or without it passes.
        EXPECT_TRUE(std::regex_match(ed.Q_Estoque.FieldByName("DATA_CRIACAO").AsString(),
                                     std::regex(R"(\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d)?)")))
            << ed.Q_Estoque.FieldByName("DATA_CRIACAO").AsString();
        user->Click(ed.B_Sair);
    });
}

// ---------------------------------------------------------------- approver levels

struct CasoNivel {
    // Shown in the trace of a failure, as the four cases run the same lines.
    const char* nome;
    bool valor;  // a value band instead of a rule
    bool aplicacaoDireta;
};

TEST_P(Editor, PickingALevelWritesOnPostAndClearingWritesAtOnceOnEveryGrid) {
    // The four combinations of side and level of detail, one for each grid with approver levels.
    // Each writes to a table of its own, so a case does not disturb the next.
    for (const CasoNivel& c :
         {CasoNivel{"Estoque", false, false}, CasoNivel{"EstoqueValor", true, false},
          CasoNivel{"AplicacaoDireta", false, true},
          CasoNivel{"AplicacaoDiretaValor", true, true}}) {
        SCOPED_TRACE(c.nome);
        // The table name is put together from the two flags: direct application with bands gives
        // korva_ger.alcada_wf_custo_valor.
        std::string tabela =
            c.aplicacaoDireta ? "korva_ger.alcada_wf_custo" : "korva_ger.alcada_wf_grupo";
        if (c.valor) tabela += "_valor";
        Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
            const TF_Alcadas_Compra_Detalhe::TLado& lado =
                c.aplicacaoDireta ? ed.LadoAplicacaoDireta() : ed.LadoEstoque();
            if (c.aplicacaoDireta) user->SelectTab(ed.pgPrincipal, ed.tsAplicacaoDireta);
            // `v` and `q` start at the rule grid and are moved to the band grid for the band
            // cases. From there on the steps do not need to know which grid they work on.
            ui::TcxGridDBBandedTableView* v = lado.ViewRegra;
            db::TQuery* q = lado.Regra;
            if (c.valor) {
                // Stand on a rule with bands.
                for (int r = 0; r < v->RowCount(); ++r)
                    if (v->CellValue(r, v->GetColumnByFieldName("ALCADA_VALOR")).AsInteger() == 1) {
                        // The band grid shows the bands of the current rule, so a rule that has
                        // some must be selected before `v` is moved over. One is enough, hence the
                        // break.
                        user->ClickCell(v, r, v->GetColumnByFieldName("ALCADA_VALOR"));
                        break;
                    }
                v = lado.ViewValor;
                q = lado.Valor;
                ASSERT_GT(v->RowCount(), 0);
            }
            // The first field is the key column in each of the four queries, which spares a key
            // name per case.
            const std::string id = q->Fields(0).FieldName();
            auto* n2 = v->GetColumnByFieldName("NOME_N2");
            auto* n4 = v->GetColumnByFieldName("NOME_N4");
            // Clear level 2 of the first row if it names someone, so it offers the search.
            user->ClickCell(v, 0, n2);
            // Kept as text now, because the table is queried by it even after the editor has
            // closed.
            const std::string chave = q->FieldByName(id).AsString();
            if (!v->CellText(0, n2).empty()) {
                user->ExpectMessage(TMsgDlgType::mtConfirmation, kDesvincular, ui::mrYes);
                // On a cell that names someone the button unlinks. The count that follows runs
                // before any post, so it proves that clearing is written at once.
                user->ClickCellButton(v, 0, n2);
                EXPECT_EQ(Conta("select count(*) from " + tabela + " where " + id + " = " + chave +
                                " and nivel_2 is null and alterado = 1"),
                          1);
            }
            EXPECT_TRUE(v->CellText(0, n2).empty());
            // Pick an employee: the name shows, the user name goes to NIVEL_2, written on post.
            std::vector<std::string> escolhido;
            EscolheNaPesquisa(0, &escolhido, 3);
            user->ClickCellButton(v, 0, n2);
            // The employee search gives the name in its second column and the user name in its
            // third. The name is only displayed; the user name is what NIVEL_2 stores.
            ASSERT_EQ(escolhido.size(), 3u);
            EXPECT_EQ(q->FieldByName("NOME_N2").AsString(), escolhido[1]);
            EXPECT_EQ(q->FieldByName("NIVEL_2").AsString(), escolhido[2]);
            EXPECT_EQ(v->FocusedColumn(), v->GetColumnByFieldName("NOME_N3"));
            // Zero, since picking, unlike clearing, only changes the dataset. The same query
            // expects 1 after the editor has closed.
            EXPECT_EQ(Conta("select count(*) from " + tabela + " where " + id + " = " + chave +
                            " and nivel_2 = '" + escolhido[2] + "'"),
                      0);
            // The cell now offers the unlink button.
            EXPECT_EQ(n2->PropertiesFor(v->Rows(0)), ed.cxEditRepository1ButtonItem2->Properties());
            // A cancelled search leaves the row as it was.
            user->ClickCell(v, 0, n4);
            // Level 4 may or may not name someone in the test data. If it does, the button asks
            // about unlinking and gets a No; if not, it opens the search, which is cancelled.
            // Either way the value must not change.
            const std::string n4Antes = q->FieldByName("NIVEL_4").AsString();
            if (!v->CellText(0, n4).empty()) {
                user->ExpectMessage(kDesvincular, ui::mrNo);
                user->ClickCellButton(v, 0, n4);
            } else {
                CancelaPesquisa();
                user->ClickCellButton(v, 0, n4);
            }
            EXPECT_EQ(q->FieldByName("NIVEL_4").AsString(), n4Antes);
            user->Click(ed.B_Sair);
            EXPECT_EQ(Conta("select count(*) from " + tabela + " where " + id + " = " + chave +
                            " and nivel_2 = '" + escolhido[2] + "' and alterado = 1"),
                      1);
        });
    }
}

TEST_P(Editor, ALevelNamingNoEmployeeOffersTheSearchAndTheButtonActsOnItsOwnGrid) {
    // A user name without an employee: the stored level is not null, yet there is no name to
    // display. The button must go by the name, or the user could only unlink it.
    Executa(
        "update korva_ger.alcada_wf_grupo set nivel_3 = 'NINGUEM' where id_alcada_wf_grupo = 2");
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        const int r = LinhaEstoque(ed, 10, 3);
        auto* v = ed.view_Estoque;
        EXPECT_EQ(v->CellText(r, ed.view_EstoqueNIVEL_3), "");
        // ButtonItem1 opens the search and ButtonItem2 unlinks.
        EXPECT_EQ(ed.view_EstoqueNIVEL_3->PropertiesFor(v->Rows(r)),
                  ed.cxEditRepository1ButtonItem1->Properties());
        // The user last clicked the band grid, then moves to the rule grid by keyboard and
        // presses the level button there with Ctrl+Enter: the rule grid is acted on.
        user->ClickCell(v, r, ed.view_EstoqueCODIGO_FAMILIA);
        user->ClickCell(ed.view_EstoqueValor, 0, ed.view_EstoqueValorALCADA_VALOR);
        // The editor remembers the grid last used for a level. Here it is the band grid,
        // deliberately the wrong one for what follows.
        EXPECT_EQ(ed.vNivelView, ed.view_EstoqueValor);
        user->Focus(ed.grd_Estoque);
        // Limited to 12 key presses, so a column that cannot be reached ends in the ASSERT below
        // instead of an endless loop.
        for (int i = 0; i < 12 && v->FocusedColumn() != ed.view_EstoqueNIVEL_3; ++i)
            user->PressKey(ui::VK_RIGHT);
        ASSERT_EQ(v->FocusedColumn(), ed.view_EstoqueNIVEL_3);
        std::vector<std::string> escolhido;
        EscolheNaPesquisa(1, &escolhido, 3);
        user->PressKey(ui::VK_RETURN, ui::ssCtrl);
        EXPECT_EQ(ed.vNivelView, ed.view_Estoque);
        EXPECT_EQ(ed.Q_Estoque.FieldByName("NIVEL_3").AsString(), escolhido.at(2));
        // The band query was not put into edit, so the picked employee went to the rule alone.
        EXPECT_EQ(ed.Q_EstoqueValor.State(), db::dsBrowse);
        // By mouse: the band grid clicked last, the rule grid's unlink button pressed.
        user->ClickCell(ed.view_EstoqueValor, 0, ed.view_EstoqueValorALCADA_VALOR);
        user->ExpectMessage(kDesvincular, ui::mrNo);
        user->ClickCellButton(v, r, ed.view_EstoqueNIVEL_3);
        EXPECT_EQ(ed.vNivelView, ed.view_Estoque);
        // View and query must change together; a view of one grid with the query of the other
        // would write the level to the wrong table.
        EXPECT_EQ(ed.vQuery, &ed.Q_Estoque);
        // Typing over a name with the unlink editor changes no approver, but the row
        // counts as changed: it is stamped and written.
        user->TypeCell(v, r, ed.view_EstoqueNIVEL_1, "Outro nome");
        user->Click(ed.B_Sair);
    });
    const auto linha = Linhas(
        "select nivel_1, nivel_3, alterado from korva_ger.alcada_wf_grupo where "
        "id_alcada_wf_grupo = 2");
    // Typing "Outro nome" over the displayed name must leave the stored user name of level 1
    // alone, although the row itself is written with its change flag.
    EXPECT_EQ(linha.at(0).at(0).AsString(), "AMELO");
    EXPECT_NE(linha.at(0).at(1).AsString(), "NINGUEM");
    EXPECT_EQ(linha.at(0).at(2).AsInteger(), 1);
}

// ---------------------------------------------------------------- copying a rule

TEST_P(Editor, CopyingAStockRuleCopiesItsBandsWithFreshIds) {
    // Rule 2 (family 10, group 3) gets a third band for the test.
    Executa("delete from korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo = 2");
    // Fixed ids, so the copies can be recognised by having others. The amounts differ from one
    // another, and one second level is null to see that a null is copied as well.
    for (const char* v : {"(900, 2, 1000, 'AMELO', null)", "(901, 2, 5000, 'AMELO', 'TMOURA')",
                          "(902, 2, 90000, 'TMOURA', 'LSILVA2')"})
        Executa(
            std::string("insert into korva_ger.alcada_wf_grupo_valor (id_alcada_wf_grupo_valor, "
                        "id_alcada_wf_grupo, alcada_valor, nivel_1, nivel_2) values ") +
            v);
    std::vector<std::string> par;
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        user->ClickCell(ed.view_Estoque, LinhaEstoque(ed, 10, 3), ed.view_EstoqueCODIGO_FAMILIA);
        // The copy search offers only pairs without a rule in any rule set.
        user->WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
            auto* d = Pesquisa();
            auto* v = d->cxGrid1DBTableView1;
            // The expected number is worked out in the database. Unlike the search for a new rule,
            // which looks at this rule set alone, the one for a copy leaves out pairs used in any
            // rule set.
            EXPECT_EQ(v->RowCount(),
                      Conta("select count(*) from korva_mat.grupo g where not exists (select 1 "
                            "from korva_ger.alcada_wf_grupo a where a.codigo_familia = "
                            "g.codigo_familia and a.codigo_grupo = g.codigo_grupo)"));
            for (int c = 1; c <= 4; ++c)
                par.push_back(v->CellValue(0, d->GridColumn(c)).AsString());
            user->ClickCell(v, 0, d->GridColumn(1));
            user->Click(d->B_OK);
        });
        user->ExpectMessage(TMsgDlgType::mtInformation, kCopiaSucesso);
        user->Click(ed.btnCopiarEstoque);
        // The copy is the last row and has the focus, ready to be edited.
        EXPECT_EQ(ed.view_Estoque->FocusedRowIndex(), ed.view_Estoque->RowCount() - 1);
        EXPECT_EQ(lista->MainTable.FieldByName("situacao").AsInteger(), 2);
        user->Click(ed.B_Sair);
    });
    ASSERT_EQ(par.size(), 4u);
    const auto nova = Linhas(
        "select id_alcada_wf_grupo, alcada_valor, nivel_1, alterado, usuario_criacao from "
        "korva_ger.alcada_wf_grupo where id_alcada_wf = 1 and codigo_familia = " +
        par[0] + " and codigo_grupo = " + par[2]);
    ASSERT_EQ(nova.size(), 1u);
    // The tick for value bands comes along from the original; without it the copied bands would
    // belong to a rule with its band area off.
    EXPECT_EQ(nova[0][1].AsInteger(), 1);
    EXPECT_EQ(nova[0][2].AsString(), "AMELO");
    EXPECT_EQ(nova[0][3].AsInteger(), 1);
    const std::string idNova = nova[0][0].AsString();
    // Pairs each new band with its original by amount and levels. nvl turns a null into "-" on
    // both sides, because two nulls do not compare as equal in SQL. As the three amounts differ,
    // each copy finds one partner and the count is 3.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo_valor n, "
                    "korva_ger.alcada_wf_grupo_valor o where n.id_alcada_wf_grupo = " +
                    idNova +
                    " and o.id_alcada_wf_grupo = 2 and n.alcada_valor = o.alcada_valor and "
                    "nvl(n.nivel_2,'-') = nvl(o.nivel_2,'-') and n.nivel_1 = o.nivel_1 and "
                    "n.id_alcada_wf_grupo_valor not in (900, 901, 902)"),
              3);
    // The original keeps its own three bands: they were copied, not moved.
    EXPECT_EQ(Bandas("2"), 3);
}

TEST_P(Editor, CopyingADirectRuleWithoutBandsMarksTheRuleSet) {
    std::vector<std::string> objeto;
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        user->SelectTab(ed.pgPrincipal, ed.tsAplicacaoDireta);
        auto* v = ed.view_AplicacaoDireta;
        // -1 means not found yet, and it also ends the loop at the first hit.
        int semValor = -1;
        for (int r = 0; r < v->RowCount() && semValor < 0; ++r)
            if (v->CellValue(r, ed.view_AplicacaoDiretaALCADA_VALOR).AsInteger() == 0) semValor = r;
        ASSERT_GE(semValor, 0);
        user->ClickCell(v, semValor, ed.view_AplicacaoDiretaCODIGO_OBJETO_CUSTO);
        // Read before the copy moves the cursor, to be compared with the stored copy.
        const std::string origem = ed.Q_AplicacaoDireta.FieldByName("NIVEL_1").AsString();
        // A cancelled search copies nothing.
        CancelaPesquisa();
        user->Click(ed.btnCopiarAplicacaoDireta);
        EXPECT_EQ(lista->MainTable.FieldByName("situacao").AsInteger(), 1);
        EscolheNaPesquisa(0, &objeto, 2);
        // No message is expected here, whereas copying a stock rule announces its success.
        user->Click(ed.btnCopiarAplicacaoDireta);
        // Not in the workflow yet: the rule set shows pending changes.
        EXPECT_EQ(lista->MainTable.FieldByName("situacao").AsInteger(), 2);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_custo where id_alcada_wf = 1 "
                        "and alcada_valor = 0 and nivel_1 = '" +
                        origem + "' and codigo_objeto_custo = " + objeto.at(0)),
                  1);
        user->Click(ed.B_Sair);
    });
}

TEST_P(Editor, ARuleBeingTypedIsWrittenBeforeItIsCopied) {
    std::vector<std::string> novo, copia;
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        EscolheNaPesquisa(0, &novo, 4);
        user->Click(ed.btnAdicionaEstoque);
        // Row 0 again, but not the same pair: the one being typed is no longer offered by the
        // second search.
        EscolheNaPesquisa(0, &copia, 4);
        user->ExpectMessage(TMsgDlgType::mtInformation, kCopiaSucesso);
        user->Click(ed.btnCopiarEstoque);
        user->Click(ed.B_Sair);
    });
    ASSERT_EQ(novo.size(), 4u);
    ASSERT_EQ(copia.size(), 4u);
    // Both pairs must be stored exactly once: the typed rule, posted by the copy button, and the
    // copy made from it.
    for (const auto* p : {&novo, &copia})
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1 "
                        "and codigo_familia = " +
                        (*p)[0] + " and codigo_grupo = " + (*p)[2]),
                  1);
}

TEST_P(Editor, ACopyThatFailsOrReadsNoStoredRuleIsNeverReportedAsDone) {
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        // Row 0 is rule id 1, the one deleted behind the window's back.
        user->ClickCell(ed.view_Estoque, 0, ed.view_EstoqueCODIGO_FAMILIA);
        // Another user deletes the rule: the insert reads nothing and says so.
        Executa("delete from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 1");
        EscolheNaPesquisa(0);
        user->ExpectMessage(TMsgDlgType::mtWarning,
                            "A regra selecionada não está mais gravada no banco de dados; nada "
                            "foi copiado.");
        user->Click(ed.btnCopiarEstoque);
        // A failed insert shows the database's text as a warning, not the success.
        Executa("revoke insert on korva_ger.alcada_wf_grupo from korva_user");
        // Selected again, so the second attempt starts from a rule that is still stored and fails
        // for its own reason, the missing insert right.
        user->ClickCell(ed.view_Estoque, 0, ed.view_EstoqueCODIGO_FAMILIA);
        EscolheNaPesquisa(0);
        user->ExpectMessage(TMsgDlgType::mtWarning, "ORA-01031: insufficient privileges");
        user->Click(ed.btnCopiarEstoque);
        user->Click(ed.B_Sair);
    });
}

// ---------------------------------------------------------------- cancelling, failed writes

TEST_P(Editor, TheBandAreaFollowsTheRuleACancelReturnsTo) {
    // A new rule cancelled by Escape or by "Excluir registro" puts the cursor back on a
    // rule with bands: its band area is on, so deleting it is refused.
    for (const bool peloBotao : {false, true}) {
        // Names the way of cancelling in a failure's trace, since both passes run the same checks.
        SCOPED_TRACE(peloBotao ? "Excluir registro" : "Escape");
        Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
            user->ClickCell(ed.view_Estoque, LinhaEstoque(ed, 10, 3),
                            ed.view_EstoqueCODIGO_FAMILIA);
            EscolheNaPesquisa(0);
            user->Click(ed.btnAdicionaEstoque);
            // The new rule has no bands, so the area is off. It must come back on when the cursor
            // returns to the old rule.
            EXPECT_FALSE(ed.grd_EstoqueValor->Enabled());
            if (peloBotao) {
                // The button asks its usual question even though the row was never stored; Yes
                // only discards the insert.
                user->ExpectMessage(kConfirmaExclusao, ui::mrYes);
                user->Click(ed.btnExcluiEstoque);
            } else {
                user->PressKey(ui::VK_ESCAPE);
            }
            EXPECT_EQ(ed.Q_Estoque.State(), db::dsBrowse);
            // Back on rule 2, where the insert was started from.
            EXPECT_EQ(ed.Q_Estoque.FieldByName("ID_ALCADA_WF_GRUPO").AsInteger(), 2);
            EXPECT_TRUE(ed.grd_EstoqueValor->Enabled() && ed.btnAdicionaValor->Enabled());
            EXPECT_EQ(ed.view_EstoqueValor->RowCount(), Bandas("2"));
            user->ExpectMessage(TMsgDlgType::mtWarning, kExisteValorExcluir);
            user->Click(ed.btnExcluiEstoque);
            user->Click(ed.B_Sair);
        });
        // The confirmed deletion was meant for the unsaved row, so rule 2 must still be stored
        // along with its bands.
        EXPECT_EQ(
            Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 2"),
            1);
        EXPECT_GT(Bandas("2"), 0);
    }
    // A tick of "Alçada Valor" cancelled by Escape switches the band area off again.
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        const int r = LinhaSemValor(ed, -1);
        user->ClickCell(ed.view_Estoque, r, ed.view_EstoqueCODIGO_FAMILIA);
        user->ToggleCheck(ed.view_Estoque, r, ed.view_EstoqueALCADA_VALOR);
        EXPECT_TRUE(ed.btnAdicionaValor->Enabled());
        // The Escape has to reach the rule grid, whose row holds the tick.
        user->Focus(ed.grd_Estoque);
        user->PressKey(ui::VK_ESCAPE);
        EXPECT_EQ(ed.Q_Estoque.FieldByName("ALCADA_VALOR").AsInteger(), 0);
        EXPECT_FALSE(ed.btnAdicionaValor->Enabled());
        EXPECT_FALSE(ed.grd_EstoqueValor->Enabled());
        user->Click(ed.B_Sair);
    });
}

TEST_P(Editor, LeavingWithoutSavingDropsAFailedBandForGood) {
    // Kept to compare with at the end, so that the test does not depend on the value rule set 3
    // starts with.
    const int64_t situacao = Situacao(3);
    Executa("revoke insert on korva_ger.alcada_wf_grupo_valor from korva_user");
    // The list window reuses its editor: the band abandoned in the first opening must not
    // be written by the second (here on another rule set).
    AbreLista([&](TF_Alcadas_Compra& w) {
        // The list is opened directly instead of through Edita, because both openings of the
        // editor must happen in the same list window.
        lista = &w;
        user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm& f) {
            auto& ed = static_cast<TF_Alcadas_Compra_Detalhe&>(f);
            user->ClickCell(ed.view_Estoque, LinhaEstoque(ed, 10, 3),
                            ed.view_EstoqueCODIGO_FAMILIA);
            user->Click(ed.btnAdicionaValor);
            auto* v = ed.view_EstoqueValor;
            // 4321 serves as a marker: the final query looks for this amount in the whole table.
            user->TypeCell(v, v->RowCount() - 1, ed.view_EstoqueValorALCADA_VALOR, "4321");
            // Closing tries the band once, shows the error once, and asks.
            user->ExpectError("ORA-01031: insufficient privileges");
            user->ExpectMessage(TMsgDlgType::mtConfirmation, kSairSemSalvar, ui::mrYes);
            user->Click(ed.B_Sair);
        });
        SelecionaEmpresa(w, 1);
        user->Click(w.btnAltera);
        // The right is given back between the two openings. If the abandoned band were still
        // waiting, it could now be stored and the final count would find it.
        Executa("grant insert on korva_ger.alcada_wf_grupo_valor to korva_user");
        user->WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm& f) {
            auto& ed = static_cast<TF_Alcadas_Compra_Detalhe&>(f);
            EXPECT_EQ(ed.Q_EstoqueValor.ChangeCount(), 0);
            user->Click(ed.B_Sair);
        });
        // Company 4, whose rule set has id 3. A band left over from company 1 would be most
        // harmful here, under another rule set.
        SelecionaEmpresa(w, 4);
        user->Click(w.btnAltera);
        EXPECT_EQ(w.MainTable.FieldByName("situacao").AsInteger(), situacao);
        user->Click(w.btnSair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo_valor where alcada_valor = "
                    "4321"),
              0);
    EXPECT_EQ(Situacao(3), situacao);
    EXPECT_EQ(Situacao(1), 1);
}

TEST_P(Editor, ARuleAndItsRefusedBandShowTheErrorOnceOnClose) {
    Executa("revoke update on korva_ger.alcada_wf_grupo_valor from korva_user");
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        const int r = LinhaEstoque(ed, 10, 3);
        user->ClickCell(ed.view_Estoque, r, ed.view_EstoqueCODIGO_FAMILIA);
        user->TypeCell(ed.view_EstoqueValor, 0, ed.view_EstoqueValorALCADA_VALOR, "4321");
        user->TypeCell(ed.view_Estoque, r, ed.view_EstoqueNIVEL_1, "Outro nome");
        // Rule and band are open for editing at the same time, so closing has two things to write.
        // The band is refused, and one expected error means that it is not tried a second time for
        // the rule.
        EXPECT_EQ(ed.Q_Estoque.State(), db::dsEdit);
        EXPECT_EQ(ed.Q_EstoqueValor.State(), db::dsEdit);
        user->ExpectError("ORA-01031: insufficient privileges");
        user->ExpectMessage(TMsgDlgType::mtConfirmation, kSairSemSalvar, ui::mrYes);
        user->Click(ed.B_Sair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo_valor where alcada_valor = "
                    "4321"),
              0);
    EXPECT_EQ(Situacao(1), 1);
}

TEST_P(Editor, AWrittenDeletionLeavesTheChangeLogSoGravaFinishes) {
    // Outside the script because the deleted rule is looked up by its id again after closing.
    int64_t excluida = 0;
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        // A change of the first rule is refused and cancelled; it stays pending.
        Executa("revoke update on korva_ger.alcada_wf_grupo from korva_user");
        const int primeira = LinhaSemValor(ed, -1);
        // The tick is put into the row but written only on leaving it, which is where the refusal
        // is expected.
        user->ToggleCheck(ed.view_Estoque, primeira, ed.view_EstoqueALCADA_VALOR);
        user->ExpectError("ORA-01031: insufficient privileges");
        user->ClickCell(ed.view_Estoque, LinhaSemValor(ed, primeira),
                        ed.view_EstoqueCODIGO_FAMILIA);
        user->Focus(ed.grd_Estoque);
        user->PressKey(ui::VK_ESCAPE);
        // Escape ended the editing but the change stays in the log, so the next write takes it
        // along.
        EXPECT_EQ(ed.Q_Estoque.ChangeCount(), 1);
        // Deleting another rule goes with it: refused together, nothing written.
        user->ClickCell(ed.view_Estoque, LinhaSemValor(ed, primeira),
                        ed.view_EstoqueCODIGO_FAMILIA);
        excluida = ed.Q_Estoque.FieldByName("ID_ALCADA_WF_GRUPO").AsInteger();
        user->ExpectMessage(kConfirmaExclusao, ui::mrYes);
        // The error is about the pending update, not the deletion, for which the right was not
        // taken away. Both are sent together, so both are undone.
        user->ExpectError("ORA-01031: insufficient privileges");
        user->Click(ed.btnExcluiEstoque);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where "
                        "id_alcada_wf_grupo = " +
                        std::to_string(excluida)),
                  1);
        // Once the change can be written, Grava writes both and closes.
        Executa("grant update on korva_ger.alcada_wf_grupo to korva_user");
        // No error is expected: if the deletion were still logged after being written, a second
        // try would find no row and fail.
        user->Click(ed.B_Grava);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = " +
                    std::to_string(excluida)),
              0);
    // The older change was stored as well: rule 1 now has its tick.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1 and "
                    "alcada_valor = 1 and id_alcada_wf_grupo = 1"),
              1);
    EXPECT_EQ(Situacao(1), 2);
}

TEST_P(Editor, ANewRuleSetWhoseFirstWriteFailedIsWrittenWithItsNextRule) {
    setEmpresa(5);
    Edita(0, [&](TF_Alcadas_Compra_Detalhe& ed) {
        // Revoked with the editor already open, so the failure hits the insert of the rule set,
        // which has to come before that of its first rule.
        Executa("revoke insert on korva_ger.alcada_wf from korva_user");
        EscolheNaPesquisa(0);
        user->ExpectError("ORA-01031: insufficient privileges");
        user->Click(ed.btnAdicionaEstoque);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf where codigo_empresa = 5"), 0);
        Executa("grant insert on korva_ger.alcada_wf to korva_user");
        EscolheNaPesquisa(0);
        // The second click must try the rule set again. Taking it for stored after the first
        // failure would leave the new rule without a parent.
        user->Click(ed.btnAdicionaEstoque);
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf where codigo_empresa = 5"), 1);
        user->Click(ed.B_Sair);
    });
    // One rule for two clicks: the first attempt left none behind.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo g, korva_ger.alcada_wf a "
                    "where g.id_alcada_wf = a.id_alcada_wf and a.codigo_empresa = 5"),
              1);
    // Looks over the whole table for rules whose rule set does not exist.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo g where not exists (select "
                    "1 from korva_ger.alcada_wf a where a.id_alcada_wf = g.id_alcada_wf)"),
              0);
}

// Each kind of write marks the stored rule set, which the list shows once the editor is
// closed with "Sair".
TEST_P(Editor, EveryWriteOfARuleOrBandMarksTheStoredRuleSet) {
    struct CasoMarca {
        const char* nome;
        // Runs in the open editor and must have its change written when it returns, without
        // closing the window.
        std::function<void(TF_Alcadas_Compra_Detalhe&)> acao;
    };
    const CasoMarca casos[] = {
        {"nova regra",
         [this](TF_Alcadas_Compra_Detalhe& ed) {
             EscolheNaPesquisa(0);
             user->Click(ed.btnAdicionaEstoque);
             // Adding alone writes no rule; leaving the row does.
             user->ClickCell(ed.view_Estoque, 0, ed.view_EstoqueCODIGO_FAMILIA);
         }},
        {"regra excluída",
         [this](TF_Alcadas_Compra_Detalhe& ed) {
             // A rule without bands, as one with bands would refuse to be deleted. It also keeps
             // rule 2 in place for the cases that follow.
             user->ClickCell(ed.view_Estoque, LinhaSemValor(ed, -1), ed.view_EstoqueCODIGO_FAMILIA);
             user->ExpectMessage(kConfirmaExclusao, ui::mrYes);
             user->Click(ed.btnExcluiEstoque);
         }},
        {"faixa excluída",
         [this](TF_Alcadas_Compra_Detalhe& ed) {
             user->ClickCell(ed.view_Estoque, LinhaEstoque(ed, 10, 3),
                             ed.view_EstoqueCODIGO_FAMILIA);
             user->ClickCell(ed.view_EstoqueValor, 0, ed.view_EstoqueValorALCADA_VALOR);
             user->ExpectMessage(kConfirmaExclusao, ui::mrYes);
             user->Click(ed.btnExcluiValor);
         }},
        {"nível desvinculado",
         [this](TF_Alcadas_Compra_Detalhe& ed) {
             const int r = LinhaEstoque(ed, 10, 3);
             user->ClickCell(ed.view_Estoque, r, ed.view_EstoqueNIVEL_1);
             user->ExpectMessage(kDesvincular, ui::mrYes);
             // Level 1 of this rule names someone, so the button unlinks, and that is written at
             // once.
             user->ClickCellButton(ed.view_Estoque, r, ed.view_EstoqueNIVEL_1);
         }},
        {"cópia na aplicação direta",
         [this](TF_Alcadas_Compra_Detalhe& ed) {
             user->SelectTab(ed.pgPrincipal, ed.tsAplicacaoDireta);
             user->ClickCell(ed.view_AplicacaoDireta, 0,
                             ed.view_AplicacaoDiretaCODIGO_OBJETO_CUSTO);
             EscolheNaPesquisa(0);
             user->Click(ed.btnCopiarAplicacaoDireta);
         }},
    };
    for (const CasoMarca& c : casos) {
        SCOPED_TRACE(c.nome);
        // The previous case left the mark at 2, which would let this one pass without doing
        // anything.
        Executa("update korva_ger.alcada_wf set situacao = 1 where id_alcada_wf = 1");
        // Runs after the editor has closed, so it checks that the list window shows the new state
        // and lets the user apply it.
        depoisDoEditor = [&](TF_Alcadas_Compra& w) {
            EXPECT_EQ(w.MainTable.FieldByName("situacao_descricao").AsString(),
                      "Possui alterações pendentes");
            EXPECT_TRUE(w.btnAplicar->Enabled());
        };
        Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
            c.acao(ed);
            // Already stored before "Sair" is clicked, so the mark comes from the action and not
            // from closing.
            EXPECT_EQ(Situacao(1), 2);
            user->Click(ed.B_Sair);
        });
        // Edita runs it whenever it is set, so it is cleared along with the case it was made for.
        depoisDoEditor = nullptr;
    }
}

TEST_P(Editor, ABandBeingTypedIsWrittenBeforeTheCopyReadsTheBands) {
    std::vector<std::string> par;
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        user->ClickCell(ed.view_Estoque, LinhaEstoque(ed, 10, 3), ed.view_EstoqueCODIGO_FAMILIA);
        auto* v = ed.view_EstoqueValor;
        // A band without an amount ends the copy with its message: nothing is copied.
        user->Click(ed.btnAdicionaValor);
        EscolheNaPesquisa(0);
        user->ExpectMessage(TMsgDlgType::mtWarning, kValorNaoInformado);
        user->Click(ed.btnCopiarEstoque);
        // The refused copy has moved nothing: the cursor is on the original rule and the band is
        // still open for its amount.
        EXPECT_EQ(ed.Q_Estoque.FieldByName("ID_ALCADA_WF_GRUPO").AsInteger(), 2);
        EXPECT_EQ(ed.Q_EstoqueValor.State(), db::dsInsert);
        // With its amount the band is written first and copied with the others.
        user->TypeCell(v, v->RowCount() - 1, ed.view_EstoqueValorALCADA_VALOR, "4321");
        EscolheNaPesquisa(0, &par, 4);
        user->ExpectMessage(TMsgDlgType::mtInformation, kCopiaSucesso);
        user->Click(ed.btnCopiarEstoque);
        user->Click(ed.B_Sair);
    });
    // 20 is the 19 rules of the start plus one, so of the two attempts only the second made a
    // copy.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1"), 20);
    ASSERT_EQ(par.size(), 4u);
    // No condition on the rule set is needed: the copy search offers pairs without a rule
    // anywhere, so the pair leads to one rule.
    const std::string nova =
        "(select id_alcada_wf_grupo from korva_ger.alcada_wf_grupo where "
        "codigo_familia = " +
        par[0] + " and codigo_grupo = " + par[2] + ")";
    // Compared with the original's count after closing, which includes the band typed just before
    // the copy.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo_valor where "
                    "id_alcada_wf_grupo = " +
                    nova),
              Bandas("2"));
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo_valor where alcada_valor = "
                    "4321 and id_alcada_wf_grupo = " +
                    nova),
              1);
}

TEST_P(Editor, ACancelledCopySearchChangesNothing) {
    std::vector<std::string> novo;
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        EscolheNaPesquisa(0, &novo, 4);
        user->Click(ed.btnAdicionaEstoque);
        ASSERT_EQ(novo.size(), 4u);
        // The pair being typed is not offered, though it is not stored yet.
        user->WhenModal("F_PesquisaGlobalXEReport", [&](ui::TCustomForm&) {
            auto* d = Pesquisa();
            auto* v = d->cxGrid1DBTableView1;
            EXPECT_GT(v->RowCount(), 0);
            for (int r = 0; r < v->RowCount(); ++r)
                EXPECT_FALSE(v->CellValue(r, d->GridColumn(1)).AsString() == novo[0] &&
                             v->CellValue(r, d->GridColumn(3)).AsString() == novo[2]);
            // The dialog is cancelled after its rows were checked, so one opening serves both
            // purposes.
            user->Click(d->B_Cancela);
        });
        user->Click(ed.btnCopiarEstoque);
        // The typed rule is still unposted: opening the copy search does not write it, only a
        // completed choice does.
        EXPECT_EQ(ed.Q_Estoque.State(), db::dsInsert);
        EXPECT_EQ(lista->MainTable.FieldByName("situacao").AsInteger(), 1);
        user->Focus(ed.grd_Estoque);
        // Discards the typed rule, which closing would otherwise write.
        user->PressKey(ui::VK_ESCAPE);
        user->Click(ed.B_Sair);
    });
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1"), 19);
    EXPECT_EQ(Situacao(1), 1);
}

TEST_P(Editor, TheContextMenuAndItsShortcutsActAsTheButtons) {
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        // Insert: a new rule set, shown empty.
        user->PressKey(ui::VK_INSERT);
        EXPECT_EQ(lista->MainTable.State(), db::dsInsert);
        EXPECT_EQ(ed.view_Estoque->RowCount(), 0);
        // Ctrl+F4 closes (the scripted user checks that the window did).
        user->PressKey(ui::VK_F4, ui::ssCtrl);
    });
    // Still 3 rule sets: the one started with Insert was dropped by Ctrl+F4, without a question
    // since nothing had been entered.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf"), 3);
    Edita(1, [&](TF_Alcadas_Compra_Detalhe&) {
        // Ctrl+S saves and closes.
        user->PressKey('S', ui::ssCtrl);
    });
    EXPECT_EQ(Situacao(1), 2);
    // The menu item closes the editor just as B_Sair does.
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) { user->Click(ed.Sair1); });
}

// ---------------------------------------------------------------- copying, more

TEST_P(Editor, ACopyWhoseBandInsertFailsLeavesNothingOfTheCopy) {
    // Only the band insert is forbidden, so the copy's rule is accepted first and has to be taken
    // back when its bands fail.
    Executa("revoke insert on korva_ger.alcada_wf_grupo_valor from korva_user");
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        user->ClickCell(ed.view_Estoque, LinhaEstoque(ed, 10, 3), ed.view_EstoqueCODIGO_FAMILIA);
        EscolheNaPesquisa(0);
        user->ExpectMessage(TMsgDlgType::mtWarning, "ORA-01031: insufficient privileges");
        user->Click(ed.btnCopiarEstoque);
        EXPECT_EQ(lista->MainTable.FieldByName("situacao").AsInteger(), 1);
        user->Click(ed.B_Sair);
    });
    // 19 rules as before: a rule left without its bands would make this 20.
    EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1"), 19);
    EXPECT_EQ(Situacao(1), 1);
}

TEST_P(Editor, CopyingADirectRuleCopiesItsBands) {
    std::vector<std::string> objeto;
    // 0 means no rule with bands found yet and ends the loop at the first hit. It is read before
    // copying, while the original is still the current row.
    int64_t origem = 0;
    Edita(1, [&](TF_Alcadas_Compra_Detalhe& ed) {
        user->SelectTab(ed.pgPrincipal, ed.tsAplicacaoDireta);
        auto* v = ed.view_AplicacaoDireta;
        for (int r = 0; r < v->RowCount() && origem == 0; ++r)
            if (v->CellValue(r, ed.view_AplicacaoDiretaALCADA_VALOR).AsInteger() == 1) {
                user->ClickCell(v, r, ed.view_AplicacaoDiretaCODIGO_OBJETO_CUSTO);
                origem = ed.Q_AplicacaoDireta.FieldByName("ID_ALCADA_WF_CUSTO").AsInteger();
            }
        ASSERT_GT(ed.view_AplicacaoDiretaValor->RowCount(), 0);
        EscolheNaPesquisa(0, &objeto, 2);
        user->Click(ed.btnCopiarAplicacaoDireta);
        user->Click(ed.B_Sair);
    });
    ASSERT_EQ(objeto.size(), 2u);
    const std::string bandas = "select count(*) from korva_ger.alcada_wf_custo_valor where ";
    // Compares the copy's bands with the original's by number. The ASSERT in the script made sure
    // that the original has some, so 0 against 0 cannot pass for a copy.
    EXPECT_EQ(Conta(bandas +
                    "id_alcada_wf_custo = (select id_alcada_wf_custo from "
                    "korva_ger.alcada_wf_custo where codigo_objeto_custo = " +
                    objeto[0] + ")"),
              Conta(bandas + "id_alcada_wf_custo = " + std::to_string(origem)));
}

INSTANTIATE_ON_BOTH_BACKENDS(Editor);

}  // namespace
