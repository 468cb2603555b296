// Several workstations on one ERP database at once. Each workstation is a process of its
// own with the module loaded as the host loads it and the rule-set editor open: rules'
// approvers changed, value bands added, changed and deleted, each written by the editor
// as the user posts it. What each process wrote must be in the database afterwards, and
// no process may see an error for merely waiting on another. A workstation that writes a
// row another one changed since it was read gets the editor's documented error, and the
// other's change stays.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval/reconexao.h"
#include "approval/regra_duplicada.h"
#include "approval_fixture.h"
#include "module/module_library.h"

namespace {

using approval::TF_Alcadas_Compra;
using approval::TF_Alcadas_Compra_Detalhe;

constexpr const char* kAlteradoPorOutro = "Record not found or changed by another user";
constexpr const char* kConfirmaExclusao = "Confirma a exclusão do registro?";

// Approvers the workstations write (employees of the demo database).
const std::vector<std::string> kAprovadores = {"AALVES", "AARAUJO", "ABRANDAO", "AALVES2",
                                               "AARAUJO2", "ABRANDAO2", "ABRANDAO3"};

// A rule set's stock rules and their bands as text, one line per row, sorted by key:
// "R id n1 n2 n3 n4" and "B id rule amount n1 n2 n3 n4".
using Estado = std::map<std::string, std::string>;

std::string Texto(const sys::Variant& v) {
    return v.IsNull() ? "-" : v.AsString();
}

class Concorrencia : public erp_test::OnBothBackends<module_test::ModuleDatabase> {
  protected:
    std::string Nivel1DaRegra1() {
        return Admin()
            ->Query("select nivel_1 from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 1")
            .rows.at(0)
            .at(0)
            .AsString();
    }

    // The stock rules and bands of a rule set as the database holds them.
    Estado EstadoNoBanco(int idAlcada) {
        Estado e;
        auto admin = Admin();
        const std::string id = std::to_string(idAlcada);
        for (const auto& r :
             admin
                 ->Query("select id_alcada_wf_grupo, nivel_1, nivel_2, nivel_3, nivel_4 from "
                         "korva_ger.alcada_wf_grupo where id_alcada_wf = " +
                         id)
                 .rows)
            e["R" + r[0].AsString()] =
                Texto(r[1]) + " " + Texto(r[2]) + " " + Texto(r[3]) + " " + Texto(r[4]);
        for (const auto& r :
             admin
                 ->Query("select v.id_alcada_wf_grupo_valor, v.id_alcada_wf_grupo, "
                         "v.alcada_valor, v.nivel_1, v.nivel_2, v.nivel_3, v.nivel_4 from "
                         "korva_ger.alcada_wf_grupo_valor v join korva_ger.alcada_wf_grupo g "
                         "on g.id_alcada_wf_grupo = v.id_alcada_wf_grupo where g.id_alcada_wf = " +
                         id)
                 .rows)
            e["B" + r[0].AsString()] = r[1].AsString() + " " + Texto(r[2]) + " " + Texto(r[3]) +
                                       " " + Texto(r[4]) + " " + Texto(r[5]) + " " + Texto(r[6]);
        return e;
    }

