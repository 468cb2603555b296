// Replacing an approver everywhere, on both backends: a scripted user in the list window's
// "Substituir aprovador..." window across rule sets with bands at several levels (rows
// checked in the database), the duplicate-in-row and no-permission cases, a change made by
// someone else after the preview rolling the whole replacement back, a failure injected
// in the middle of applying, and `erpdb replace-approver`, whose dry run lists what the
// window previews.
#include "approval/alcadas_compra_substituicao.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "approval_fixture.h"
#include "rules/approver_replacement.h"
#include "search/pesquisa_global_xe_report.h"
#include "search/search_dialogs.h"
#include "support/child_process.h"

namespace {

using approval::TF_Alcadas_Compra;
using approval::TF_Alcadas_Compra_Substituicao;
using sys::Variant;

constexpr const char* kDe = "SAIU_TESTE";    // dismissed; named in three rule sets
constexpr const char* kPara = "NOVO_TESTE";  // active, named nowhere but one band
constexpr const char* kNomeDe = "Ademar Saída Teste";
constexpr const char* kNomePara = "Nádia Nova Teste";

// One approver level of the fixture: table, key column, id, level.
struct Celula {
    std::string tabela, chave;
    int64_t id = 0;
    int nivel = 0;
};

class Substituicao : public erp_test::OnBothBackends<approval_test::ModuloCarregado> {
  protected:
    void SetUp() override {
        OnBothBackends::SetUp();
        if (IsSkipped()) return;
        Executa(std::string("insert into korva_rh.funcionario (id_entidade, nome, username, "
                            "situacao) values (90001, '") +
                kNomeDe + "', '" + kDe + "', 'D')");
        Executa(std::string("insert into korva_rh.funcionario (id_entidade, nome, username, "
                            "situacao) values (90002, '") +
                kNomePara + "', '" + kPara + "', 'A')");
        auto primeiro = [&](const std::string& sql) { return Linhas(sql).at(0).at(0).AsInteger(); };
        const std::string grupos1 =
            "(select id_alcada_wf_grupo from korva_ger.alcada_wf_grupo where id_alcada_wf = 1)";
        const std::string custos1 =
            "(select id_alcada_wf_custo from korva_ger.alcada_wf_custo where id_alcada_wf = 1)";
        const std::string grupos2 =
            "(select id_alcada_wf_grupo from korva_ger.alcada_wf_grupo where id_alcada_wf = 2)";
        // Rule set 1 (company 1): a stock rule at level 1, a stock band at level 3, and a
        // cost band at level 2 whose level 4 already names the new approver (duplicate).
        regra1 = {"korva_ger.alcada_wf_grupo", "id_alcada_wf_grupo",
                  primeiro("select min(id_alcada_wf_grupo) from korva_ger.alcada_wf_grupo where "
                           "id_alcada_wf = 1"),
                  1};
        faixa1 = {"korva_ger.alcada_wf_grupo_valor", "id_alcada_wf_grupo_valor",
                  primeiro("select min(id_alcada_wf_grupo_valor) from "
                           "korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo in " +
                           grupos1),
                  3};
        duplicada = {"korva_ger.alcada_wf_custo_valor", "id_alcada_wf_custo_valor",
                     primeiro("select min(id_alcada_wf_custo_valor) from "
                              "korva_ger.alcada_wf_custo_valor where id_alcada_wf_custo in " +
                              custos1),
                     2};
        // Rule set 2 (company 2): a cost rule at level 4, a stock band at level 1.
        regra2 = {"korva_ger.alcada_wf_custo", "id_alcada_wf_custo",
                  primeiro("select min(id_alcada_wf_custo) from korva_ger.alcada_wf_custo where "
                           "id_alcada_wf = 2"),
                  4};
        faixa2 = {"korva_ger.alcada_wf_grupo_valor", "id_alcada_wf_grupo_valor",
                  primeiro("select min(id_alcada_wf_grupo_valor) from "
                           "korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo in " +
                           grupos2),
                  1};
        // Rule set 3 (company 4, inactive): a stock rule at level 2.
        regra3 = {"korva_ger.alcada_wf_grupo", "id_alcada_wf_grupo",
                  primeiro("select min(id_alcada_wf_grupo) from korva_ger.alcada_wf_grupo where "
                           "id_alcada_wf = 3"),
                  2};
        for (const Celula* c : {&regra1, &faixa1, &duplicada, &regra2, &faixa2, &regra3})
            Executa("update " + c->tabela + " set nivel_" + std::to_string(c->nivel) + " = '" +
                    kDe + "' where " + c->chave + " = " + std::to_string(c->id));
        Executa("update " + duplicada.tabela + " set nivel_4 = '" + kPara + "' where " +
                duplicada.chave + " = " + std::to_string(duplicada.id));
    }

