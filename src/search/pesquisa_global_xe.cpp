#include "search/pesquisa_global_xe.h"

#include "module/global_library.h"
#include "platform/base/exceptions.h"
#include "search/search_clause.h"

namespace search {

namespace {

ui::TSpeedButton* BotaoBarra(TF_PesquisaGlobalXE* form, ui::TToolBar* bar, const char* name,
                             const char* caption, const char* glyph) {
    auto* b = new ui::TSpeedButton(form);
    b->SetName(name);
    b->SetParent(bar);
    b->SetBounds(0, 0, 70, 26);
    b->SetCaption(caption);
    b->SetFlat(true);
    b->SetLayout(ui::TButtonLayout::blGlyphTop);
    b->SetGlyph(ui::TGlyph{glyph, {}});
    b->SetFontColor(ui::clNavy);
    b->SetFontStyle(ui::fsBold);
    return b;
}

bool EhRowid(const std::string& nome) {
    return TextoCaixa(nome, TCaixaPesquisa::Maiusculas) == "ROWID";
}

void SelecionaItem(ui::TComboBox* combo, int index) {
    if (index >= 0 && index < static_cast<int>(combo->Items().size()))
        combo->SetItemIndex(index);
    else
        combo->SetItemIndex(-1);
}

}  // namespace

TF_PesquisaGlobalXE::TF_PesquisaGlobalXE(ui::TComponent* AOwner)
    : ui::TForm(AOwner),
      query(module::Global_Library ? &module::Global_Library->DBXConnection : nullptr),
      dspMain(&query),
      cdsMain(&dspMain),
      DataSource1(&cdsMain) {
    SetName("F_PesquisaGlobalXE");
    SetCaption("Pesquisa ");
    SetClientSize(506, 360);
    SetPosition(ui::TPosition::poDesigned);
    SetLeft(192);
    SetTop(114);
    ui::TFont font;
    font.Name = "MS Sans Serif";
    font.SetHeight(-11);
    font.Color = ui::clBlack;
    SetFont(font);
    query.Name = "query";
    dspMain.Name = "dspMain";
    cdsMain.Name = "cdsMain";
    DataSource1.Name = "DataSource1";

    // ---- toolbar
    Panel_ToolBar = new ui::TPanel(this);
    Panel_ToolBar->SetName("Panel_ToolBar");
    Panel_ToolBar->SetParent(this);
    Panel_ToolBar->SetAlign(ui::TAlign::alTop);
    Panel_ToolBar->SetHeight(34);
    Panel_ToolBar->SetColor(ui::clWhite);
    Panel_ToolBar->SetBevelOuter(ui::TBevelCut::bvNone);
    ToolBar2 = new ui::TToolBar(this);
    ToolBar2->SetName("ToolBar2");
    ToolBar2->SetParent(Panel_ToolBar);
    ToolBar2->SetAlign(ui::TAlign::alClient);
    ToolBar2->SetColor(ui::clWhite);
    ToolBar2->SetButtonSize(70, 30);
    ToolBar2->Flat = true;
    ToolBar2->ShowCaptions = true;
    B_OK = BotaoBarra(this, ToolBar2, "B_OK", "&OK", "ok");
    B_Cancela = BotaoBarra(this, ToolBar2, "B_Cancela", "&Cancela", "cancel");
    ToolButton1 = new ui::TToolButton(this);
    ToolButton1->SetName("ToolButton1");
    ToolButton1->SetParent(ToolBar2);
    ToolButton1->SetStyle(ui::TToolButtonStyle::tbsDivider);
    ToolButton1->SetWidth(8);
    B_Localiza = BotaoBarra(this, ToolBar2, "B_Localiza", "&Localizar", "find");
    B_Localiza->SetWidth(76);
    B_Localiza->SetHint("Localiza um registro");
    B_Localiza->SetShowHint(true);
    B_Localiza->SetEnabled(false);
    B_Tabela = BotaoBarra(this, ToolBar2, "B_Tabela", "&Tabela", "search");
    B_Tabela->SetVisible(false);

    // ---- search panel
    Panel1 = new ui::TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(ui::TAlign::alTop);
    Panel1->SetHeight(64);
    Panel1->SetBevelOuter(ui::TBevelCut::bvNone);
    ComboBox1 = new ui::TComboBox(this);
    ComboBox1->SetName("ComboBox1");
    ComboBox1->SetParent(Panel1);
    ComboBox1->Style = ui::TComboBoxStyle::csDropDownList;
    ComboBox1->SetBounds(8, 8, 130, 21);
    ComboBox1->SetTabStop(true);
    ComboBox2 = new ui::TComboBox(this);
    ComboBox2->SetName("ComboBox2");
    ComboBox2->SetParent(Panel1);
    ComboBox2->Style = ui::TComboBoxStyle::csDropDownList;
    ComboBox2->SetBounds(144, 8, 86, 21);
    ComboBox2->SetTabStop(true);
    ComboBox2->SetItems(OperadoresPesquisa());
    Word_Search = new ui::TEdit(this);
    Word_Search->SetName("Word_Search");
    Word_Search->SetParent(Panel1);
    Word_Search->SetBounds(236, 8, 152, 21);
    Word_Search->SetTabStop(true);
    RadioMaiuscula = new ui::TRadioButton(this);
    RadioMaiuscula->SetName("RadioMaiuscula");
    RadioMaiuscula->SetParent(Panel1);
    RadioMaiuscula->SetCaption("&Maiúsculas");
    RadioMaiuscula->SetBounds(396, 4, 100, 17);
    RadioMaiuscula->SetTabStop(true);
    RadioMinuscula = new ui::TRadioButton(this);
    RadioMinuscula->SetName("RadioMinuscula");
    RadioMinuscula->SetParent(Panel1);
    RadioMinuscula->SetCaption("Mi&núsculas");
    RadioMinuscula->SetBounds(396, 23, 100, 17);
    RadioIdentico = new ui::TRadioButton(this);
    RadioIdentico->SetName("RadioIdentico");
    RadioIdentico->SetParent(Panel1);
    RadioIdentico->SetCaption("&Idêntico");
    RadioIdentico->SetBounds(396, 42, 100, 17);
    RadioMaiuscula->SetChecked(true);

    // ---- grid
    DBGrid1 = new ui::TDBGrid(this);
    DBGrid1->SetName("DBGrid1");
    DBGrid1->SetParent(this);
    DBGrid1->SetAlign(ui::TAlign::alClient);
    DBGrid1->SetTabStop(true);
    DBGrid1->SetReadOnly(true);
    DBGrid1->Options = ui::dgTitles | ui::dgIndicator | ui::dgColumnResize | ui::dgColLines |
                       ui::dgRowLines | ui::dgTabs | ui::dgTitleClick | ui::dgTitleHotTrack;
    DBGrid1->SetDataSource(&DataSource1);

    // ---- menus
    PopupMenu1 = new ui::TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    Pesquisar1 = PopupMenu1->AddItem(this, "Pesquisar1", "&Localizar", ui::ShortCut(ui::VK_F3, 0));
    N1 = PopupMenu1->AddItem(this, "N1", "-");
    OK1 = PopupMenu1->AddItem(this, "OK1", "OK", ui::ShortCut(ui::VK_RETURN, 0));
    Cancela1 = PopupMenu1->AddItem(this, "Cancela1", "Cancela", ui::ShortCut(ui::VK_ESCAPE, 0));
    SetPopupMenu(PopupMenu1);
    DBGrid1->SetPopupMenu(PopupMenu1);
    PopupMenu2 = new ui::TPopupMenu(this);
    PopupMenu2->SetName("PopupMenu2");
    Localizar1 =
        PopupMenu2->AddItem(this, "Localizar1", "Localizar", ui::ShortCut(ui::VK_RETURN, 0));
    Word_Search->SetPopupMenu(PopupMenu2);

    // ---- handlers
    OnShow = ui::Bind(this, &TF_PesquisaGlobalXE::FormShow);
    B_OK->OnClick = ui::Bind(this, &TF_PesquisaGlobalXE::B_OKClick);
    B_Cancela->OnClick = ui::Bind(this, &TF_PesquisaGlobalXE::B_CancelaClick);
    B_Localiza->OnClick = ui::Bind(this, &TF_PesquisaGlobalXE::B_LocalizaClick);
    Pesquisar1->OnClick = ui::Bind(this, &TF_PesquisaGlobalXE::Pesquisar1Click);
    OK1->OnClick = ui::Bind(this, &TF_PesquisaGlobalXE::OK1Click);
    Cancela1->OnClick = ui::Bind(this, &TF_PesquisaGlobalXE::Cancela1Click);
    Localizar1->OnClick = ui::Bind(this, &TF_PesquisaGlobalXE::Localizar1Click);
    Word_Search->OnChange = ui::Bind(this, &TF_PesquisaGlobalXE::Word_SearchChange);
    Word_Search->OnKeyDown = ui::Bind(this, &TF_PesquisaGlobalXE::Word_SearchKeyDown);
    DBGrid1->OnDblClick = ui::Bind(this, &TF_PesquisaGlobalXE::DBGrid1DblClick);
    DBGrid1->OnTitleClick = ui::Bind(this, &TF_PesquisaGlobalXE::DBGrid1TitleClick);
    cdsMain.AfterOpen = ui::Bind(this, &TF_PesquisaGlobalXE::cdsMainAfterOpen);

    SetActiveControl(Word_Search);
}

TF_PesquisaGlobalXE::~TF_PesquisaGlobalXE() {
    cdsMain.AfterOpen = nullptr;
    DBGrid1->SetDataSource(nullptr);
    cdsMain.Close();
    query.Close();
}

sys::Variant TF_PesquisaGlobalXE::Open(const std::string& SQL, int ResultField, int DefaultField,
                                       int DefaultOperator, pgStyle Style,
                                       const std::string& OrderField) {
    // 1. The statement inside the marker lines, with the initial order.
    cdsMain.Close();
    if (module::Global_Library) query.SetConnection(&module::Global_Library->DBXConnection);
    query.SQL.Clear();
    query.SQL.Add("SELECT * FROM (");
    query.SQL.Add(SQL);
    query.SQL.Add(")");
    query.SQL.Add(kMarcaWhere);
    query.SQL.Add(kMarcaOrderBy);
    if (!Trim(OrderField).empty()) query.SQL.Add("ORDER BY " + NomeEntreAspas(Trim(OrderField)));

    // 2.
    cdsMain.Open();

    if (Style == pgWordSearch) {
        // 3. Search columns: every column but ROWID; the default position counts it.
        B_Localiza->SetVisible(true);
        Panel1->SetVisible(true);
        Pesquisar1->SetEnabled(true);
        ComboBox1->ClearItems();
        int posRowid = -1;
        for (int i = 0; i < cdsMain.FieldCount(); ++i) {
            ComboBox1->AddItem(cdsMain.Fields(i).FieldName());
            if (EhRowid(cdsMain.Fields(i).FieldName())) posRowid = i;
        }
        SelecionaItem(ComboBox1, DefaultField - 1);
        if (posRowid >= 0) {
            const std::string escolhido = ComboBox1->Text();
            const bool rowidEscolhido = ComboBox1->ItemIndex() == posRowid;
            ComboBox1->DeleteItem(posRowid);
            // The chosen item keeps its selection after the ROWID item goes.
            SelecionaItem(ComboBox1, rowidEscolhido ? -1 : ComboBox1->IndexOf(escolhido));
        }
        SelecionaItem(ComboBox2, DefaultOperator - 1);
        Tag = 1;
    } else {
        // 4. Only the grid; F3 does nothing.
        B_Localiza->SetVisible(false);
        Panel1->SetVisible(false);
        Pesquisar1->SetEnabled(false);
        Tag = 0;
    }

    // 5.
    sys::Variant resultado;
    try {
        if (ShowModal() == ui::mrOk && cdsMain.Active()) {
            if (ResultField < 1 || ResultField > cdsMain.FieldCount())
                throw sys::Exception("A coluna de resultado " + std::to_string(ResultField) +
                                     " não existe na consulta de pesquisa.");
            resultado = cdsMain.Fields(ResultField - 1).Value();
        }
    } catch (...) {
        cdsMain.Close();
        throw;
    }

    // 6.
    cdsMain.Close();
    return resultado;
}

std::string TF_PesquisaGlobalXE::Predicado(const std::string& operador, const std::string& valor) {
    (void)valor;  // the value travels as the parameter's value (ValorPredicado)
    return CondicaoPredicado(operador);
}

void TF_PesquisaGlobalXE::cdsMainAfterOpen(db::TDataSet& DataSet) {
    for (int i = 0; i < DataSet.FieldCount(); ++i)
        if (EhRowid(DataSet.Fields(i).FieldName())) DataSet.Fields(i).Visible = false;
    // The grid made its columns when the dataset opened, before this event. Numbers
    // line up on the right.
    for (int i = 0; i < DBGrid1->ColumnCount(); ++i) {
        ui::TColumn* c = DBGrid1->Columns(i);
        if (EhRowid(c->FieldName)) c->Visible = false;
        if (db::TField* f = c->Field(); f && f->IsNumeric())
            c->Alignment = ui::TAlignment::taRightJustify;
    }
    DBGrid1->Changed(ui::TProp::Data);
}

void TF_PesquisaGlobalXE::FormShow(ui::TObject*) {
    if (Tag == 1) {
        Word_Search->SetFocus();
        Word_Search->SelectAll();
    } else {
        DBGrid1->SetFocus();
    }
}

void TF_PesquisaGlobalXE::B_LocalizaClick(ui::TObject*) {
    {
        ui::TWaitCursor wait;
        const TCaixaPesquisa caixa = RadioMaiuscula->Checked()   ? TCaixaPesquisa::Maiusculas
                                     : RadioMinuscula->Checked() ? TCaixaPesquisa::Minusculas
                                                                 : TCaixaPesquisa::Identico;
        const std::string operador = ComboBox2->Text();
        const std::string valor = TextoCaixa(Word_Search->Text(), caixa);
        // The text is edited in place: an ORDER BY line after its marker stays.
        InsereFiltro(query.SQL, "WHERE " + ExpressaoColuna(ComboBox1->Text(), caixa) + " " +
                                    Predicado(operador, valor));
        query.ParamByName(kParametroPesquisa).SetAsString(ValorPredicado(operador, valor));
        cdsMain.Close();
        query.Close();
        cdsMain.Open();
    }
    if (cdsMain.IsEmpty()) return;
    cdsMain.First();
    cdsMain.Next();
    if (!cdsMain.Eof()) {
        cdsMain.First();
        throw sys::EAbort();
    }
    B_OK->Click();
}

void TF_PesquisaGlobalXE::DBGrid1TitleClick(ui::TColumn* Column) {
    ui::TWaitCursor wait;
    InsereOrdem(query.SQL, Column->FieldName);
    cdsMain.Close();
    query.Close();
    cdsMain.Open();
}

void TF_PesquisaGlobalXE::B_OKClick(ui::TObject*) {
    SetModalResult(ui::mrOk);
}
void TF_PesquisaGlobalXE::B_CancelaClick(ui::TObject*) {
    SetModalResult(ui::mrCancel);
}
void TF_PesquisaGlobalXE::B_SairClick(ui::TObject*) {
    Close();
}
void TF_PesquisaGlobalXE::B_SairClick2(ui::TObject*) {
    Close();
}
void TF_PesquisaGlobalXE::Pesquisar1Click(ui::TObject*) {
    B_Localiza->Click();
}
void TF_PesquisaGlobalXE::OK1Click(ui::TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobalXE::Cancela1Click(ui::TObject*) {
    B_Cancela->Click();
}
void TF_PesquisaGlobalXE::DBGrid1DblClick(ui::TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobalXE::DBGrid3D1DblClick(ui::TObject*) {
    B_OK->Click();
}

void TF_PesquisaGlobalXE::Localizar1Click(ui::TObject*) {
    B_Localiza->Click();
    if (DBGrid1->CanFocus()) DBGrid1->SetFocus();
}

void TF_PesquisaGlobalXE::Word_SearchChange(ui::TObject*) {
    B_Localiza->SetEnabled(!Word_Search->Text().empty());
}

void TF_PesquisaGlobalXE::Word_SearchKeyDown(ui::TObject*, ui::WORD& Key, ui::TShiftState) {
    if (Key == ui::VK_RETURN) B_Localiza->Click();
}

}  // namespace search