    // Runs `trabalho` in a process of its own with the module loaded, the list window
    // open and the editor open on company `empresa`'s rule set. The process's failures
    // (unexpected messages, errors) are written to `erros`; its exit status is 0 when
    // there were none.
    pid_t Estacao(int empresa, const std::string& erros,
                  std::function<void(ui::TScriptedUser&, TF_Alcadas_Compra_Detalhe&)> trabalho) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        std::ofstream saida(erros);
        bool falhou = false;
        try {
            ::setenv("ALCADAS_CONFIG", configPath_.c_str(), 1);
            const module_test::LoadedModule modulo = module_test::LoadModule(MODULE_LIBRARY);
            auto abre = reinterpret_cast<TEx_F_Alcadas_Compra>(
                dlsym(modulo.lib, "Ex_F_Alcadas_Compra"));
            ui::TScriptedUser user([&](const std::string& m) {
                falhou = true;
                saida << "scripted user: " << m << "\n";
            });
            modulo.dbSync(0, 0, Settings().c_str());
            user.WhenModal("F_Alcadas_Compra", [&](ui::TCustomForm& f) {
                auto& w = static_cast<TF_Alcadas_Compra&>(f);
                user.WhenModal("F_Alcadas_Compra_Detalhe", [&](ui::TCustomForm& d) {
                    auto& ed = static_cast<TF_Alcadas_Compra_Detalhe&>(d);
                    try {
                        trabalho(user, ed);
                    } catch (const std::exception& e) {
                        falhou = true;
                        saida << "error: " << e.what() << "\n";
                    }
                    user.Click(ed.B_Sair);
                });
                auto* v = w.view_AlcadaCompra;
                for (int r = 0; r < v->RowCount(); ++r)
                    if (v->CellValue(r, w.view_AlcadaCompraEmpresa).AsInteger() == empresa)
                        user.ClickCell(v, r, w.view_AlcadaCompraRazaoSocial);
                user.Click(w.btnAltera);
                user.Click(w.btnSair);
            });
            abre(0, true);
            if (!user.Verify()) falhou = true;
        } catch (const std::exception& e) {
            falhou = true;
            saida << "error: " << e.what() << "\n";
        }
        saida.close();
        // Without destructors or exit handlers: the parent's test state is not ours.
        ::_exit(falhou ? 1 : 0);
    }

    // Waits for a workstation; its failures, if any, become this test's.
    void Espera(pid_t pid, const std::string& erros) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::ifstream in(erros);
        std::stringstream texto;
        texto << in.rdbuf();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "workstation " << erros << " failed (status " << status << "):\n"
            << texto.str();
    }
};

// One workstation's work on its own rule set: `operacoes` posts, each written at once by
// the editor in a short transaction of its own. Returns what the workstation expects the
// database to hold for the rule set afterwards, built from what it wrote.
Estado EditaRegras(ui::TScriptedUser& user, TF_Alcadas_Compra_Detalhe& ed, int operacoes,
                   int semente, Estado esperado) {
    db::TQuery& regras = ed.Q_Estoque;
    auto niveis = [](db::TDataSet& q) {
        std::string s;
        for (int n = 1; n <= 4; ++n)
            s += (n > 1 ? " " : "") + Texto(q.FieldByName("NIVEL_" + std::to_string(n)).Value());
        return s;
    };
    const int linhas = ed.view_Estoque->RowCount();
    // The last row's rule gets value bands (switched on first when it has none).
    user.ClickCell(ed.view_Estoque, linhas - 1, ed.view_EstoqueCODIGO_FAMILIA);
    if (regras.FieldByName("ALCADA_VALOR").AsInteger() == 0)
        user.ToggleCheck(ed.view_Estoque, linhas - 1, ed.view_EstoqueALCADA_VALOR);
    const std::string regraComFaixas = regras.FieldByName("ID_ALCADA_WF_GRUPO").AsString();
    db::TQuery& faixas = ed.Q_EstoqueValor;
    auto guardaFaixa = [&] {
        esperado["B" + faixas.FieldByName("ID_ALCADA_WF_GRUPO_VALOR").AsString()] =
            regraComFaixas + " " + Texto(faixas.FieldByName("ALCADA_VALOR").Value()) + " " +
            niveis(faixas);
    };

    std::vector<std::string> novas;  // bands this workstation added and has not deleted
    for (int i = 0; i < operacoes; ++i) {
        const std::string aprovador = kAprovadores[static_cast<size_t>(i + semente) % 7];
        switch (i % 10) {
            case 7: {  // a new band
                user.ClickCell(ed.view_Estoque, linhas - 1, ed.view_EstoqueCODIGO_FAMILIA);
                user.Click(ed.btnAdicionaValor);
                faixas.FieldByName("ALCADA_VALOR").SetAsFloat(100000 + semente * 10000 + i + 0.25);
                faixas.FieldByName("NIVEL_1").SetAsString(aprovador);
                faixas.Post();
                novas.push_back(faixas.FieldByName("ID_ALCADA_WF_GRUPO_VALOR").AsString());
                guardaFaixa();
                break;
            }
            case 8:  // a band changed
            case 9: {  // or, every other time, deleted
                if (novas.empty()) break;
                user.ClickCell(ed.view_Estoque, linhas - 1, ed.view_EstoqueCODIGO_FAMILIA);
                if (!faixas.Locate("ID_ALCADA_WF_GRUPO_VALOR", sys::Variant(novas.back())))
                    throw sys::Exception("band " + novas.back() + " not in the grid");
                if (i % 10 == 8) {
                    faixas.Edit();
                    faixas.FieldByName("NIVEL_2").SetAsString(aprovador);
                    faixas.Post();
                    guardaFaixa();
                } else if (i % 20 == 9) {
                    user.ExpectMessage(kConfirmaExclusao, ui::mrYes);
                    user.Click(ed.btnExcluiValor);
                    esperado.erase("B" + novas.back());
                    novas.pop_back();
                }
                break;
            }
            default: {  // a rule's approver at one level
                const int linha = (i / 10 + semente) % linhas;
                user.ClickCell(ed.view_Estoque, linha, ed.view_EstoqueCODIGO_FAMILIA);
                regras.Edit();
                regras.FieldByName("NIVEL_" + std::to_string(i % 4 + 1)).SetAsString(aprovador);
                regras.Post();
                esperado["R" + regras.FieldByName("ID_ALCADA_WF_GRUPO").AsString()] =
                    niveis(regras);
            }
        }
    }
    return esperado;
}