    std::string Nivel(const Celula& c) {
        const auto v = Linhas("select nivel_" + std::to_string(c.nivel) + " from " + c.tabela +
                              " where " + c.chave + " = " + std::to_string(c.id));
        return v.at(0).at(0).IsNull() ? "" : v.at(0).at(0).AsString();
    }
    // Stamp and change mark of the row: "USUARIO|alterado".
    std::string Carimbo(const Celula& c) {
        const auto v = Linhas("select usuario_criacao, nvl(alterado, 0) from " + c.tabela +
                              " where " + c.chave + " = " + std::to_string(c.id));
        return (v.at(0).at(0).IsNull() ? "" : v.at(0).at(0).AsString()) + "|" +
               std::to_string(v.at(0).at(1).AsInteger());
    }
    int64_t Situacao(int alcada) {
        return Linhas("select situacao from korva_ger.alcada_wf where id_alcada_wf = " +
                      std::to_string(alcada))
            .at(0)
            .at(0)
            .AsInteger();
    }
    // Every level of every rule table naming `usuario`.
    int64_t Celulas(const std::string& usuario) {
        int64_t n = 0;
        for (const char* t : {"korva_ger.alcada_wf_grupo", "korva_ger.alcada_wf_grupo_valor",
                              "korva_ger.alcada_wf_custo", "korva_ger.alcada_wf_custo_valor"})
            for (int i = 1; i <= 4; ++i)
                n += Conta(std::string("select count(*) from ") + t + " where nivel_" +
                           std::to_string(i) + " = '" + usuario + "'");
        return n;
    }
    // What the rule tables hold, to show that nothing was written.
    std::string Retrato() {
        std::string s;
        for (const char* sql :
             {"select count(*), sum(situacao), max(data_alteracao) from korva_ger.alcada_wf",
              "select sum(alterado), max(data_criacao) from korva_ger.alcada_wf_grupo",
              "select sum(alterado), max(data_criacao) from korva_ger.alcada_wf_grupo_valor",
              "select sum(alterado), max(data_criacao) from korva_ger.alcada_wf_custo",
              "select sum(alterado), max(data_criacao) from korva_ger.alcada_wf_custo_valor"}) {
            const auto linhas = Linhas(sql);
            for (const auto& v : linhas.at(0)) s += (v.IsNull() ? "-" : v.AsString()) + ";";
        }
        return s + std::to_string(Celulas(kDe)) + ";" + std::to_string(Celulas(kPara));
    }

    // The next search dialog: the user picks the row whose column `coluna` (1-based, in the
    // statement's order) reads `valor`.
    void EscolheNaPesquisa(int coluna, const std::string& valor) {
        user->WhenModal("F_PesquisaGlobalXEReport", [=, this](ui::TCustomForm&) {
            auto* d = search::F_PesquisaGlobalXEReport;
            auto* v = d->cxGrid1DBTableView1;
            for (int r = 0; r < v->RowCount(); ++r)
                if (v->CellText(r, d->GridColumn(coluna)) == valor) {
                    user->ClickCell(v, r, d->GridColumn(coluna));
                    user->Click(d->B_OK);
                    return;
                }
            ADD_FAILURE() << "no search row " << valor;
            user->Click(d->B_Cancela);
        });
    }

