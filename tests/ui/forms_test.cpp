// Forms, ownership, layout, the modal loop, message boxes and the default error display,
// driven by the scripted user.
#include "platform/ui/forms.h"

#include <gtest/gtest.h>

#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/stdctrls.h"
#include "ui_test_support.h"

using namespace ui;
using uitest::ReportToGTest;

namespace {

// Shared fixture form. Every control is created with the form as owner, which frees it, while
// SetParent separately decides where it is laid out. That is why the fields are plain pointers
// that hold only while the form lives. The layout, focus and script tests rely on the exact sizes,
// names and creation order below, so a change here moves numbers in several tests.
class TSampleForm : public TForm {
  public:
    explicit TSampleForm(TComponent* owner) : TForm(owner) {
        // Scripts find the form by this name: WhenModal("F_Sample", ...) has to match it.
        SetName("F_Sample");
        SetCaption("Amostra");
        SetClientSize(400, 300);
        Panel_ToolBar = new TPanel(this);
        Panel_ToolBar->SetParent(this);
        Panel_ToolBar->SetAlign(TAlign::alTop);
        Panel_ToolBar->SetHeight(37);
        Panel_ToolBar->SetBevelOuter(TBevelCut::bvNone);
        Bevel_Panel = new TBevel(this);
        Bevel_Panel->SetParent(Panel_ToolBar);
        // Aligned to the bottom of a panel 37 high, a bevel of 3 lands at 37 - 3 = 34, which the
        // layout test checks.
        Bevel_Panel->SetAlign(TAlign::alBottom);
        Bevel_Panel->SetHeight(3);
        ToolBar1 = new TToolBar(this);
        ToolBar1->SetParent(Panel_ToolBar);
        ToolBar1->SetButtonSize(70, 26);
        // AddButton parents its buttons to ToolBar1, so the toolbar has to exist by now. The order
        // of the three calls is the left-to-right order.
        btnNovo = AddButton("btnNovo", "&Novo");
        btnOculto = AddButton("btnOculto", "&Oculto");
        // Hidden from the start, so tests can check that it takes no room and that the scripted
        // user refuses to click it.
        btnOculto->SetVisible(false);
        btnSair = AddButton("btnSair", "&Sair");
        Edit1 = new TEdit(this);
        Edit1->SetName("Edit1");
        Edit1->SetParent(this);
        Edit1->SetBounds(10, 50, 100, 21);
        Edit2 = new TEdit(this);
        Edit2->SetName("Edit2");
        Edit2->SetParent(this);
        Edit2->SetBounds(10, 80, 100, 21);
        OK = new TButton(this);
        OK->SetName("OK");
        OK->SetParent(this);
        OK->SetCaption("&OK");
        // Clicking this button ends a modal run with mrOk without any OnClick handler. A handler
        // added by a test runs as well and does not replace this result.
        OK->ModalResult = mrOk;
        btnNovo->OnClick = [this](TObject*) { ++novoClicks; };
        // Close() on a modal form makes ShowModal return mrCancel, unless one of the close events
        // refuses.
        btnSair->OnClick = [this](TObject*) { Close(); };
    }

    // Adds a flat button to ToolBar1. The width of 65 differs on purpose from the toolbar's button
    // width of 70, so the layout test can tell which one counts. No height is set: the 26 seen in
    // that test comes from SetButtonSize.
    TSpeedButton* AddButton(const std::string& name, const std::string& caption) {
        auto* b = new TSpeedButton(this);
        b->SetName(name);
        b->SetParent(ToolBar1);
        b->SetWidth(65);
        b->SetCaption(caption);
        b->SetFlat(true);
        return b;
    }

    TPanel* Panel_ToolBar;
    TBevel* Bevel_Panel;
    TToolBar* ToolBar1;
    TSpeedButton *btnNovo, *btnOculto, *btnSair;
    TEdit *Edit1, *Edit2;
    TButton* OK;
    int novoClicks = 0;
};

// A component that records its own destruction. It keeps a reference to the log, so the log has to
// be declared before the owner and outlive it.
struct Owned : TComponent {
    Owned(TComponent* owner, std::vector<std::string>& log, std::string name)
        : TComponent(owner), log_(log) {
        SetName(name);
    }
    // Name() can still be read here because the TComponent part is destroyed after this body.
    ~Owned() override { log_.push_back(Name()); }
    std::vector<std::string>& log_;
};

}  // namespace