// Writes an Estado one entry per line; read back by LeEstado.
void GravaEstado(const Estado& e, const std::string& arquivo) {
    std::ofstream out(arquivo);
    for (const auto& [k, v] : e) out << k << "=" << v << "\n";
}
Estado LeEstado(const std::string& arquivo) {
    Estado e;
    std::ifstream in(arquivo);
    std::string linha;
    while (std::getline(in, linha)) {
        const auto eq = linha.find('=');
        if (eq != std::string::npos) e[linha.substr(0, eq)] = linha.substr(eq + 1);
    }
    return e;
}

TEST_P(Concorrencia, WorkstationsEditingDifferentRuleSetsLoseNoWriteAndSeeNoError) {
    constexpr int kOperacoes = 1000;
    // Company and rule set of each workstation.
    const std::vector<std::pair<int, int>> estacoes = {{1, 1}, {2, 2}, {4, 3}};
    std::vector<pid_t> pids;
    for (size_t k = 0; k < estacoes.size(); ++k) {
        const std::string base = files_ + ".estacao" + std::to_string(k);
        const Estado inicial = EstadoNoBanco(estacoes[k].second);
        pids.push_back(Estacao(
            estacoes[k].first, base + ".erros",
            [&, k, base, inicial](ui::TScriptedUser& u, TF_Alcadas_Compra_Detalhe& ed) {
                GravaEstado(EditaRegras(u, ed, kOperacoes, static_cast<int>(k), inicial),
                            base + ".estado");
            }));
    }
    for (size_t k = 0; k < estacoes.size(); ++k)
        Espera(pids[k], files_ + ".estacao" + std::to_string(k) + ".erros");
    for (size_t k = 0; k < estacoes.size(); ++k) {
        const Estado esperado = LeEstado(files_ + ".estacao" + std::to_string(k) + ".estado");
        ASSERT_FALSE(esperado.empty()) << "workstation " << k << " reported nothing";
        EXPECT_EQ(EstadoNoBanco(estacoes[k].second), esperado) << "rule set of workstation " << k;
    }
    // 100 bands added and 50 deleted again by each.
    auto admin = Admin();
    EXPECT_EQ(Count(*admin,
                    "select count(*) from korva_ger.alcada_wf_grupo_valor where alcada_valor > "
                    "100000 and alcada_valor - trunc(alcada_valor) = 0.25"),
              3 * 50);
}