    // Picks both approvers as the user does.
    void EscolheAprovadores(TF_Alcadas_Compra_Substituicao& s) {
        EscolheNaPesquisa(1, kDe);
        user->Click(s.btnAprovadorAtual);
        EscolheNaPesquisa(3, kPara);
        user->Click(s.btnNovoAprovador);
        EXPECT_EQ(s.lblAprovadorAtual->Caption(), std::string(kNomeDe) + " (" + kDe + ")");
        EXPECT_EQ(s.lblNovoAprovador->Caption(), std::string(kNomePara) + " (" + kPara + ")");
    }

    // The preview grid: tick, company, tab, band, level, before, after, warning.
    static std::vector<std::vector<std::string>> Grade(TF_Alcadas_Compra_Substituicao& s) {
        std::vector<std::vector<std::string>> out;
        auto* v = s.view_Previa;
        for (int r = 0; r < v->RowCount(); ++r)
            out.push_back({v->CellValue(r, s.view_PreviaMARCADO).AsString(),
                           v->CellText(r, s.view_PreviaEMPRESA), v->CellText(r, s.view_PreviaABA),
                           v->CellText(r, s.view_PreviaREGRA), v->CellText(r, s.view_PreviaFAIXA),
                           v->CellText(r, s.view_PreviaNIVEL), v->CellText(r, s.view_PreviaANTES),
                           v->CellText(r, s.view_PreviaDEPOIS),
                           v->CellText(r, s.view_PreviaAVISO)});
        return out;
    }

    // Opens the replacement window from the list standing on `empresa`'s rule set.
    // `teclado`: through its accelerator, Alt+B, instead of a click.
    void AbreSubstituicao(int empresa, std::function<void(TF_Alcadas_Compra_Substituicao&)> script,
                          std::function<void(TF_Alcadas_Compra&)> depois = {},
                          bool teclado = false) {
        AbreLista([&](TF_Alcadas_Compra& w) {
            SelecionaEmpresa(w, empresa);
            ASSERT_TRUE(w.btnSubstituir->Enabled());
            user->WhenModal("F_Alcadas_Compra_Substituicao", [&](ui::TCustomForm& f) {
                script(static_cast<TF_Alcadas_Compra_Substituicao&>(f));
            });
            if (teclado)
                user->PressKey('B', ui::ssAlt);
            else
                user->Click(w.btnSubstituir);
            if (depois) depois(w);
            user->Click(w.btnSair);
        });
    }

    // Runs erpdb as the user ADM_COMPRAS; stdout and exit status.
    std::pair<int, std::string> Erpdb(const std::vector<std::string>& args) {
        std::vector<std::string> todos{"replace-approver", path_, "--user", "ADM_COMPRAS"};
        todos.insert(todos.end(), args.begin(), args.end());
        testsupport::ProgramOptions o;
        o.env = {"ALCADAS_CONFIG=" + configPath_, "ERPDB_PASSWORD=" + erp_test::TestSecrets().adm};
#ifdef _WIN32
        o.input = "NUL";
#else
        o.input = "/dev/null";
#endif
        o.errors = files_ + ".stderr";
        const testsupport::ProgramResult r = testsupport::RunProgram(ERPDB_PATH, todos, o);
        return {r.code, r.out};
    }