// Deleting c by hand logs "c" and takes it off the owner's list, leaving two. Deleting the owner
// then destroys the rest, last created first: "b", then "a". If c had stayed on the list, it would
// be destroyed twice.
TEST(Components, OwnerDestroysInReverseOrderAndReferencesClear) {
    std::vector<std::string> log;
    auto* owner = new TComponent(nullptr);
    auto* a = new Owned(owner, log, "a");
    new Owned(owner, log, "b");
    auto* c = new Owned(owner, log, "c");
    // Looked up as "B" but named "b": the search ignores case.
    EXPECT_EQ(owner->FindComponent("B")->Name(), "b");
    // A TRef turns null when its target is destroyed, here indirectly through the owner. The raw
    // pointer a would be left dangling.
    TRef<TComponent> refA = a;
    delete c;  // leaves its owner's list
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(refA.get(), nullptr);
}

// Deletes link targets while the controls pointing at them live on. The links have to read as null
// by themselves, as nothing here resets them. form.Edit2 is a raw pointer and must not be used
// after its delete.
TEST(Components, LinksToDestroyedComponentsReadAsNull) {
    TSampleForm form(nullptr);
    auto* menu = new TPopupMenu(&form);
    form.Edit1->SetPopupMenu(menu);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetFocusControl(form.Edit2);
    delete menu;
    delete form.Edit2;
    EXPECT_EQ(form.Edit1->PopupMenu(), nullptr);
    EXPECT_EQ(label->FocusControl(), nullptr);
    // Counts direct children only: four from the constructor, plus the label, minus Edit2. The
    // toolbar and its buttons sit deeper, and the popup menu is not a control.
    EXPECT_EQ(form.ControlCount(), 4);  // panel, Edit1, OK, label
}

// The form is never shown, so alignment has to be worked out as properties are set. The TRect
// values are left, top, right and bottom edges, not sizes.
TEST(Layout, AlignedChildrenAndToolbarButtons) {
    TSampleForm form(nullptr);
    EXPECT_EQ(form.Panel_ToolBar->BoundsRect(), (TRect{0, 0, 400, 37}));
    EXPECT_EQ(form.Bevel_Panel->BoundsRect(), (TRect{0, 34, 400, 37}));
    EXPECT_EQ(form.ToolBar1->BoundsRect(), (TRect{0, 0, 400, 29}));
    // Hidden buttons take no room; speed buttons keep their own width.
    EXPECT_EQ(form.btnNovo->Left(), 0);
    // Novo takes 0 to 65 and the hidden button nothing, so Sair starts at 65. Once Oculto is
    // visible it takes 65 to 130 and pushes Sair to 130.
    EXPECT_EQ(form.btnSair->Left(), 65);
    EXPECT_EQ(form.btnSair->Height(), 26);
    form.btnOculto->SetVisible(true);
    EXPECT_EQ(form.btnOculto->Left(), 65);
    EXPECT_EQ(form.btnSair->Left(), 130);
    form.SetClientSize(600, 300);
    EXPECT_EQ(form.Panel_ToolBar->Width(), 600);
}