TEST_P(Concorrencia, AWorkstationWaitingForAnothersWriteSeesNoError) {
    // Another workstation holds a rule in an open transaction for a moment; this editor's
    // write of the same rule waits for it and then goes through.
    int pronto[2];
    ASSERT_EQ(::pipe(pronto), 0);
    const std::string erros = files_ + ".segura.erros";
    const pid_t outra = ::fork();
    if (outra == 0) {
        ::close(pronto[0]);
        int status = 1;
        try {
            auto s = Admin();
            s->StartTransaction();
            s->Execute("update korva_ger.alcada_wf_grupo set nivel_4 = nivel_4 where "
                       "id_alcada_wf_grupo = 1");
            const char c = 'x';
            if (::write(pronto[1], &c, 1) == 1) ::usleep(1500 * 1000);
            s->Rollback();
            status = 0;
        } catch (...) {
        }
        ::_exit(status);
    }
    ::close(pronto[1]);
    char c = 0;
    ASSERT_EQ(::read(pronto[0], &c, 1), 1);
    ::close(pronto[0]);
    const pid_t estacao = Estacao(1, erros, [](ui::TScriptedUser& u, TF_Alcadas_Compra_Detalhe& ed) {
        if (!ed.Q_Estoque.Locate("ID_ALCADA_WF_GRUPO", sys::Variant(int64_t{1})))
            throw sys::Exception("rule 1 not in the grid");
        u.Do([&] {
            ed.Q_Estoque.Edit();
            ed.Q_Estoque.FieldByName("NIVEL_1").SetAsString("AARAUJO2");
            ed.Q_Estoque.Post();
        });
    });
    Espera(estacao, erros);
    int status = 0;
    ASSERT_EQ(::waitpid(outra, &status, 0), outra);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Nivel1DaRegra1(),
              "AARAUJO2");
}

TEST_P(Concorrencia, AWorkstationWritingARowAnotherDeletedSeesTheDocumentedError) {
    // Two workstations have rule set 1 open. The other one changes rule 1 and deletes
    // rule 2 and commits; this editor, which read both before, then writes both. The
    // editor writes a changed row by its key, so its change of rule 1 is the last write
    // and stays (no error); its write of rule 2, which is gone, is refused with the
    // documented error, and nothing comes back.
    int lido[2], gravado[2];
    ASSERT_EQ(::pipe(lido), 0);
    ASSERT_EQ(::pipe(gravado), 0);
    const std::string erros = files_ + ".mesma.erros";
    auto escreve = [](TF_Alcadas_Compra_Detalhe& ed, int64_t regra) {
        if (!ed.Q_Estoque.Locate("ID_ALCADA_WF_GRUPO", sys::Variant(regra)))
            throw sys::Exception("rule " + std::to_string(regra) + " not in the grid");
        ed.Q_Estoque.Edit();
        ed.Q_Estoque.FieldByName("NIVEL_1").SetAsString("AARAUJO2");
        ed.Q_Estoque.Post();
    };
    const pid_t estacao =
        Estacao(1, erros, [&](ui::TScriptedUser& u, TF_Alcadas_Compra_Detalhe& ed) {
            char c = 'x';
            if (::write(lido[1], &c, 1) != 1 || ::read(gravado[0], &c, 1) != 1)
                throw sys::Exception("no word from the other workstation");
            escreve(ed, 1);
            u.ExpectError(kAlteradoPorOutro);
            u.Do([&] { escreve(ed, 2); });
            // Leaving: the refused write stays pending; the user leaves without it.
            u.ExpectError(kAlteradoPorOutro);
            u.ExpectMessage(ui::TMsgDlgType::mtConfirmation,
                            "Há alterações realizadas que não foram salvas, deseja realmente sair "
                            "sem salvá-las?",
                            ui::mrYes);
        });
    char c = 0;
    ASSERT_EQ(::read(lido[0], &c, 1), 1);
    {
        auto s = Module("ADM_COMPRAS");
        s->Execute("update korva_ger.alcada_wf_grupo set nivel_1 = 'ABRANDAO3' where "
                   "id_alcada_wf_grupo = 1");
        s->Execute("delete from korva_ger.alcada_wf_grupo_valor where id_alcada_wf_grupo = 2");
        s->Execute("delete from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 2");
    }
    ASSERT_EQ(::write(gravado[1], &c, 1), 1);
    Espera(estacao, erros);
    EXPECT_EQ(Nivel1DaRegra1(), "AARAUJO2");
    auto admin = Admin();
    EXPECT_EQ(Count(*admin,
                    "select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf_grupo = 2"),
              0);
}

