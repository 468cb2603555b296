// Offscreen smoke test: a platform sample window with every kind of control (not a window
// of the module), rendered with its grids' row and column colours and checked in its
// pictures, saved in <build>/screenshots/ (one per tab of its page control).
#include <QDir>
#include <QImage>

#include "qt_test_support.h"

using namespace ui;
using qttest::Def;
using qttest::TMemTable;
using V = sys::Variant;

namespace {

// Builds its whole control tree in the constructor through the small helper methods below, which
// create each control with the form as owner, give it a parent and return what callers still
// adjust. No data is attached here: SampleData::Bind does that afterwards through the public
// pointers, and while the grids are drawn CustomDraw and the OnGetProperties handlers decide
// colours and cell editors from the loaded records. The pointers have no initial values, so a
// helper that reads one, such as Button reading ToolBar1, may run only after the constructor has
// assigned it.
class TSampleWindow : public TForm {
  public:
    explicit TSampleWindow(TComponent* owner) : TForm(owner) {
        SetName("F_Amostra");
        SetCaption("Cadastro de Alçadas - Amostra");
        // The test compares the size of the grabbed picture with these numbers, so a change here
        // needs the same change there.
        SetClientSize(900, 560);
        SetBorderStyle(TFormBorderStyle::bsSingle);
        SetPosition(TPosition::poScreenCenter);
        TFont f;
        f.Name = "MS Sans Serif";
        f.Size = 8;
        SetFont(f);

        // The white toolbar strip with its bottom bevel line.
        Panel_ToolBar = Panel(this, TAlign::alTop, 37, clWhite);
        auto* top = Panel(Panel_ToolBar, TAlign::alTop, 5, clWhite);
        top->SetTop(0);
        ToolBar1 = new TToolBar(this);
        ToolBar1->SetParent(Panel_ToolBar);
        ToolBar1->SetTop(5);
        ToolBar1->SetHeight(30);
        ToolBar1->SetColor(clWhite);
        ToolBar1->SetButtonSize(70, 26);
        auto* bevel = new TBevel(this);
        bevel->SetParent(Panel_ToolBar);
        bevel->SetAlign(TAlign::alBottom);
        bevel->SetHeight(3);
        bevel->SetShape(TBevelShape::bsBottomLine);
        Separator(4);
        btnNovo = Button("btnNovo", "&Novo", "new", "Cria um novo registro");
        btnAltera = Button("btnAltera", "&Altera", "edit", "Altera o registro corrente");
        btnExclui = Button("btnExclui", "&Exclui", "delete", "Exclui o registro corrente");
        Separator(8);
        Button("btnLocaliza", "&Localiza", "find", "Localiza um registro");
        // Button returns the new control, so one-off differences are chained onto the call: this
        // button is disabled, and btnDesativar below is widened from the common 65 to 77.
        Button("btnImprime", "&Imprime", "print", "Imprime relatório de conferência")
            ->SetEnabled(false);
        Separator(8);
        btnSair = Button("btnSair", "&Sair", "exit", "Fechar a janela");
        Button("btnCopiar", "&Copiar", "copy", "Copia Alçada");
        Button("btnAplicar", "Ap&licar", "apply", "Aplica Alçada");
        Button("btnDesativar", "Desativa&r", "activate", "Desativar as regras de Alçada")
            ->SetWidth(77);

        // Information panel.
        pnlTopo = Panel(this, TAlign::alTop, 60, clBtnFace);
        pnlTopo->SetBevelOuter(TBevelCut::bvNone);
        auto* lblEmpresa = Label(pnlTopo, "E&mpresa", 12, 21);
        Combo_Empresa = new TDBLookupComboBox(this);
        Combo_Empresa->SetParent(pnlTopo);
        Combo_Empresa->SetBounds(70, 17, 373, 22);
        lblEmpresa->SetFocusControl(Combo_Empresa);
        Label(pnlTopo, "Última Aplicação", 560, 12);
        // The value columns line up on fixed positions: a caption at 560 is 110 wide and ends at
        // 670, the value starts at 680 and, 210 wide, ends at 890, inside the 900 of the client
        // area.
        txtUltima = DBText(pnlTopo, 680, 12, clNavy);
        Label(pnlTopo, "Situação", 560, 34);
        txtSituacao = DBText(pnlTopo, 680, 34, clRed);

        // Sheet attaches each page to pgPrincipal, so the page control has to be assigned before
        // the two Sheet calls.
        pgPrincipal = new TPageControl(this);
        pgPrincipal->SetParent(this);
        pgPrincipal->SetAlign(TAlign::alClient);
        pgPrincipal->SetFontStyle(fsBold);
        tsEstoque = Sheet(" Estoque ");
        tsOutros = Sheet(" Outros &controles");

        // Tab 1: rule grid and value-band grid with side buttons.
        auto* side = Panel(tsEstoque, TAlign::alRight, 40, clBtnFace);
        side->SetBevelOuter(TBevelCut::bvNone);
        SideButton(side, "add", "Adicionar registro", 6);
        SideButton(side, "remove", "Excluir registro", 38);
        SideButton(side, "copy", "Criar nova regra com base na selecionada", 70);
        // The lower panel takes 176 of the page's height and its title bar 22 of that, which
        // leaves 154 for the value-band grid that fills the rest.
        auto* lower = Panel(tsEstoque, TAlign::alBottom, 176, clBtnFace);
        lower->SetBevelOuter(TBevelCut::bvNone);
        auto* bar = Panel(lower, TAlign::alTop, 22, clBtnFace);
        bar->SetBevelOuter(TBevelCut::bvNone);
        auto* lbl = Label(bar, "Alçadas por Valor:", 6, 4);
        lbl->SetWidth(160);
        lbl->SetFontStyle(fsBold);
        auto* lowerSide = Panel(lower, TAlign::alRight, 40, clBtnFace);
        lowerSide->SetBevelOuter(TBevelCut::bvNone);
        SideButton(lowerSide, "add", "Adicionar registro", 6);
        SideButton(lowerSide, "remove", "Excluir registro", 38);

        // The styles come before the grids because Grid stores cxStyle4 in the view, and the
        // columns store cxStyle1, at the moment they are created. Moved below those calls, unset
        // pointers would be stored instead.
        Styles = new TcxStyleRepository(this);
        cxStyle1 = Styles->CreateStyle(this, "cxStyle1", RGB(255, 255, 128));
        cxStyle4 = Styles->CreateStyle(this, "cxStyle4", RGB(215, 215, 215));
        auto* repo = new TcxEditRepository(this);
        // These two items are shared by the approver columns of both grids. A column doesn't own
        // one of them: its OnGetProperties handler hands out the properties of one or the other
        // for each record.
        search = repo->CreateButtonItem(this, "ButtonItem1");
        search->Properties()->ReadOnly = true;
        search->Properties()->Buttons[0].Hint = "Localizar Funcionário";
        unlink = repo->CreateButtonItem(this, "ButtonItem2");
        unlink->Properties()->Buttons[0].Hint = "Desvincular Funcionário";

        // view_Regras is still unset here. It is passed by reference, and Grid creates the view
        // and assigns it, so the Column calls have to follow.
        grd_Regras = Grid(tsEstoque, view_Regras, "view_Regras");
        Column(view_Regras, "ID", "Regra #", 52)->Options.Editing = false;
        // The rows on the screen follow this sort, not the order in the table. The sample rules
        // are stored with families 10 to 50 already ascending, so screen row 0 is rule 101 and row
        // 2 is rule 103.
        Column(view_Regras, "FAMILIA", "Família", 47)->SetSortOrder(TcxDataSortOrder::soAscending);
        Column(view_Regras, "DESCRICAO", "Descrição", 180)->Options.Editing = false;
        auto* flag = Column(view_Regras, "ALCADA_VALOR", "Alçada Valor", 70);
        auto* cb = flag->SetPropertiesClass<TcxCheckBoxProperties>();
        cb->ValueChecked = V(1);
        cb->ValueUnchecked = V(0);
        cb->ImmediatePost = true;
        // The header style does double duty: CustomDraw takes its presence as the sign that the
        // column's data cells are tinted too.
        flag->Styles.Header = cxStyle1;
        for (int n = 1; n <= 2; ++n) Level(view_Regras, n);
        Column(view_Regras, "ULTIMA_ALTERACAO", "Alterado em", 190)->Options.Editing = false;
        // Hidden, but needed: CustomDraw looks this column up by field name to learn whether the
        // record was changed. Without it, drawing an ULTIMA_ALTERACAO cell would use a column that
        // was not found.
        Column(view_Regras, "ALTERADO", "", 10)->SetVisible(false);
        view_Regras->OnCustomDrawCell = Bind(this, &TSampleWindow::CustomDraw);

        grd_Valores = Grid(lower, view_Valores, "view_Valores");
        auto* valor = Column(view_Valores, "VALOR", "Alçada até R$", 110);
        valor->SetPropertiesClass<TcxCurrencyEditProperties>();
        valor->Styles.Header = cxStyle1;
        // The sort changes which record a screen row means. The bands are stored as 50000, 5000
        // and 1234567.89 and appear as 5000, 50000 and 1234567.89, so the changed band of 50000 is
        // at row 1, where the test looks for red.
        valor->SetSortOrder(TcxDataSortOrder::soAscending);
        Level(view_Valores, 1);
        Column(view_Valores, "ULTIMA_ALTERACAO", "Alterado em", 190)->Options.Editing = false;
        Column(view_Valores, "ALTERADO", "", 10)->SetVisible(false);
        view_Valores->OnCustomDrawCell = Bind(this, &TSampleWindow::CustomDraw);

        // Tab 2: the standard controls and the platform's data grid.
        auto* group = new TGroupBox(this);
        group->SetParent(tsOutros);
        group->SetCaption(" Pesquisa ");
        group->SetBounds(8, 8, 420, 250);
        auto* l1 = Label(group, "&Texto", 12, 28);
        edtTexto = new TEdit(this);
        edtTexto->SetParent(group);
        edtTexto->SetBounds(90, 24, 200, 22);
        edtTexto->SetText("Parafusos");
        l1->SetFocusControl(edtTexto);
        Label(group, "Operador", 12, 60);
        cboOperador = new TComboBox(this);
        cboOperador->SetParent(group);
        cboOperador->Style = TComboBoxStyle::csDropDownList;
        cboOperador->SetItems({"Iniciado", "Finalizado", "Contendo", "=", "<>"});
        // Index 2 is "Contendo", counted from 0, so the items have to be set first.
        cboOperador->SetItemIndex(2);
        cboOperador->SetBounds(90, 56, 140, 22);
        auto* r1 = Radio(group, "&Maiúsculas", 300, 24);
        Radio(group, "Mi&núsculas", 300, 48);
        Radio(group, "&Idêntico", 300, 72);
        r1->SetChecked(true);
        chkAtivos = new TCheckBox(this);
        chkAtivos->SetParent(group);
        chkAtivos->SetCaption("Ativos");
        chkAtivos->SetBounds(90, 90, 100, 20);
        chkAtivos->SetChecked(true);
        auto* chkInativos = new TCheckBox(this);
        chkInativos->SetParent(group);
        chkInativos->SetCaption("Inativos");
        chkInativos->SetBounds(190, 90, 100, 20);
        Label(group, "Observação", 12, 124);
        auto* memo = new TMemo(this);
        memo->SetParent(group);
        memo->SetBounds(90, 120, 318, 80);
        memo->SetLines({"Primeira linha da observação.", "Segunda linha."});
        btnOK = new TButton(this);
        btnOK->SetParent(group);
        btnOK->SetCaption("&OK");
        btnOK->SetBounds(252, 212, 75, 25);
        btnOK->Default = true;
        auto* cancel = new TcxButton(this);
        cancel->SetParent(group);
        cancel->SetCaption("&Cancela");
        cancel->SetGlyph(TGlyph{"cancel", ""});
        cancel->SetBounds(333, 212, 75, 25);
        dbGrid = new TDBGrid(this);
        dbGrid->SetParent(tsOutros);
        dbGrid->SetBounds(436, 8, 430, 250);
        dbGrid->SetReadOnly(true);
    }