// ShowModal does not return until the form closes, so the script has to be registered first and
// runs from inside that call. The log then shows that the query comes before the close event and
// hiding comes last.
TEST(ModalForms, ScriptEndsTheLoopAndEventsRunInOrder) {
    TScriptedUser user(ReportToGTest());
    TSampleForm form(nullptr);
    std::vector<std::string> events;
    form.OnShow = [&](TObject*) { events.push_back("show"); };
    form.OnActivate = [&](TObject*) { events.push_back("activate"); };
    form.OnCloseQuery = [&](TObject*, bool&) { events.push_back("closequery"); };
    form.OnClose = [&](TObject*, TCloseAction&) { events.push_back("close"); };
    form.OnHide = [&](TObject*) { events.push_back("hide"); };
    user.WhenModal("F_Sample", [&](TCustomForm& f) {
        EXPECT_TRUE(f.Visible());
        EXPECT_EQ(f.ActiveControl(), form.Edit1) << "first control in tab order has the focus";
        user.Type(form.Edit1, "abc");
        // Sets the modal result to mrOk, which starts the closing sequence. Without it the script
        // would end with the form still open.
        user.Click(form.OK);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.Edit1->Text(), "abc");
    EXPECT_EQ(events,
              (std::vector<std::string>{"show", "activate", "closequery", "close", "hide"}));
}

// Three attempts to close. The first is refused by the query, as refusals is 0. The second passes
// the query (refusals is now 1) but Edit1 is empty, so the close event answers caNone. The third
// has text "x" and goes through. After each refusal the modal result has to be back at mrNone, or
// the loop would end anyway.
TEST(ModalForms, CloseQueryAndCloseActionCanKeepTheFormOpen) {
    TScriptedUser user(ReportToGTest());
    TSampleForm form(nullptr);
    int refusals = 0;
    form.OnCloseQuery = [&](TObject*, bool& canClose) {
        if (refusals++ == 0) canClose = false;
    };
    form.OnClose = [&](TObject*, TCloseAction& action) {
        if (form.Edit1->Text().empty()) action = TCloseAction::caNone;
    };
    user.WhenModal("F_Sample", [&](TCustomForm& f) {
        user.Click(form.btnSair);  // refused by close query
        EXPECT_EQ(f.ModalResult(), mrNone);
        user.CloseWindow(&form);  // refused by the close event
        EXPECT_EQ(f.ModalResult(), mrNone);
        user.Type(form.Edit1, "x");
        user.Click(form.btnSair);
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

// The click on btnNovo runs the inner form's whole modal loop before it returns, so the outer
// script resumes at the OK click only after the inner form has closed. OnActivate counts 1 for the
// first showing and 1 for the return from the inner form.
TEST(ModalForms, NestedModalReactivatesTheOuterForm) {
    TScriptedUser user(ReportToGTest());
    TSampleForm outer(nullptr);
    // Both forms are named F_Sample by the constructor. Scripts are matched by name, so one has to
    // be renamed.
    outer.SetName("F_Outer");
    TSampleForm inner(nullptr);
    int activations = 0;
    outer.OnActivate = [&](TObject*) { ++activations; };
    outer.btnNovo->OnClick = [&](TObject*) { inner.ShowModal(); };
    user.WhenModal("F_Outer", [&](TCustomForm&) {
        user.Click(outer.btnNovo);
        user.Click(outer.OK);
    });
    user.WhenModal("F_Sample", [&](TCustomForm&) { user.Click(inner.OK); });
    outer.ShowModal();
    EXPECT_EQ(activations, 2);
}

// A form already on screen cannot enter a modal loop: ShowModal throws instead of changing the way
// it is shown.
TEST(ModalForms, ShowingAVisibleFormModallyIsRefused) {
    TScriptedUser user(ReportToGTest());
    TSampleForm form(nullptr);
    form.Show();
    EXPECT_THROW(form.ShowModal(), EInvalidOperation);
    form.Hide();
}

// Expectations are met in the order they are queued. One given without a type accepts the box
// whatever its type, as the second does here.
TEST(MessageBoxes, AnsweredByTheScript) {
    TScriptedUser user(ReportToGTest());
    user.ExpectMessage(TMsgDlgType::mtConfirmation, "Deseja excluir registro?", mrYes)
        .ExpectMessage("Dados alterados. Deseja gravar o registro?", mrCancel)
        .ExpectMessage(TMsgDlgType::mtWarning, "Aviso!", mrOk);
    EXPECT_EQ(MessageDlg("Deseja excluir registro?", TMsgDlgType::mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(MessageDlg("Dados alterados. Deseja gravar o registro?", TMsgDlgType::mtConfirmation,
                         mbYesNoCancel),
              mrCancel);
    // The Windows-style call goes through the same script: MB_ICONWARNING matches mtWarning, and
    // the scripted mrOk comes back as IDOK.
    EXPECT_EQ(Application->MessageBox("Aviso!", "", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_TRUE(user.Verify());
}

// Collects failures in a vector so that they can be checked instead of failing this test. Three
// arise while boxes are shown; the other two are reported by the user's destructor, which is why
// the user lives in an inner block that ends before the checks.
TEST(MessageBoxes, SurprisesAreFailures) {
    std::vector<std::string> failures;
    {
        TScriptedUser user([&](const std::string& m) { failures.push_back(m); });
        // Not expected at all: answered as cautiously as the box allows.
        EXPECT_EQ(MessageDlg("Excluir?", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);
        // Other text than expected.
        user.ExpectMessage("Um texto", mrOk);
        // A mismatch uses up its expectation: "Um texto" is not reported again as unmet at the
        // end.
        EXPECT_EQ(MessageDlg("Outro texto", TMsgDlgType::mtInformation, mbOK), mrOk);
        // An answer the box does not offer.
        user.ExpectMessage("Sim ou não?", mrOk);
        // mrOk is not among Yes, No and Cancel, so the box is answered with mrCancel. The Yes/No
        // box above had no Cancel and got mrNo.
        EXPECT_EQ(MessageDlg("Sim ou não?", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrCancel);
        // Left unmet: reported when the user goes.
        user.ExpectMessage("Nunca mostrada");
        // A null script is fine here because no form of this name is ever shown.
        user.WhenModal("F_Nunca", nullptr);
    }
    // ASSERT rather than EXPECT: with fewer entries the indexing below would run past the end.
    ASSERT_EQ(failures.size(), 5u);
    EXPECT_NE(failures[0].find("unexpected confirmation box: \"Excluir?\""), std::string::npos);
    EXPECT_NE(failures[1].find("\"Outro texto\" shown where \"Um texto\""), std::string::npos);
    EXPECT_NE(failures[2].find("no button"), std::string::npos);
    EXPECT_NE(failures[3].find("Nunca mostrada"), std::string::npos);
    EXPECT_NE(failures[4].find("F_Nunca"), std::string::npos);
}

// Needs a state without any user interface, so scripted users from earlier tests in the same
// process must have detached themselves. The failed ShowModal must also leave the form hidden, not
// half shown.
TEST(MessageBoxes, WithoutAUserInterfaceShowingFails) {
    ASSERT_EQ(Application->UserInterface(), nullptr);
    EXPECT_THROW(MessageDlg("x", TMsgDlgType::mtInformation, mbOK), sys::Exception);
    TSampleForm form(nullptr);
    EXPECT_THROW(form.ShowModal(), sys::Exception);
    EXPECT_FALSE(form.Visible());
}

// Exceptions thrown by a click handler do not escape from user.Click. An ordinary one is shown as
// an error box, which ExpectError answers; EAbort ends the handler without a box. The final list
// of messages proves that, as it holds the first text alone.
TEST(ErrorDisplay, ErrorsFromEventsAreShownAndAbortIsSilent) {
    TScriptedUser user(ReportToGTest());
    TSampleForm form(nullptr);
    int after = 0;
    form.btnNovo->OnClick = [&](TObject*) { throw sys::Exception("Sequence X não existe!"); };
    form.btnSair->OnClick = [&](TObject*) { throw sys::EAbort(); };
    form.OK->OnClick = [&](TObject*) { ++after; };
    user.ExpectError("Sequence X não existe!");
    user.WhenModal("F_Sample", [&](TCustomForm&) {
        user.Click(form.btnNovo);
        user.Click(form.btnSair);  // nothing shown
        user.Click(form.OK);       // the window still works
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(user.Messages(), (std::vector<std::string>{"Sequence X não existe!"}));
}

// The first OK click sets mrOk, but the throwing close event cancels the closing and resets the
// result to mrNone. With fail cleared, the same click succeeds, so the error leaves nothing behind
// that blocks a retry.
TEST(ErrorDisplay, AnErrorInTheCloseEventKeepsTheModalFormOpen) {
    TScriptedUser user(ReportToGTest());
    TSampleForm form(nullptr);
    bool fail = true;
    form.OnClose = [&](TObject*, TCloseAction&) {
        if (fail) throw sys::Exception("falhou");
    };
    user.ExpectError("falhou");
    user.WhenModal("F_Sample", [&](TCustomForm& f) {
        user.Click(form.OK);
        EXPECT_EQ(f.ModalResult(), mrNone);
        fail = false;
        user.Click(form.OK);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

// Each refused action adds one failure and has no effect, hence novoClicks stays 0. The fourth
// failure comes from the script returning without closing the form, which is then closed with
// mrCancel so that the test cannot hang.
TEST(ScriptedUser, RefusesWhatAPersonCouldNotDo) {
    std::vector<std::string> failures;
    TScriptedUser user([&](const std::string& m) { failures.push_back(m); });
    TSampleForm form(nullptr);
    form.btnNovo->SetEnabled(false);
    user.WhenModal("F_Sample", [&](TCustomForm&) {
        user.Click(form.btnNovo);    // disabled
        user.Click(form.btnOculto);  // hidden
        form.Edit1->SetReadOnly(true);
        user.Type(form.Edit1, "x");  // read-only
    });                              // and the script leaves the form open
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.novoClicks, 0);
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_NE(failures[0].find("disabled"), std::string::npos);
    EXPECT_NE(failures[1].find("not shown"), std::string::npos);
    EXPECT_NE(failures[2].find("read-only"), std::string::npos);
    EXPECT_NE(failures[3].find("still open"), std::string::npos);
}

// With nobody to close the form, waiting would never end. The user reports it and closes the form
// with mrCancel.
TEST(ScriptedUser, AModalFormWithoutScriptIsAFailureAndCloses) {
    std::vector<std::string> failures;
    TScriptedUser user([&](const std::string& m) { failures.push_back(m); });
    TSampleForm form(nullptr);
    EXPECT_EQ(form.ShowModal(), mrCancel);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("without a script"), std::string::npos);
}

// OnShow runs before the script gets its turn. The click there already sets mrOk, so there is no
// open form left to drive, and ShowModal returns that result.
TEST(ScriptedUser, AFormThatClosesWhileShownSkipsItsScript) {
    TScriptedUser user(ReportToGTest());
    TSampleForm form(nullptr);
    form.OnShow = [&](TObject*) { form.OK->Click(); };
    bool ran = false;
    user.WhenModal("F_Sample", [&](TCustomForm&) { ran = true; });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(ran);
}

// A renderer as tests see one: it runs modal loops of its own, tells when a form is up,
// and reports windows that differ from the model (here: whatever the test says).
class TFakeRenderer : public TUserInterface {
  public:
    // Called by RunModal once the form is up. The test leaves it unset itself: scripts get into
    // the loop through the presenter built around this renderer.
    std::function<void(TCustomForm&)> OnModalShown;
    std::vector<std::string> Differences;
    std::vector<std::string> Log;
    // Stands in for a real loop: it calls the hook once and returns. The form has to be finished
    // by then, or "loop left open" is logged and the checks on Log fail.
    void RunModal(TCustomForm& form) override {
        Log.push_back("loop " + form.Name());
        if (OnModalShown) OnModalShown(form);
        if (!form.ModalFinished()) Log.push_back("loop left open");
    }
    // Leaves a trace if a box gets past the script. The test expects no "native box" entry.
    int MessageBox(const TMessageBoxRequest&) override {
        Log.push_back("native box");
        return mrCancel;
    }
    void PopupMenu(TPopupMenu&, int, int) override {}
    void FormShown(TCustomForm& form) override { Log.push_back("shown " + form.Name()); }
    // Returns a copy of Differences, so the test decides what each comparison of windows and model
    // finds.
    std::vector<std::string> Mismatches() { return Differences; }
};

// The renderer and presenter are declared before the user that refers to them, so they are
// destroyed after it.
TEST(ScriptedUser, PresentedByARendererScriptsRunInItsLoopAndItsWindowsAreCompared) {
    TFakeRenderer renderer;
    TPresentedBy<TFakeRenderer> presenter(renderer);
    std::vector<std::string> failures;
    TScriptedUser user([&](const std::string& m) { failures.push_back(m); });
    user.PresentThrough(&presenter);
    TSampleForm form(nullptr);
    user.ExpectMessage("Deseja excluir registro?", mrYes);
    user.WhenModal("F_Sample", [&](TCustomForm&) {
        EXPECT_EQ(renderer.Log, (std::vector<std::string>{"loop F_Sample"}));
        // Message boxes stay scripted, not shown by the renderer.
        EXPECT_EQ(MessageDlg("Deseja excluir registro?", TMsgDlgType::mtConfirmation, mbYes | mbNo),
                  mrYes);
        // The windows are compared after each scripted action. The difference is in place for the
        // btnNovo click alone and cleared before OK, which gives exactly one failure naming the
        // control acted on.
        renderer.Differences = {"TEdit Edit1 shows \"a\", the model's text is \"b\""};
        user.Click(form.btnNovo);
        renderer.Differences.clear();
        user.Click(form.OK);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(renderer.Log, (std::vector<std::string>{"loop F_Sample"}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(
                  "after an action on TSpeedButton btnNovo the windows differ from the model: "
                  "TEdit Edit1 shows"),
              std::string::npos)
        << failures[0];
    // A script that leaves its form open is reported, and the renderer's loop still ends.
    user.WhenModal("F_Sample", [&](TCustomForm&) {});
    EXPECT_EQ(form.ShowModal(), mrCancel);
    // The last entry is not "loop left open": the form left open by the script was closed before
    // the hook returned.
    EXPECT_EQ(renderer.Log.back(), "loop F_Sample");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[1].find("still open"), std::string::npos);
    // Forms shown without modality reach the renderer.
    form.Show();
    EXPECT_EQ(renderer.Log.back(), "shown F_Sample");
    form.Hide();
}

// Setting true, true, false makes two real changes, so two clicks. The radio buttons exclude each
// other because they share a parent; checking r2 unchecks r1.
TEST(Controls, CheckBoxAndRadioEvents) {
    TSampleForm form(nullptr);
    auto* box = new TCheckBox(&form);
    box->SetParent(&form);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    box->SetChecked(true);
    box->SetChecked(false);
    EXPECT_EQ(clicks, 2) << "a change by code runs the click event, no change runs nothing";
    auto* r1 = new TRadioButton(&form);
    auto* r2 = new TRadioButton(&form);
    r1->SetParent(&form);
    r2->SetParent(&form);
    r1->SetChecked(true);
    r2->SetChecked(true);
    EXPECT_FALSE(r1->Checked());
    EXPECT_TRUE(r2->Checked());
}

// Changes made by code and by the user differ here: SetItemIndex leaves OnChange silent, while the
// user's Select runs it once.
TEST(Controls, ComboBoxListAndPageControl) {
    TScriptedUser user(ReportToGTest());
    TSampleForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->Style = TComboBoxStyle::csDropDownList;
    combo->SetItems({"Iniciado", "Finalizado", "Contendo"});
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), "Contendo");
    EXPECT_EQ(changes, 0);
    // Three items give indexes 0 to 2, so 3 is out of range and throws.
    EXPECT_THROW(combo->SetItemIndex(3), EInvalidOperation);
    // A csDropDownList combo can hold only texts from its list. An unknown text clears the
    // selection, giving index -1 and empty text.
    combo->SetText("nada");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");

    auto* pages = new TPageControl(&form);
    pages->SetParent(&form);
    auto* t1 = new TTabSheet(&form);
    t1->SetCaption(" Estoque ");
    t1->SetPageControl(pages);
    auto* t2 = new TTabSheet(&form);
    t2->SetCaption(" Aplicação &Direta");
    t2->SetPageControl(pages);
    // The first sheet added becomes the active page, and later ones stay hidden until chosen.
    EXPECT_EQ(pages->ActivePage(), t1);
    EXPECT_FALSE(t2->Visible());
    int pageChanges = 0;
    pages->OnChange = [&](TObject*) { ++pageChanges; };
    user.WhenModal("F_Sample", [&](TCustomForm&) {
        user.Select(combo, "Finalizado");
        // The letter comes from the "&D" in the caption " Aplicação &Direta". Alt+D moves from
        // page 0 to page 1 and runs OnChange once.
        user.PressKey('D', ssAlt);  // the tab's accelerator
        user.Click(form.OK);
    });
    form.ShowModal();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    EXPECT_EQ(pageChanges, 1);
}

// The form is on the heap because caFree makes it delete itself. The deletion has to wait until
// the click is over, since btnSair, whose handler is running, belongs to the form. Afterwards only
// ref may be used; form dangles.
TEST(ModalForms, ClosingWithFreeDestroysTheFormAfterTheAction) {
    TScriptedUser user(ReportToGTest());
    auto* form = new TSampleForm(nullptr);
    form->OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
    TRef<TCustomForm> ref = form;
    form->Show();
    user.Click(form->btnSair);
    EXPECT_EQ(ref.get(), nullptr);
}

// Code that walks components and compares class names needs the exact string, so each class has to
// report its own name and not that of a base. The created components are owned by the form and
// freed with it.
TEST(Components, ClassNamesAreExactForWalksByClass) {
    TForm form(nullptr);
    struct Case {
        TComponent* c;
        const char* name;
    } cases[] = {
        {new TSpeedButton(&form), "TSpeedButton"},
        {new TMenuItem(&form), "TMenuItem"},
        {new TDBGrid(&form), "TDBGrid"},
        {new TButton(&form), "TButton"},
        {new TcxButton(&form), "TcxButton"},
        {new TcxGrid(&form), "TcxGrid"},
        {new TcxGridDBTableView(&form), "TcxGridDBTableView"},
        {new TcxGridDBBandedTableView(&form), "TcxGridDBBandedTableView"},
        {new TcxGridDBBandedColumn(&form), "TcxGridDBBandedColumn"},
        {new TToolButton(&form), "TToolButton"},
        {new TDBLookupComboBox(&form), "TDBLookupComboBox"},
        {new TDBText(&form), "TDBText"},
        {&form, "TForm"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.c->ClassName(), c.name);
}