TEST_P(Concorrencia, TwoWorkstationsAddingTheSameRuleAtOnceOneWinsTheOtherIsRefused) {
    // Both workstations type a new stock rule for the same family and group of rule set 1
    // (one without a rule there) and write it at the same moment.
    auto admin = Admin();
    const auto par = admin
                         ->Query(
                             "select g.codigo_familia, g.codigo_grupo, f.nome, g.nome from "
                             "korva_mat.grupo g, korva_mat.familia f where f.codigo_familia "
                             "= g.codigo_familia and not exists (select 1 from "
                             "korva_ger.alcada_wf_grupo a where a.id_alcada_wf = 1 and "
                             "a.codigo_familia = g.codigo_familia and a.codigo_grupo = "
                             "g.codigo_grupo) order by 1, 2")
                         .rows.at(0);
    const int64_t familia = par[0].AsInteger(), grupo = par[1].AsInteger();
    const std::string recusa = approval::MensagemRegraDuplicada(true, familia, par[2].AsString(),
                                                                grupo, par[3].AsString());
    EXPECT_NE(recusa.find("família " + std::to_string(familia) + " (" + par[2].AsString() + ")"),
              std::string::npos)
        << recusa;

    int prontos[2], partida[2];
    ASSERT_EQ(::pipe(prontos), 0);
    ASSERT_EQ(::pipe(partida), 0);
    std::vector<pid_t> pids;
    for (int k = 0; k < 2; ++k) {
        const std::string base = files_ + ".par" + std::to_string(k);
        pids.push_back(Estacao(
            1, base + ".erros", [&, base](ui::TScriptedUser& u, TF_Alcadas_Compra_Detalhe& ed) {
                db::TQuery& regras = ed.Q_Estoque;
                regras.Append();
                regras.FieldByName("CODIGO_FAMILIA").SetAsFloat(static_cast<double>(familia));
                regras.FieldByName("CODIGO_GRUPO").SetAsFloat(static_cast<double>(grupo));
                regras.FieldByName("NIVEL_1").SetAsString(kAprovadores[static_cast<size_t>(k)]);
                char c = 'x';
                if (::write(prontos[1], &c, 1) != 1 || ::read(partida[0], &c, 1) != 1)
                    throw sys::Exception("no start signal");
                std::string desfecho = "gravou";
                try {
                    regras.Post();
                } catch (const sys::Exception& e) {
                    const bool editando =
                        regras.State() == db::dsEdit || regras.State() == db::dsInsert;
                    desfecho = e.Message() + (editando ? " [em edição]" : " [fora de edição]");
                    // Leaving: the refused row is still pending; the user gives it up.
                    regras.Cancel();
                    regras.CancelUpdates();
                }
                std::ofstream(base + ".desfecho") << desfecho;
                (void)u;
            }));
    }
    char c = 0;
    for (int k = 0; k < 2; ++k) ASSERT_EQ(::read(prontos[0], &c, 1), 1);
    ASSERT_EQ(::write(partida[1], "xx", 2), 2);
    for (int k = 0; k < 2; ++k)
        Espera(pids[static_cast<size_t>(k)], files_ + ".par" + std::to_string(k) + ".erros");

    std::vector<std::string> desfechos;
    for (int k = 0; k < 2; ++k) {
        std::ifstream in(files_ + ".par" + std::to_string(k) + ".desfecho");
        std::stringstream t;
        t << in.rdbuf();
        desfechos.push_back(t.str());
    }
    std::sort(desfechos.begin(), desfechos.end());
    EXPECT_EQ(desfechos, (std::vector<std::string>{recusa + " [em edição]", "gravou"}));
    EXPECT_EQ(Count(*admin,
                    "select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 1 and "
                    "codigo_familia = :f and codigo_grupo = :g",
                    {{"f", sys::Variant(familia)}, {"g", sys::Variant(grupo)}}),
              1);
}