    Celula regra1, faixa1, duplicada, regra2, faixa2, regra3;
};

TEST_P(Substituicao, AcrossRuleSetsWithBandsAtSeveralLevelsStampsRowsAndMarksRuleSets) {
    const std::string antesDup = Carimbo(duplicada);
    AbreSubstituicao(
        1,
        [&](TF_Alcadas_Compra_Substituicao& s) {
            EXPECT_FALSE(s.btnAplicarSubstituicao->Enabled());
            EscolheAprovadores(s);
            // The current rule set: its three cells, the duplicate one unticked.
            auto g = Grade(s);
            ASSERT_EQ(g.size(), 3u);
            for (const auto& linha : g) EXPECT_EQ(linha[1], "1");
            EXPECT_EQ(g[0][2], "Estoque");
            EXPECT_EQ(g[0][4], "Qualquer valor");
            EXPECT_EQ(g[0][5], "1");
            EXPECT_EQ(g[1][2], "Estoque");
            EXPECT_EQ(g[1][4].rfind("Até R$ ", 0), 0u) << g[1][4];
            EXPECT_EQ(g[1][5], "3");
            EXPECT_EQ(g[2][2], "Aplicação Direta");
            EXPECT_EQ(g[2][5], "2");
            EXPECT_EQ(g[0][6], std::string(kNomeDe) + " (" + kDe + ")");
            EXPECT_EQ(g[0][7], std::string(kNomePara) + " (" + kPara + ")");
            EXPECT_EQ(g[0][0], "1");
            EXPECT_EQ(g[2][0], "0");
            EXPECT_EQ(g[2][8], "O novo aprovador já está no nível 4 desta linha.");

            // Every rule set of the companies the user may work with.
            user->Choose(s.rbTodasAlcadas);
            g = Grade(s);
            ASSERT_EQ(g.size(), 6u);
            std::vector<std::string> empresas;
            for (const auto& linha : g) empresas.push_back(linha[1]);
            EXPECT_EQ(empresas, (std::vector<std::string>{"1", "1", "1", "2", "2", "4"}));
            EXPECT_EQ(s.lblResumo->Caption(),
                      "5 níveis serão substituídos em 3 alçadas; 1 nível fica como está (marque "
                      "os avisos que quiser incluir).");
            ASSERT_TRUE(s.btnAplicarSubstituicao->Enabled());
            user->ExpectMessage(ui::TMsgDlgType::mtConfirmation,
                                "Confirma a substituição de 5 níveis de aprovação em 3 alçadas?",
                                ui::mrYes);
            user->ExpectMessage(
                ui::TMsgDlgType::mtInformation,
                "Aprovador substituído em 5 níveis de 5 regras e faixas em 3 alçadas (empresas "
                "1, 2 e 4). As alterações passam a valer no workflow do ERP quando cada alçada "
                "for aplicada (\"Aplicar\").");
            user->Click(s.btnAplicarSubstituicao);
        },
        [&](TF_Alcadas_Compra& w) {
            // The list was read again: the applied rule set now has pending changes.
            EXPECT_EQ(w.MainTable.FieldByName("codigo_empresa").AsInteger(), 1);
            EXPECT_EQ(w.MainTable.FieldByName("situacao").AsInteger(), 2);
        });
    for (const Celula* c : {&regra1, &faixa1, &regra2, &faixa2, &regra3}) {
        EXPECT_EQ(Nivel(*c), kPara) << c->tabela << " " << c->id;
        EXPECT_EQ(Carimbo(*c), "ADM_COMPRAS|1") << c->tabela << " " << c->id;
    }
    // The duplicate was not ticked: left as it was.
    EXPECT_EQ(Nivel(duplicada), kDe);
    EXPECT_EQ(Carimbo(duplicada), antesDup);
    EXPECT_EQ(Celulas(kDe), 1);
    EXPECT_EQ(Celulas(kPara), 6);
    for (int alcada : {1, 2, 3}) {
        EXPECT_EQ(Situacao(alcada), 2) << alcada;
        EXPECT_EQ(Conta("select count(*) from korva_ger.alcada_wf where id_alcada_wf = " +
                        std::to_string(alcada) +
                        " and usuario_alteracao = 'ADM_COMPRAS' and "
                        "data_alteracao is not null"),
                  1);
    }
    // Nothing reached the ERP's workflow: rule set 1's applied workflow is as it was.
    EXPECT_EQ(Conta("select count(*) from korva_ger.workflow_item where username = '" +
                    std::string(kPara) + "'"),
              0);
}

TEST_P(Substituicao, ADuplicateIsWrittenOnlyWhenTicked) {
    AbreSubstituicao(
        1,
        [&](TF_Alcadas_Compra_Substituicao& s) {
            EscolheAprovadores(s);
            ASSERT_EQ(Grade(s).size(), 3u);
            user->ToggleCheck(s.view_Previa, 2, s.view_PreviaMARCADO);
            EXPECT_EQ(s.lblResumo->Caption(), "3 níveis serão substituídos em 1 alçada.");
            user->ExpectMessage("Confirma a substituição de 3 níveis de aprovação em 1 alçada?",
                                ui::mrYes);
            user->ExpectMessage(
                "Aprovador substituído em 3 níveis de 3 regras e faixas em 1 alçada (empresa 1). "
                "As "
                "alterações passam a valer no workflow do ERP quando cada alçada for aplicada "
                "(\"Aplicar\").");
            user->Click(s.btnAplicarSubstituicao);
        },
        {}, true);
    // The band now names the new approver twice, as the user chose; rule set 2 untouched.
    EXPECT_EQ(Nivel(duplicada), kPara);
    EXPECT_EQ(Carimbo(duplicada), "ADM_COMPRAS|1");
    EXPECT_EQ(Nivel(regra2), kDe);
    EXPECT_EQ(Situacao(2), 2);  // as the demo has it
    EXPECT_EQ(Situacao(1), 2);
    EXPECT_EQ(Situacao(3), 0);
}

TEST_P(Substituicao, RuleSetsTheUserMayNotChangeAreShownAndNeverWritten) {
    // On a server the rows of a company the user may not work with are not even readable
    // (the server's row-level security), so the list has no such rule set to start from;
    // the server's own refusals are tested with the server's security.
    if (GetParam() == erp_test::Backend::PostgreSQL)
        GTEST_SKIP() << "a company the user may not work with is invisible on a server";
    // The analyst loses company 2.
    Executa(
        "delete from korva.usuario_empresa where username = 'ANALISTA_COMPRAS' and "
        "codigo_empresa = 2");
    dbSync(0, 0, Settings("ANALISTA_COMPRAS").c_str());
    const std::string antes = Retrato();
    AbreSubstituicao(2, [&](TF_Alcadas_Compra_Substituicao& s) {
        EscolheAprovadores(s);
        const auto g = Grade(s);
        ASSERT_EQ(g.size(), 2u);
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(g[r][0], "0");
            EXPECT_EQ(g[r][8], "O usuário não tem permissão para a empresa 2.");
            EXPECT_FALSE(s.view_Previa->CanEditCell(r, s.view_PreviaMARCADO));
        }
        EXPECT_FALSE(s.btnAplicarSubstituicao->Enabled());
        // Every rule set the analyst may change: companies 1 and 4, not 2.
        user->Choose(s.rbTodasAlcadas);
        std::vector<std::string> empresas;
        for (const auto& linha : Grade(s)) empresas.push_back(linha[1]);
        EXPECT_EQ(empresas, (std::vector<std::string>{"1", "1", "1", "4"}));
        user->Click(s.B_Sair);
    });
    // A user who may not change records sees every cell refused.
    Executa("update korva.usuario_permissao set no_update = 1 where username = 'ANALISTA_COMPRAS'");
    AbreSubstituicao(1, [&](TF_Alcadas_Compra_Substituicao& s) {
        EscolheAprovadores(s);
        const auto g = Grade(s);
        ASSERT_EQ(g.size(), 3u);
        for (const auto& linha : g) {
            EXPECT_EQ(linha[0], "0");
            EXPECT_EQ(linha[8], "O usuário não tem permissão para alterar alçadas.");
        }
        EXPECT_FALSE(s.btnAplicarSubstituicao->Enabled());
        user->Click(s.B_Sair);
    });
    EXPECT_EQ(Retrato(), antes);
}