    // Runs for the data cells of both grids, so it finds its columns through `sender` rather than
    // through a fixed view. It only changes the font and brush of the canvas and leaves the last
    // argument untouched.
    void CustomDraw(TcxCustomGridTableView* sender, TcxCanvas* canvas,
                    TcxGridTableDataCellViewInfo* info, bool&) {
        TcxGridColumn* changed = sender->GetColumnByFieldName("ALTERADO");
        // The field name is tested first, so the flag column is used only for date cells. The flag
        // is compared as display text: a stored 1.0 has to read "1" for the date to turn red. The
        // selected row is not exempt, so its date can be red on the highlight.
        if (info->Item->DataBinding.FieldName == "ULTIMA_ALTERACAO" &&
            info->GridRecord->DisplayTexts(changed->Index()) == "1")
            canvas->Font.Color = clRed;
        if (info->Item->Styles.Header) {
            // Keeps the hue and saturation of cxStyle1 and replaces only its lightness, so that
            // the tint stays the same yellow at two strengths.
            int h, l, s;
            ColorRGBToHLS(cxStyle1->Color, h, l, s);
            // The brush still holds the row's own colour here, so it has to be read before it is
            // overwritten. A grey odd row gets 85 * 255 / 100 = 216 as its lightness, other rows
            // 90 * 255 / 100 = 229, which keeps the striping visible through the tint.
            const int pct = canvas->Brush.Color == cxStyle4->Color ? 85 : 90;
            // A selected cell keeps the brush it came with; otherwise the highlight would be
            // broken at the tinted columns.
            if (!info->Selected) canvas->Brush.Color = ColorHLSToRGB(h, pct * 255 / 100, s);
        }
    }

