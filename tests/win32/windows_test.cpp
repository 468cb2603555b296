// The module's windows drawn by the Win32 renderer under Wine, on a demo database, opened
// as the host opens them (the list window without modality, the rest from its buttons),
// each checked for what a user would see go wrong and saved as a picture
// (<build>/screenshots/*_<dpi>dpi.png) at the DPI of the run.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "approval/alcadas_compra.h"
#include "approval/alcadas_compra_detalhe.h"
#include "approval/alcadas_compra_simulacao.h"
#include "approval/alcadas_compra_substituicao.h"
#include "erp/demo_data.h"
#include "erp/routines.h"
#include "module/exports_internal.h"
#include "module/global_library.h"
#include "platform/base/config_file.h"
#include "platform/db/query.h"
#include "platform/oracle/engine.h"
#include "search/search_dialogs.h"
#include "win32/win32_test_support.h"
// The grid window's layout, to find where a cell is drawn.
#include "platform/win32/grid_state.h"

using namespace w32test;

namespace {

// One demo database for the program, in a folder of its own that goes with it (the
// database's files and its sequence counters).
struct DemoFiles {
    std::filesystem::path folder;
    std::string database, config, admPassword;
    DemoFiles() {
        // Wine reuses process ids from run to run: the time makes the name unique.
        const auto base = std::filesystem::temp_directory_path();
        for (unsigned n = GetTickCount();; ++n) {
            folder = base / ("alcadas-win32-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
            if (CreateDirectoryW(folder.wstring().c_str(), nullptr)) break;
        }
        database = w32r::Utf8((folder / "erp.db").wstring());
        config = w32r::Utf8((folder / "config.json").wstring());
        admPassword = "Adm" + erp::GenerateRolePassword().substr(0, 12);
        const std::string role = erp::GenerateRolePassword();
        erp::RegisterRoutines();
        oracle::RegisterOracleDriver();
        erp::CreateDemoDatabase(database, role,
                                {{"ADM_COMPRAS", admPassword},
                                 {"ANALISTA_COMPRAS", "Ana" + erp::GenerateRolePassword().substr(0, 12)}});
        sys::ConfigFile(config).SetRolePassword(role);
        _wputenv_s(L"ALCADAS_CONFIG", w32r::Wide(config).c_str());
    }
    ~DemoFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const DemoFiles& Demo() {
    static DemoFiles files;
    return files;
}

class Janelas : public ::testing::Test {
  protected:
    void SetUp() override {
        const DemoFiles& demo = Demo();
        renderer = std::make_unique<w32r::TWin32Renderer>();
        renderer->OnMessageBox = [](const ui::TMessageBoxRequest& box) {
            ADD_FAILURE() << "unexpected message box: " << box.Text;
            return ui::mrCancel;
        };
        module::CarregaBiblioteca();
        module::SincronizaConexao(("SERVER NAME=" + demo.database + "\r\nUSER NAME=ADM_COMPRAS\r\nPASSWORD=" +
                                   demo.admPassword + "\r\nDEFAULT COMPANY=1\r\n")
                                      .c_str());
        // As the host opens it without modality: the window stays after the call.
        module::AbreAlcadas(false);
        lista = approval::F_Alcadas_Compra;
        ASSERT_NE(lista, nullptr);
        dpi = renderer->Dpi();
    }
    void TearDown() override {
        delete approval::F_Alcadas_Compra;
        module::LiberaBiblioteca();
        renderer.reset();
    }

    std::string Picture(const std::string& name) const {
        return name + "_" + std::to_string(dpi) + "dpi.png";
    }
    // Where the cell of `row` under the column captioned `caption` is drawn in `form`.
    RECT Cell(ui::TCustomForm& form, ui::TControl* grid, int row, const std::string& caption) {
        HWND g = renderer->WindowOf(grid);
        auto* state = g ? w32r::grid::GridOf(g) : nullptr;
        if (state == nullptr) {
            ADD_FAILURE() << "no grid window";
            return RECT{};
        }
        const auto& columns = state->Layout.Columns;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Caption == caption) {
                RECT r = state->CellRect(row, static_cast<int>(i));
                MapWindowPoints(g, renderer->WindowOf(&form), reinterpret_cast<POINT*>(&r), 2);
                // The text lies inside the grid lines.
                InflateRect(&r, -1, -1);
                return r;
            }
        ADD_FAILURE() << "no column " << caption;
        return RECT{};
    }
    RECT Rect(ui::TCustomForm& form, const ui::TControl* c) { return RectOf(*renderer, form, c); }
    // A caption sits beside its box: on the same line, left of it, not overlapping, and
    // written out whole (no ink at its right edge).
    void ExpectCaptionBeside(const w32r::TPicture& p, ui::TCustomForm& form, const ui::TControl* label,
                             const ui::TControl* box) {
        const RECT l = Rect(form, label), b = Rect(form, box);
        EXPECT_LE(l.right, b.left) << label->Name();
        EXPECT_LT(l.top, b.bottom) << label->Name();
        EXPECT_GT(l.bottom, b.top) << label->Name();
        EXPECT_PRED1(IsDark, Ink(p, l)) << label->Name();
        EXPECT_EQ(Ink(p, RECT{l.right - 1, l.top, l.right, l.bottom}), ui::clNone) << label->Name();
    }
    // Nothing of a control lies outside its form's client area.
    void ExpectInside(ui::TCustomForm& form, const ui::TControl* c) {
        const RECT r = Rect(form, c);
        RECT client;
        GetClientRect(renderer->WindowOf(&form), &client);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
            << c->Name() << " is cut by its window";
    }

    std::unique_ptr<w32r::TWin32Renderer> renderer;
    approval::TF_Alcadas_Compra* lista = nullptr;
    int dpi = 96;
};

bool IsBlue(ui::TColor c) {
    return c != ui::clNone && GetBValue(c) > 100 && GetRValue(c) < 100 && GetGValue(c) < 140;
}

// The WCAG contrast ratio of two colours.
double Contrast(ui::TColor a, ui::TColor b) {
    auto lum = [](ui::TColor c) {
        auto ch = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(GetRValue(c)) + 0.7152 * ch(GetGValue(c)) + 0.0722 * ch(GetBValue(c));
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST_F(Janelas, ListWindowShowsItsThreeRuleSets) {
    auto* v = lista->view_AlcadaCompra;
    ASSERT_EQ(v->RowCount(), 3);
    // Stand on the rule set with pending changes, so Aplicar is enabled.
    ui::Application->UserAction([&] { v->SetFocusedRowIndex(1); });
    const w32r::TPicture p = renderer->Grab(*lista);
    ASSERT_FALSE(p.Empty());
    EXPECT_EQ(p.Width, w32r::Scale(lista->ClientWidth(), dpi));
    SavePicture(p, Picture("list_window"));
    // Applied rule sets have their situation in red, the others in dark ink; the current
    // row is highlighted, the others are not; each row shows its company's name.
    EXPECT_PRED1(IsRed, Ink(p, Cell(*lista, lista->grd_AlcadaCompra, 0, "Situação")));
    EXPECT_PRED1(IsDark, Ink(p, Cell(*lista, lista->grd_AlcadaCompra, 2, "Situação")));
    EXPECT_PRED1(IsBlue, Background(p, Cell(*lista, lista->grd_AlcadaCompra, 1, "Razão Social")));
    EXPECT_EQ(Background(p, Cell(*lista, lista->grd_AlcadaCompra, 2, "Razão Social")), ui::clWhite);
    for (int r = 0; r < 3; ++r)
        EXPECT_NE(Ink(p, Cell(*lista, lista->grd_AlcadaCompra, r, "Razão Social")), ui::clNone) << r;
    // Below the three rows nothing is written.
    EXPECT_EQ(Ink(p, Cell(*lista, lista->grd_AlcadaCompra, 4, "Razão Social")), ui::clNone);
    // The toolbar's buttons show their captions, the enabled in dark ink.
    EXPECT_PRED1(IsDark, Ink(p, Rect(*lista, lista->btnAplicar)));
    ExpectInside(*lista, lista->btnSubstituir);

    // Selected, the applied rule set's red situation stays readable on the selection.
    ui::Application->UserAction([&] { v->SetFocusedRowIndex(0); });
    const w32r::TPicture q = renderer->Grab(*lista);
    const RECT situacao = Cell(*lista, lista->grd_AlcadaCompra, 0, "Situação");
    EXPECT_GE(Contrast(Ink(q, situacao), Background(q, situacao)), 4.5);
    SavePicture(q, Picture("list_window_applied_selected"));
}

TEST_F(Janelas, EditorWithBandsOnBothTabs) {
    ui::Application->UserAction([&] { lista->view_AlcadaCompra->SetFocusedRowIndex(1); });
    bool mostrado = false;
    renderer->OnModalShown = [&](ui::TCustomForm& f) {
        mostrado = true;
        auto& ed = static_cast<approval::TF_Alcadas_Compra_Detalhe&>(f);
        auto* v = ed.view_Estoque;
        // Stand on a rule with value bands, so both grids show rows.
        for (int r = 0; r < v->RowCount(); ++r)
            if (v->CellValue(r, ed.view_EstoqueALCADA_VALOR).AsInteger() == 1) {
                ui::Application->UserAction([&] { v->CellClick(r, ed.view_EstoqueNIVEL_1); });
                break;
            }
        const w32r::TPicture estoque = renderer->Grab(f);
        ASSERT_FALSE(estoque.Empty());
        SavePicture(estoque, Picture("editor_estoque"));
        // Altera opens an existing rule set: its company cannot be changed.
        EXPECT_FALSE(IsWindowEnabled(renderer->WindowOf(ed.Combo_Empresa)));
        const int foco = v->FocusedRowIndex();
        int impar = -1, mudada = -1, intacta = -1;
        for (int r = 1; r < v->RowCount() && r < 12; r += 2)
            if (r != foco && impar < 0) impar = r;
        for (int r = 0; r < v->RowCount() && r < 12; ++r) {
            if (r == foco) continue;
            if (v->CellValue(r, ed.view_EstoqueALTERADO).AsInteger() == 1) mudada = r;
            if (v->CellValue(r, ed.view_EstoqueALTERADO).AsInteger() == 0 && intacta < 0) intacta = r;
        }
        ASSERT_GE(impar, 0);
        ASSERT_GE(mudada, 0);
        ASSERT_GE(intacta, 0);
        // An odd row's level cells are pale yellow, its description grey; a changed row's
        // "Alterado em" in red, an unchanged one's in dark ink.
        EXPECT_EQ(Background(estoque, Cell(f, ed.grd_Estoque, impar, "Nível 2")),
                  static_cast<ui::TColor>(RGB(255, 255, 204)));
        EXPECT_EQ(Background(estoque, Cell(f, ed.grd_Estoque, impar, "Descrição")),
                  static_cast<ui::TColor>(RGB(215, 215, 215)));
        EXPECT_PRED1(IsRed, Ink(estoque, Cell(f, ed.grd_Estoque, mudada, "Alterado em")));
        EXPECT_PRED1(IsDark, Ink(estoque, Cell(f, ed.grd_Estoque, intacta, "Alterado em")));
        // The band grid shows its bands.
        EXPECT_GT(ed.view_EstoqueValor->RowCount(), 0);
        EXPECT_NE(Ink(estoque, Rect(f, ed.grd_EstoqueValor)), ui::clNone);
        ExpectInside(f, ed.grd_EstoqueValor);

        // A changed row, selected: its red stamp stays readable on the selection.
        ui::Application->UserAction([&] { v->CellClick(mudada, ed.view_EstoqueNIVEL_1); });
        const w32r::TPicture selecionada = renderer->Grab(f);
        const RECT carimbo = Cell(f, ed.grd_Estoque, mudada, "Alterado em");
        EXPECT_GE(Contrast(Ink(selecionada, carimbo), Background(selecionada, carimbo)), 4.5);

        ui::Application->UserAction([&] { ed.pgPrincipal->SelectPage(ed.tsAplicacaoDireta); });
        auto* d = ed.view_AplicacaoDireta;
        for (int r = 0; r < d->RowCount(); ++r)
            if (d->CellValue(r, ed.view_AplicacaoDiretaALCADA_VALOR).AsInteger() == 1) {
                ui::Application->UserAction([&] { d->CellClick(r, ed.view_AplicacaoDiretaCODIGO_OBJETO_CUSTO); });
                break;
            }
        const w32r::TPicture direta = renderer->Grab(f);
        SavePicture(direta, Picture("editor_aplicacao_direta"));
        EXPECT_TRUE(IsWindowVisible(renderer->WindowOf(ed.grd_AplicacaoDireta)));
        EXPECT_FALSE(IsWindowVisible(renderer->WindowOf(ed.grd_Estoque)));
        EXPECT_GT(ed.view_AplicacaoDiretaValor->RowCount(), 0);
        EXPECT_NE(Ink(direta, Rect(f, ed.grd_AplicacaoDiretaValor)), ui::clNone);
        ui::Application->UserAction([&] { f.Close(); });
    };
    ui::Application->UserAction([&] { lista->btnAltera->Click(); });
    EXPECT_TRUE(mostrado);
}

// A person works the list window and its editor with the mouse and the keyboard: the
// arrow keys move the grid's row, a click on a toolbar button opens the editor, a click on
// a tab turns the page, the close box closes it.
TEST_F(Janelas, ListAndEditorWorkWithMouseAndKeyboard) {
    auto* v = lista->view_AlcadaCompra;
    HWND grade = renderer->WindowOf(lista->grd_AlcadaCompra);
    SetFocus(grade);
    Pump();
    EXPECT_EQ(lista->ActiveControl(), lista->grd_AlcadaCompra);
    ui::Application->UserAction([&] { v->SetFocusedRowIndex(0); });
    Key(VK_DOWN);
    EXPECT_EQ(v->FocusedRowIndex(), 1);
    Key(VK_DOWN);
    EXPECT_EQ(v->FocusedRowIndex(), 2);
    Key(VK_UP);
    EXPECT_EQ(v->FocusedRowIndex(), 1);
    bool mostrado = false;
    renderer->OnModalShown = [&](ui::TCustomForm& f) {
        mostrado = true;
        auto& ed = static_cast<approval::TF_Alcadas_Compra_Detalhe&>(f);
        EXPECT_EQ(ed.pgPrincipal->ActivePage(), ed.tsEstoque);
        // The second tab lies right of the first, on the row of tabs.
        HWND abas = renderer->WindowOf(ed.pgPrincipal);
        const int y = w32r::Scale(ui::TPageControl::kTabHeight / 2, dpi);
        for (int x = w32r::Scale(4, dpi); x < w32r::Scale(300, dpi); x += w32r::Scale(8, dpi)) {
            Click(abas, x, y);
            if (ed.pgPrincipal->ActivePage() != ed.tsEstoque) break;
        }
        EXPECT_EQ(ed.pgPrincipal->ActivePage(), ed.tsAplicacaoDireta);
        EXPECT_TRUE(IsWindowVisible(renderer->WindowOf(ed.grd_AplicacaoDireta)));
        PostMessageW(renderer->WindowOf(&f), WM_CLOSE, 0, 0);
        Pump();
    };
    Click(renderer->WindowOf(lista->btnAltera));
    EXPECT_TRUE(mostrado);
    // The list window is the active one again, enabled after its modal editor closed.
    EXPECT_TRUE(IsWindowEnabled(renderer->WindowOf(lista)));
}

// Neither control overlaps the other.
bool Apart(const RECT& a, const RECT& b) {
    RECT both;
    return !IntersectRect(&both, &a, &b);
}

TEST_F(Janelas, SearchDialogsWithRows) {
    auto* dlg = search::F_PesquisaGlobalXEReport;
    w32r::TPicture image;
    renderer->OnModalShown = [&](ui::TCustomForm& form) {
        ui::Application->UserAction([&] { dlg->cxGrid1DBTableView1->SetFocusedRowIndex(2); });
        image = renderer->Grab(form);
        // The current row in blue with readable text; the others in dark ink.
        const RECT atual = Cell(form, dlg->cxGrid1, 2, "Descrição");
        EXPECT_PRED1(IsBlue, Background(image, atual));
        EXPECT_GE(Contrast(Ink(image, atual), Background(image, atual)), 4.5);
        EXPECT_PRED1(IsDark, Ink(image, Cell(form, dlg->cxGrid1, 3, "Descrição")));
        // The search panel's boxes side by side, none cut by the window.
        EXPECT_TRUE(Apart(Rect(form, dlg->ComboBox1), Rect(form, dlg->ComboBox2)));
        EXPECT_TRUE(Apart(Rect(form, dlg->ComboBox2), Rect(form, dlg->Word_Search)));
        for (const ui::TControl* c : {static_cast<const ui::TControl*>(dlg->Word_Search),
                                      static_cast<const ui::TControl*>(dlg->RadioIdentico),
                                      static_cast<const ui::TControl*>(dlg->chkInativos)})
            ExpectInside(form, c);
        form.SetModalResult(ui::mrCancel);
    };
    dlg->parametrosPesquisa.Sql =
        "select 0 SEL, codigo_objeto_custo \"Código\", descricao \"Descrição\"\n"
        "  from korva_ger.objeto_custo order by 2";
    dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    EXPECT_EQ(dlg->Open(), nullptr);
    ASSERT_FALSE(image.Empty());
    SavePicture(image, Picture("search_multi_choice"));

    auto* single = search::F_PesquisaGlobalXE;
    // Typed into the word box, Enter searches; Escape cancels the dialog.
    int linhas = -1;
    std::string palavra;
    renderer->OnModalShown = [&](ui::TCustomForm&) {
        SetFocus(renderer->WindowOf(single->Word_Search));
        Pump();
        SetWindowTextW(renderer->WindowOf(single->Word_Search), L"");
        Type(L"manut");
        palavra = single->Word_Search->Text();
        Key(VK_RETURN);
        linhas = single->cdsMain.RecordCount();
        Key(VK_ESCAPE);
    };
    EXPECT_TRUE(single->Open("select f.codigo_familia \"Família\", f.nome \"Descrição Família\",\n"
                             "       g.codigo_grupo \"Grupo\", g.nome \"Descrição Grupo\"\n"
                             "  from korva_mat.familia f, korva_mat.grupo g\n"
                             " where g.codigo_familia = f.codigo_familia",
                             1, 2, 3, search::pgWordSearch, "Descrição Grupo")
                    .IsNull());
    EXPECT_EQ(palavra, "manut");
    EXPECT_GT(linhas, 0);

    image = w32r::TPicture();
    renderer->OnModalShown = [&](ui::TCustomForm& form) {
        single->Word_Search->SetText("manut");
        image = renderer->Grab(form);
        // The word typed shows in its box (selected, as the focus left it); the rows are
        // written in dark ink on white.
        EXPECT_NE(Ink(image, Rect(form, single->Word_Search)), ui::clNone);
        for (const char* column : {"Família", "Descrição Família"}) {
            const RECT cell = Cell(form, single->DBGrid1, 2, column);
            EXPECT_PRED1(IsDark, Ink(image, cell)) << column;
            EXPECT_EQ(Background(image, cell), ui::clWhite) << column;
        }
        form.SetModalResult(ui::mrCancel);
    };
    EXPECT_TRUE(single->Open("select f.codigo_familia \"Família\", f.nome \"Descrição Família\",\n"
                             "       g.codigo_grupo \"Grupo\", g.nome \"Descrição Grupo\"\n"
                             "  from korva_mat.familia f, korva_mat.grupo g\n"
                             " where g.codigo_familia = f.codigo_familia",
                             1, 2, 3, search::pgWordSearch, "Descrição Grupo")
                    .IsNull());
    ASSERT_FALSE(image.Empty());
    SavePicture(image, Picture("search_single_choice"));
}

// The route a purchase takes, level by level, in the simulation window.
TEST_F(Janelas, RoutePreviewOfASimulatedPurchase) {
    ui::Application->UserAction([&] { lista->view_AlcadaCompra->SetFocusedRowIndex(0); });
    // Company 1's first stock rule with value bands.
    db::TQuery q(&module::Global_Library->DBXConnection);
    q.SQL.SetText(
        "select codigo_familia, codigo_grupo from korva_ger.alcada_wf_grupo "
        "where id_alcada_wf = 1 and alcada_valor = 1 order by codigo_familia, codigo_grupo");
    q.Open();
    ASSERT_GT(q.RecordCount(), 0);
    rules::Purchase compra;
    compra.family = q.FieldByName("codigo_familia").AsInteger();
    compra.group = q.FieldByName("codigo_grupo").AsInteger();
    q.Close();
    bool mostrado = false;
    renderer->OnModalShown = [&](ui::TCustomForm& f) {
        mostrado = true;
        auto& s = static_cast<approval::TF_Alcadas_Compra_Simulacao&>(f);
        ui::Application->UserAction([&] {
            s.EscolheCompra(compra, "Estoque: família " + std::to_string(compra.family) + ", grupo " +
                                        std::to_string(compra.group));
            s.edtValor->SetText("1,00");
            s.btnSimular->Click();
        });
        const w32r::TPicture rota = renderer->Grab(f);
        ASSERT_FALSE(rota.Empty());
        SavePicture(rota, Picture("simulation_route"));
        ASSERT_GE(s.view_Rota->RowCount(), 1);
        // The amount's caption beside its field; the route's first level written out.
        ExpectCaptionBeside(rota, f, s.lblValor, s.edtValor);
        EXPECT_PRED1(IsDark, Ink(rota, Rect(f, s.edtValor)));
        EXPECT_NE(Ink(rota, Cell(f, s.grd_Rota, 0, "Regras atuais (com alterações)")), ui::clNone);
        EXPECT_PRED1(IsDark, Ink(rota, Rect(f, s.lblAtual)));
        ExpectInside(f, s.btnSimular);
        ui::Application->UserAction([&] { s.B_Sair->Click(); });
    };
    ui::Application->UserAction([&] { lista->btnSimular->Click(); });
    EXPECT_TRUE(mostrado);
}

TEST_F(Janelas, ApproverReplacementPreview) {
    ui::Application->UserAction([&] { lista->view_AlcadaCompra->SetFocusedRowIndex(0); });
    bool mostrado = false;
    renderer->OnModalShown = [&](ui::TCustomForm& f) {
        mostrado = true;
        auto& s = static_cast<approval::TF_Alcadas_Compra_Substituicao&>(f);
        ui::Application->UserAction([&] { s.EscolheAprovadores("ADM_COMPRAS", "ANALISTA_COMPRAS"); });
        ASSERT_GE(s.view_Previa->RowCount(), 1);
        const w32r::TPicture previa = renderer->Grab(f);
        ASSERT_FALSE(previa.Empty());
        SavePicture(previa, Picture("approver_replacement"));
        // Both approvers are named beside their buttons; the summary is written.
        for (ui::TLabel* l : {s.lblAprovadorAtual, s.lblNovoAprovador}) {
            EXPECT_PRED1(IsDark, Ink(previa, Rect(f, l))) << l->Name();
            ExpectInside(f, l);
        }
        EXPECT_NE(Ink(previa, Rect(f, s.lblResumo)), ui::clNone);
        EXPECT_NE(Ink(previa, Cell(f, s.grd_Previa, 0, "Antes")), ui::clNone);
        // The window fits the screen whole (Windows would shrink it and cut its right edge).
        for (const ui::TControl* c : {static_cast<const ui::TControl*>(s.gbSubstituicao),
                                      static_cast<const ui::TControl*>(s.rbAlcadaAtual),
                                      static_cast<const ui::TControl*>(s.rbTodasAlcadas)})
            ExpectInside(f, c);
        RECT janela;
        GetWindowRect(renderer->WindowOf(&f), &janela);
        MONITORINFO tela{};
        tela.cbSize = sizeof tela;
        GetMonitorInfoW(MonitorFromWindow(renderer->WindowOf(&f), MONITOR_DEFAULTTONEAREST), &tela);
        EXPECT_LE(janela.right - janela.left, tela.rcWork.right - tela.rcWork.left);
        EXPECT_EQ(f.ClientWidth(), 1240) << "the window was shrunk to fit the screen";
        ui::Application->UserAction([&] { s.B_Sair->Click(); });
    };
    ui::Application->UserAction([&] { lista->btnSubstituir->Click(); });
    EXPECT_TRUE(mostrado);
}

}  // namespace