TEST_P(Substituicao, ARowChangedAfterThePreviewRollsEverythingBack) {
    const std::string antes = Retrato();
    AbreSubstituicao(1, [&](TF_Alcadas_Compra_Substituicao& s) {
        EscolheAprovadores(s);
        user->Choose(s.rbTodasAlcadas);
        ASSERT_EQ(Grade(s).size(), 6u);
        // Another user changes company 2's cost rule: the cells of company 1 are written
        // before it is reached.
        Executa("update " + regra2.tabela + " set nivel_4 = 'ADM_COMPRAS' where " + regra2.chave +
                " = " + std::to_string(regra2.id));
        user->ExpectMessage("Confirma a substituição de 5 níveis de aprovação em 3 alçadas?",
                            ui::mrYes);
        const auto g = Grade(s);
        user->ExpectMessage(ui::TMsgDlgType::mtWarning,
                            "A substituição foi desfeita e nenhuma alteração foi gravada. A "
                            "linha Aplicação Direta " +
                                g[4][3] +
                                " (Qualquer valor, nível 4) da empresa 2 foi alterada ou "
                                "excluída depois da prévia.");
        user->Click(s.btnAplicarSubstituicao);
        // The preview shows the rule sets as they are now.
        EXPECT_EQ(Grade(s).size(), 5u);
        user->Click(s.B_Sair);
    });
    Executa("update " + regra2.tabela + " set nivel_4 = '" + kDe + "' where " + regra2.chave +
            " = " + std::to_string(regra2.id));
    EXPECT_EQ(Retrato(), antes);
    EXPECT_EQ(Situacao(1), 1);
}