    // `size` is the dimension that the alignment leaves free: 40 with alRight is a width, 37 with
    // alTop is a height. Any alignment other than left or right is treated as needing a height.
    TPanel* Panel(TWinControl* parent, TAlign align, int size, TColor color) {
        auto* p = new TPanel(this);
        p->SetParent(parent);
        p->SetAlign(align);
        if (align == TAlign::alLeft || align == TAlign::alRight)
            p->SetWidth(size);
        else
            p->SetHeight(size);
        p->SetColor(color);
        p->SetBevelOuter(TBevelCut::bvNone);
        return p;
    }
    TLabel* Label(TWinControl* parent, const std::string& caption, int x, int y) {
        auto* l = new TLabel(this);
        l->SetParent(parent);
        l->SetCaption(caption);
        l->SetBounds(x, y, 110, 16);
        return l;
    }
    TDBText* DBText(TWinControl* parent, int x, int y, TColor color) {
        auto* t = new TDBText(this);
        t->SetParent(parent);
        t->SetBounds(x, y, 210, 16);
        t->SetFontStyle(fsBold);
        t->SetFontColor(color);
        return t;
    }
    TRadioButton* Radio(TWinControl* parent, const std::string& caption, int x, int y) {
        auto* r = new TRadioButton(this);
        r->SetParent(parent);
        r->SetCaption(caption);
        r->SetBounds(x, y, 110, 20);
        return r;
    }
    void Separator(int width) {
        auto* s = new TToolButton(this);
        s->SetParent(ToolBar1);
        s->SetStyle(TToolButtonStyle::tbsSeparator);
        s->SetWidth(width);
    }
    // Caption, hint and glyph differ from button to button, while size, layout and navy bold font
    // are shared. The fixed width of 65 can be changed afterwards through the returned pointer.
    TSpeedButton* Button(const std::string& name, const std::string& caption, const char* glyph,
                         const std::string& hint) {
        auto* b = new TSpeedButton(this);
        b->SetName(name);
        b->SetParent(ToolBar1);
        b->SetWidth(65);
        b->SetCaption(caption);
        b->SetHint(hint);
        b->SetShowHint(true);
        b->SetFlat(true);
        b->SetLayout(TButtonLayout::blGlyphTop);
        b->SetGlyph(TGlyph{glyph, ""});
        b->SetFontStyle(fsBold);
        b->SetFontColor(clNavy);
        return b;
    }
    // Buttons are 28 high and callers space them 32 apart, at 6, 38 and 70, which leaves gaps of
    // 4. At left 6 a button ends at 34, inside the side panels of width 40.
    void SideButton(TWinControl* parent, const char* glyph, const std::string& hint, int top) {
        auto* b = new TSpeedButton(this);
        b->SetParent(parent);
        b->SetBounds(6, top, 28, 28);
        b->SetGlyph(TGlyph{glyph, ""});
        b->SetHint(hint);
        b->SetShowHint(true);
    }
    TTabSheet* Sheet(const std::string& caption) {
        auto* t = new TTabSheet(this);
        t->SetCaption(caption);
        t->SetPageControl(pgPrincipal);
        // The tab captions are bold; the pages' contents use the window's font.
        t->SetFontStyle(0);
        return t;
    }
    // Creates the grid, its view and the one level that joins them. The view's type is deduced
    // from the pointer passed in, and that pointer is assigned before the function returns.
    template <class View>
    TcxGrid* Grid(TWinControl* parent, View*& view, const std::string& name) {
        auto* g = new TcxGrid(this);
        g->SetParent(parent);
        g->SetAlign(TAlign::alClient);
        view = new View(this);
        // Column builds component names from this name, so it has to be set before any column is
        // added.
        view->SetName(name);
        view->OptionsView.ColumnAutoWidth = true;
        view->OptionsView.GroupByBox = false;
        // Gives odd rows, counted from 0, their grey. CustomDraw recognises those rows by this
        // very colour, so both have to use the same style.
        view->Styles.ContentOdd = cxStyle4;
        auto* level = new TcxGridLevel(this);
        level->SetGridView(view);
        g->AddLevel(level);
        return g;
    }
    // The component name joins view and field, as in "view_RegrasALTERADO" and
    // "view_ValoresALTERADO", so that a field shown in both grids gives two different names.
    // Columns stand in the order of the calls; the test relies on ID being column 0 of the rule
    // grid.
    TcxGridDBBandedColumn* Column(TcxCustomGridTableView* view, const std::string& field,
                                  const std::string& caption, int width) {
        auto* c = view->CreateColumn<TcxGridDBBandedColumn>(this, view->Name() + field);
        c->DataBinding.FieldName = field;
        c->SetCaption(caption);
        c->SetWidth(width);
        c->HeaderAlignmentHorz = TAlignment::taCenter;
        return c;
    }
    // Adds the approver column for level n: 1 gives the field NOME_N1 under the caption "Nível 1".
    // Its header style makes CustomDraw tint it.
    void Level(TcxCustomGridTableView* view, int n) {
        auto* c = Column(view, "NOME_N" + std::to_string(n), "Nível " + std::to_string(n), 102);
        c->MinWidth = 70;
        c->Styles.Header = cxStyle1;
        // Chooses the button by the cell's content: an empty approver gets the search button, a
        // filled one the unlink button. Rule 102, with only its first level filled, shows one of
        // each. Without a record the properties stay as they were. The handler reads `search` and
        // `unlink` through `this` when it is called, not when it is set.
        c->OnGetProperties = [this](TcxGridColumn* col, TcxCustomGridRecord* rec,
                                    TcxCustomEditProperties*& p) {
            if (!rec) return;
            p = rec->DisplayTexts(col->Index()).empty() ? search->Properties()
                                                        : unlink->Properties();
        };
    }