INSTANTIATE_ON_BOTH_BACKENDS(Concorrencia);


// A workstation whose connection to the server drops in the middle of a save: the save's
// statement is undone by the server, the window asks for the password to log on again
// (left here: approval/reconexao_test.cpp logs on), and once the host connects again the
// same window works on.
class ConexaoPerdida : public erp_test::OnBothBackends<approval_test::ModuloCarregado> {};

TEST_P(ConexaoPerdida, ADroppedConnectionUndoesTheSaveAndTheWindowWorksAfterReconnecting) {
    if (GetParam() != erp_test::Backend::PostgreSQL)
        GTEST_SKIP() << "a database file has no connection to lose";
    auto marcas = [&] {
        auto a = Admin();
        return Count(*a,
                     "select count(*) from korva_ger.alcada_wf_grupo where id_alcada_wf = 2 and "
                     "alterado = 1");
    };
    const int64_t marcadas = marcas();
    ASSERT_GT(marcadas, 0);
    // Another session holds the direct-application rules of rule set 2, so that
    // "Aplicar" waits in its block of change marks, after it cleared the stock rules'.
    pgtest::Admin bloqueio(serverDatabase_);
    bloqueio.Exec("begin; select 1 from korva_ger.alcada_wf_custo where id_alcada_wf = 2 for update");
    // The connection drops while it waits: its server process is ended.
    std::thread corte([this] {
        pgtest::Admin admin(serverDatabase_);
        for (int i = 0; i < 500; ++i) {
            if (!admin
                     .Rows("select pg_terminate_backend(pid) from pg_stat_activity where "
                           "datname = current_database() and wait_event_type = 'Lock'")
                     .empty())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    exFAlcadas(0, false);
    TF_Alcadas_Compra* w = approval::F_Alcadas_Compra;
    ASSERT_NE(w, nullptr);
    SelecionaEmpresa(*w, 2);
    user->ExpectMessage("Confirma a aplicação das regras de alçada para o registro selecionado?",
                        ui::mrYes);
    auto sai = [this](ui::TCustomForm& f) {
        auto& r = static_cast<approval::TF_Reconexao&>(f);
        EXPECT_EQ(r.lblMensagem->Caption(), approval::kMsgConexaoPerdida);
        user->Click(r.btnSair);
    };
    user->WhenModal("F_Reconexao", sai);
    user->Click(w->btnAplicar);
    corte.join();
    bloqueio.Exec("rollback");
    // Nothing of the interrupted operation stays: the rule set is still pending with its
    // marks, and the workflow generated before the marks were reached is gone with them.
    EXPECT_EQ(marcas(), marcadas);
    EXPECT_EQ(Conta("select situacao from korva_ger.alcada_wf where id_alcada_wf = 2"), 2);
    EXPECT_EQ(Conta("select count(*) from korva_ger.grupo_workflow where id_alcada_wf = 2"), 0);
    // Until the host connects again every action says the connection is gone.
    user->WhenModal("F_Reconexao", sai);
    user->Click(w->btnLocaliza);
    // The host connects again; the same window re-reads its list and applies.
    dbSync(0, 0, Settings().c_str());
    user->Click(w->btnLocaliza);
    SelecionaEmpresa(*w, 2);
    user->ExpectMessage("Confirma a aplicação das regras de alçada para o registro selecionado?",
                        ui::mrYes);
    user->ExpectMessage("As Regras de Alçada foram aplicadas com sucesso.");
    user->Click(w->btnAplicar);
    EXPECT_EQ(marcas(), 0);
    EXPECT_EQ(Conta("select situacao from korva_ger.alcada_wf where id_alcada_wf = 2"), 1);
    user->Click(w->btnSair);
    delete w;
}

INSTANTIATE_ON_BOTH_BACKENDS(ConexaoPerdida);

}  // namespace