TEST_P(Substituicao, AFailureInTheMiddleOfApplyingLeavesNothingWritten) {
    // The replacement on a session of the user, whose writes fail at the n-th statement.
    auto sessao = Module("ADM_COMPRAS");
    rules::ReplacementRequest pedido;
    pedido.from = kDe;
    pedido.to = kPara;
    pedido.scope = rules::ReplacementScope::AllCompanies;
    const std::string antes = Retrato();
    for (int falhaEm : {1, 3, 6}) {  // the first cell, a middle one, the rule set marks
        const rules::ReplacementPreview previa = rules::PreviewReplacement(
            [&](const std::string& sql, const rules::QueryBinds& b) {
                return sessao->Query(sql, b).rows;
            },
            pedido);
        ASSERT_EQ(previa.ToApply(), 5u);
        int n = 0;
        rules::ReplacementDatabase base;
        base.query = [&](const std::string& sql, const rules::QueryBinds& b) {
            return sessao->Query(sql, b).rows;
        };
        base.execute = [&](const std::string& sql, const rules::QueryBinds& b) -> int64_t {
            if (++n == falhaEm) throw sys::Exception("ORA-00054: falha simulada");
            return sessao->Execute(sql, b);
        };
        base.begin = [&] { sessao->StartTransaction(); };
        base.commit = [&] { sessao->Commit(); };
        base.rollback = [&] { sessao->Rollback(); };
        EXPECT_EQ(erp_test::ErrorOf([&] { rules::ApplyReplacement(base, previa); }),
                  "A substituição foi desfeita e nenhuma alteração foi gravada. ORA-00054: "
                  "falha simulada")
            << falhaEm;
        EXPECT_FALSE(sessao->InTransaction());
        EXPECT_EQ(Retrato(), antes) << falhaEm;
    }
}

TEST_P(Substituicao, RightsAndTheNewApproverAreCheckedAgainWhenApplying) {
    auto sessao = Module("ADM_COMPRAS");
    rules::ReplacementDatabase base;
    base.query = [&](const std::string& sql, const rules::QueryBinds& b) {
        return sessao->Query(sql, b).rows;
    };
    base.execute = [&](const std::string& sql, const rules::QueryBinds& b) {
        return sessao->Execute(sql, b);
    };
    base.begin = [&] { sessao->StartTransaction(); };
    base.commit = [&] { sessao->Commit(); };
    base.rollback = [&] { sessao->Rollback(); };
    rules::ReplacementRequest pedido;
    pedido.from = kDe;
    pedido.to = kPara;
    pedido.scope = rules::ReplacementScope::AllCompanies;
    struct Caso {
        std::string muda, desfaz, motivo;
    };
    const Caso casos[] = {
        {"update korva.usuario_permissao set no_update = 1 where username = 'ADM_COMPRAS'",
         "update korva.usuario_permissao set no_update = 0 where username = 'ADM_COMPRAS'",
         "O usuário não tem permissão para alterar alçadas."},
        {"delete from korva.usuario_empresa where username = 'ADM_COMPRAS' and codigo_empresa = 4",
         "insert into korva.usuario_empresa (username, codigo_empresa) values ('ADM_COMPRAS', 4)",
         "O usuário não tem permissão para a empresa 4."},
        {"update korva_rh.funcionario set situacao = 'D' where username = 'NOVO_TESTE'",
         "update korva_rh.funcionario set situacao = 'A' where username = 'NOVO_TESTE'",
         "O novo aprovador precisa ser um funcionário ativo com usuário: NOVO_TESTE não está "
         "ativo."},
    };
    const std::string antes = Retrato();
    for (const Caso& c : casos) {
        const rules::ReplacementPreview previa = rules::PreviewReplacement(base.query, pedido);
        ASSERT_EQ(previa.ToApply(), 5u);
        Executa(c.muda);
        EXPECT_EQ(erp_test::ErrorOf([&] { rules::ApplyReplacement(base, previa); }),
                  "A substituição foi desfeita e nenhuma alteração foi gravada. " + c.motivo);
        EXPECT_EQ(Retrato(), antes) << c.motivo;
        Executa(c.desfaz);
    }
}