    TPanel *Panel_ToolBar, *pnlTopo;
    TToolBar* ToolBar1;
    TSpeedButton *btnNovo, *btnAltera, *btnExclui, *btnSair;
    TDBLookupComboBox* Combo_Empresa;
    TDBText *txtUltima, *txtSituacao;
    TPageControl* pgPrincipal;
    TTabSheet *tsEstoque, *tsOutros;
    TcxStyleRepository* Styles;
    TcxStyle *cxStyle1, *cxStyle4;
    TcxEditRepositoryButtonItem *search, *unlink;
    TcxGrid *grd_Regras, *grd_Valores;
    TcxGridDBBandedTableView *view_Regras, *view_Valores;
    TEdit* edtTexto;
    TComboBox* cboOperador;
    TCheckBox* chkAtivos;
    TButton* btnOK;
    TDBGrid* dbGrid;
};

// The in-memory tables behind the window and the sources that connect them. The window's controls
// point at these sources, so an instance has to outlive the window it was bound to.
struct SampleData {
    TMemTable companies{
        {Def("CODIGO_EMPRESA", db::ftFloat), Def("RAZAO_SOCIAL", db::ftString)},
        {{V(1.0), V("(01) Korva Indústria Ltda")}, {V(2.0), V("(02) Korva Comércio S.A.")}}};
    TMemTable header{
        {Def("CODIGO_EMPRESA", db::ftFloat), Def("ULTIMA_ALTERACAO", db::ftString),
         Def("SITUACAO_DESCRICAO", db::ftString)},
        {{V(1.0), V("14/12/2026 17:42:10 - MARIA"), V("Possui alterações pendentes")}}};
    // The rows cover the cases that the drawing code tells apart: only rule 101 has ALTERADO at 1,
    // and the rules have two approvers, one or none. Rows 0 to 2 are the ones checked in the
    // picture, so reordering families or flags changes what the test expects.
    TMemTable rules{{Def("ID", db::ftFloat), Def("FAMILIA", db::ftFloat),
                     Def("DESCRICAO", db::ftString), Def("ALCADA_VALOR", db::ftFloat),
                     Def("NOME_N1", db::ftString), Def("NOME_N2", db::ftString),
                     Def("ULTIMA_ALTERACAO", db::ftString), Def("ALTERADO", db::ftFloat)},
                    {{V(101.0), V(10.0), V("Parafusos e porcas"), V(1.0), V("Ana Souza"),
                      V("Carlos Lima"), V("14/12/2026 17:40 - MARIA"), V(1.0)},
                     {V(102.0), V(20.0), V("Material elétrico"), V(0.0), V("Ana Souza"), V(),
                      V("10/12/2026 09:15 - JOSE"), V(0.0)},
                     {V(103.0), V(30.0), V("Ferramentas manuais"), V(0.0), V(), V(),
                      V("10/12/2026 09:16 - JOSE"), V(0.0)},
                     {V(104.0), V(40.0), V("Equipamentos de proteção"), V(1.0), V("Bruno Alves"),
                      V("Carlos Lima"), V("11/12/2026 14:02 - MARIA"), V(0.0)},
                     {V(105.0), V(50.0), V("Lubrificantes"), V(0.0), V("Ana Souza"), V(),
                      V("12/12/2026 08:30 - JOSE"), V(0.0)}}};
    TMemTable bands{{Def("VALOR", db::ftFloat), Def("NOME_N1", db::ftString),
                     Def("ULTIMA_ALTERACAO", db::ftString), Def("ALTERADO", db::ftFloat)},
                    {{V(50000.0), V("Carlos Lima"), V("14/12/2026 17:41 - MARIA"), V(1.0)},
                     {V(5000.0), V("Ana Souza"), V("10/12/2026 09:20 - JOSE"), V(0.0)},
                     {V(1234567.89), V(), V("10/12/2026 09:22 - JOSE"), V(0.0)}}};
    // Declared after the tables because each source takes a table's address. Members are destroyed
    // in reverse order, so the sources also go before the tables they point to.
    db::TDataSource dsCompanies{&companies}, dsHeader{&header}, dsRules{&rules}, dsBands{&bands};

    // Connects every source and field name first and opens the tables last. The company box reads
    // its list from `companies` and its current value from `header`: the code 1 there selects the
    // first company's name.
    void Bind(TSampleWindow& w) {
        w.Combo_Empresa->SetListSource(&dsCompanies);
        w.Combo_Empresa->KeyField = "CODIGO_EMPRESA";
        w.Combo_Empresa->ListField = "RAZAO_SOCIAL";
        w.Combo_Empresa->SetDataSource(&dsHeader);
        w.Combo_Empresa->SetDataField("CODIGO_EMPRESA");
        w.txtUltima->SetDataSource(&dsHeader);
        w.txtUltima->SetDataField("ULTIMA_ALTERACAO");
        w.txtSituacao->SetDataSource(&dsHeader);
        w.txtSituacao->SetDataField("SITUACAO_DESCRICAO");
        w.view_Regras->SetDataSource(&dsRules);
        w.view_Valores->SetDataSource(&dsBands);
        // This grid gets no columns of its own here, so the test finds its cells under the field
        // name, RAZAO_SOCIAL, instead of a written caption.
        w.dbGrid->SetDataSource(&dsCompanies);
        for (db::TDataSet* d :
             std::initializer_list<db::TDataSet*>{&companies, &header, &rules, &bands})
            d->Open();
    }
};

}  // namespace