TEST_P(Substituicao, TheCommandLinesDryRunListsWhatTheWindowPreviews) {
    std::vector<std::vector<std::string>> janela;
    AbreSubstituicao(1, [&](TF_Alcadas_Compra_Substituicao& s) {
        EscolheAprovadores(s);
        user->Choose(s.rbTodasAlcadas);
        janela = Grade(s);
        user->Click(s.B_Sair);
    });
    ASSERT_EQ(janela.size(), 6u);
    const std::string antes = Retrato();
    const auto [codigo, csv] =
        Erpdb({"--from", "saiu_teste", "--to", kPara, "--all-companies", "--dry-run"});
    // A cell left unchanged (the duplicate): status 2, as `check` says errors.
    EXPECT_EQ(codigo, 2) << csv;
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    std::vector<std::vector<std::string>> linhas;
    std::istringstream in(csv.substr(3));
    for (std::string linha; std::getline(in, linha);) {
        ASSERT_FALSE(linha.empty());
        ASSERT_EQ(linha.back(), '\r');
        linha.pop_back();
        std::vector<std::string> campos;
        std::istringstream cs(linha);
        for (std::string c; std::getline(cs, c, ';');) campos.push_back(c);
        if (linha.back() == ';') campos.emplace_back();
        linhas.push_back(campos);
    }
    ASSERT_EQ(linhas.size(), janela.size() + 1);
    EXPECT_EQ(linhas[0],
              (std::vector<std::string>{"Empresa", "Razão Social", "Alçada", "Tipo", "Regra",
                                        "Faixa", "Nível", "Antes", "Depois", "Ação", "Aviso"}));
    for (size_t i = 0; i < janela.size(); ++i) {
        const auto& c = linhas[i + 1];
        ASSERT_EQ(c.size(), 11u) << i;
        const auto& g = janela[i];
        EXPECT_EQ((std::vector<std::string>{c[0], c[3], c[4], c[5], c[6], c[7], c[8], c[10],
                                            c[9] == "Substituir" ? "1" : "0"}),
                  (std::vector<std::string>{g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[0]}))
            << i;
    }
    EXPECT_EQ(Retrato(), antes);

    // Company 2 for real: its two cells, and nothing else.
    const auto [codigo2, csv2] = Erpdb({"--from", kDe, "--to", kPara, "--company", "2"});
    EXPECT_EQ(codigo2, 0) << csv2;
    EXPECT_EQ(Nivel(regra2), kPara);
    EXPECT_EQ(Nivel(faixa2), kPara);
    EXPECT_EQ(Carimbo(faixa2), "ADM_COMPRAS|1");
    EXPECT_EQ(Nivel(regra1), kDe);
    EXPECT_EQ(Celulas(kDe), 4);
    // A new approver who is not active is refused, and nothing is written.
    const auto [codigo3, csv3] = Erpdb({"--from", kPara, "--to", kDe, "--company", "2"});
    EXPECT_EQ(codigo3, 1);
    EXPECT_EQ(csv3, "");
    EXPECT_EQ(Celulas(kDe), 4);
}

INSTANTIATE_ON_BOTH_BACKENDS(Substituicao);

}  // namespace