// The picture checks run inside OnModalShown, while ShowModal holds the window open, so the
// callback has to be set before that call. Each cell or control position comes from the live
// widgets and must be used with a picture grabbed in the same state, which is why every page is
// checked before the next is selected.
TEST(Smoke, SampleWindowWithEveryControlRendersOffscreen) {
    qttest::App();
    qtr::TQtRenderer renderer;
    qttest::FailOnMessageBoxes(renderer);
    // Declared before the window is created and released only at the end of the test, after the
    // window has been deleted.
    SampleData data;
    auto* window = CreateForm<TSampleWindow>(Application);
    data.Bind(*window);
    int shown = 0;
    renderer.OnModalShown = [&](TCustomForm& f) {
        ++shown;
        // The cast holds because the sample window is the only form this test shows modally.
        auto& w = static_cast<TSampleWindow&>(f);
        // Focus the rule grid on its first row, as the window does when it opens.
        Application->UserAction([&] { w.view_Regras->CellClick(0, w.view_Regras->Columns(0)); });
        QImage first = renderer.Grab(f);
        EXPECT_EQ(first.size(), QSize(900, 560));
        auto rule = [&](int row, const char* column) {
            return qttest::CellRect(renderer, f, w.grd_Regras, row, column);
        };
        // Odd rows are grey, even rows white; the approver columns are tinted pale yellow
        // on both (darker on the grey rows); the current row is highlighted throughout.
        EXPECT_PRED1(qttest::IsWhite, qttest::Background(first, rule(2, "Descrição")));
        // The tolerance is written out because the macro calls the function with exactly the
        // arguments given, so the default of IsNear doesn't apply.
        EXPECT_PRED3(qttest::IsNear, qttest::Background(first, rule(1, "Descrição")),
                     QColor(215, 215, 215), 12);
        const QColor evenTint = qttest::Background(first, rule(2, "Nível 1"));
        const QColor oddTint = qttest::Background(first, rule(1, "Nível 1"));
        EXPECT_PRED1(qttest::IsPaleYellow, evenTint);
        EXPECT_PRED1(qttest::IsPaleYellow, oddTint);
        // Both tints are yellow, so the lower lightness of the grey row shows most clearly in the
        // blue channel.
        EXPECT_LT(oddTint.blue(), evenTint.blue());
        EXPECT_PRED1(qttest::IsBlue, qttest::Background(first, rule(0, "Nível 1")));
        // A changed row's date reads in red, the others' in black, in both grids.
        EXPECT_PRED1(qttest::IsRed, qttest::Ink(first, rule(0, "Alterado em")));
        EXPECT_PRED1(qttest::IsBlack, qttest::Ink(first, rule(2, "Alterado em")));
        EXPECT_PRED1(qttest::IsRed, qttest::Ink(first, qttest::CellRect(renderer, f, w.grd_Valores,
                                                                        1, "Alterado em")));
        // The red situation text stands at its place beside its caption.
        EXPECT_PRED1(qttest::IsRed, qttest::Ink(first, qttest::RectOf(renderer, f, w.txtSituacao)));
        qttest::SavePicture(first, "sample-window.png");

        // The controls of the second page are measured only after this switch, and a new picture
        // is grabbed because the first one still shows the other page.
        Application->UserAction([&] { w.pgPrincipal->SelectPage(w.tsOutros); });
        QImage second = renderer.Grab(f);
        // The second page shows the edit's text and the data grid's rows.
        EXPECT_PRED1(qttest::IsBlack, qttest::Ink(second, qttest::RectOf(renderer, f, w.edtTexto)));
        EXPECT_PRED1(qttest::IsBlack, qttest::Ink(second, qttest::CellRect(renderer, f, w.dbGrid, 1,
                                                                           "RAZAO_SOCIAL")));
        qttest::SavePicture(second, "sample-window-controls.png");
        // Ends the modal loop from within, so that ShowModal returns; the result expected for a
        // plain close is mrCancel.
        f.Close();
    };
    EXPECT_EQ(window->ShowModal(), mrCancel);
    // Guards against a silent pass: if the callback never ran, none of the picture checks would
    // have been made.
    EXPECT_EQ(shown, 1);
    delete window;
}
