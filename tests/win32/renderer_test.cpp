// The Win32 renderer with the component model: windows only once attached, state mirrored
// both ways, clicks and keys as the model's events (keys before Windows sees them), modal
// forms in their own loop, non-modal ones returning at once, message boxes in Portuguese,
// and the model's pixels scaled to the DPI of the run.
#include <algorithm>

#include "platform/base/exceptions.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "win32/win32_test_support.h"

#include <commctrl.h>

using namespace ui;
using namespace w32test;

namespace {

class TSmallForm : public TForm {
  public:
    explicit TSmallForm(TComponent* owner) : TForm(owner) {
        SetName("F_Small");
        SetCaption("Pequena");
        SetClientSize(320, 160);
        SetKeyPreview(true);
        btnNovo = new TSpeedButton(this);
        btnNovo->SetParent(this);
        btnNovo->SetBounds(4, 4, 65, 26);
        btnNovo->SetCaption("&Novo");
        btnNovo->SetGlyph(TGlyph{"new", ""});
        Label = new TLabel(this);
        Label->SetParent(this);
        Label->SetCaption("&Empresa:");
        Label->SetBounds(4, 43, 50, 13);
        Edit1 = new TEdit(this);
        Edit1->SetParent(this);
        Edit1->SetBounds(60, 40, 150, 21);
        Edit2 = new TEdit(this);
        Edit2->SetParent(this);
        Edit2->SetBounds(60, 70, 150, 21);
        Check = new TCheckBox(this);
        Check->SetParent(this);
        Check->SetCaption("Ativos");
        Check->SetBounds(220, 40, 90, 20);
        Panel = new TPanel(this);
        Panel->SetParent(this);
        Panel->SetBounds(4, 100, 150, 50);
        Panel->SetColor(clYellow);
        OK = new TButton(this);
        OK->SetParent(this);
        OK->SetCaption("&OK");
        OK->ModalResult = mrOk;
        OK->SetBounds(240, 128, 75, 25);
        OnKeyPress = [this](TObject*, wchar_t& key) {
            if (key == 13) {
                key = 0;
                SelectNext();
            }
        };
    }
    TSpeedButton* btnNovo;
    TLabel* Label;
    TEdit *Edit1, *Edit2;
    TCheckBox* Check;
    TPanel* Panel;
    TButton* OK;
};

// The captions of a window's push buttons, sorted, and the button with `caption`.
std::vector<std::wstring> Buttons(HWND form, HWND* find = nullptr, const std::wstring& caption = {}) {
    std::vector<std::wstring> found;
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(c, cls, 32);
        if (lstrcmpiW(cls, L"Button") != 0) continue;
        found.push_back(TextOf(c));
        if (find && found.back() == caption) *find = c;
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Win32Renderer, WindowsExistOnlyOnceAttachedAndFollowTheModel) {
    TSmallForm form(nullptr);
    {
        w32r::TWin32Renderer renderer;
        EXPECT_EQ(Application->UserInterface(), &renderer);
        EXPECT_EQ(renderer.WindowOf(&form), nullptr);
        renderer.Realize(form);
        HWND edit = renderer.WindowOf(form.Edit1);
        ASSERT_NE(edit, nullptr);
        form.Edit1->SetText("Ação");
        EXPECT_EQ(TextOf(edit), L"Ação");
        form.Edit1->SetEnabled(false);
        EXPECT_FALSE(IsWindowEnabled(edit));
        form.Check->SetChecked(true);
        EXPECT_EQ(SendMessageW(renderer.WindowOf(form.Check), BM_GETCHECK, 0, 0), BST_CHECKED);
        form.Edit2->SetVisible(false);
        EXPECT_FALSE(GetWindowLongW(renderer.WindowOf(form.Edit2), GWL_STYLE) & WS_VISIBLE);
        EXPECT_EQ(TextOf(renderer.WindowOf(&form)), L"Pequena");
        // Typing into the native box reaches the model.
        form.Edit1->SetEnabled(true);
        SetWindowTextW(edit, L"Novo texto");
        EXPECT_EQ(form.Edit1->Text(), "Novo texto");
        EXPECT_EQ(renderer.ControlOf(edit), form.Edit1);
        // A hint shows as the control's tooltip while the model shows hints.
        form.Edit1->SetHint("Razão social da empresa");
        form.Edit1->SetShowHint(true);
        HWND tips = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
        ASSERT_NE(tips, nullptr);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = GetParent(edit);
        tool.uId = reinterpret_cast<UINT_PTR>(edit);
        tool.uFlags = TTF_IDISHWND;
        wchar_t text[128] = {};
        tool.lpszText = text;
        SendMessageW(tips, TTM_GETTEXTW, 127, reinterpret_cast<LPARAM>(&tool));
        EXPECT_STREQ(text, L"Razão social da empresa");
        form.Edit1->SetShowHint(false);
        EXPECT_FALSE(SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)));
    }
    // Detached: the model runs headless again, its windows gone.
    EXPECT_EQ(form.Edit1->Peer(), nullptr);
    form.Edit1->SetText("headless");
    EXPECT_EQ(form.Edit1->Text(), "headless");
}

TEST(Win32Renderer, ModalLoopClicksTypingAndKeys) {
    w32r::TWin32Renderer renderer;
    TSmallForm form(nullptr);
    int clicks = 0, changes = 0;
    form.btnNovo->OnClick = [&](TObject*) { ++clicks; };
    form.Edit1->OnChange = [&](TObject*) { ++changes; };
    renderer.OnModalShown = [&](TCustomForm&) {
        Click(renderer.WindowOf(form.btnNovo));
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(form.ActiveControl(), form.Edit1);
        EXPECT_EQ(GetFocus(), renderer.WindowOf(form.Edit1));
        Type(L"xy");
        EXPECT_EQ(form.Edit1->Text(), "xy");
        int keyDowns = 0;
        form.OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
            if (key == VK_F5) ++keyDowns;
        };
        Key(VK_F5);
        EXPECT_EQ(keyDowns, 1) << "a key reaches the model once";
        form.OnKeyDown = nullptr;
        Key(VK_RETURN);  // the form's Enter rule moves on, native focus follows
        EXPECT_EQ(form.ActiveControl(), form.Edit2);
        EXPECT_EQ(GetFocus(), renderer.WindowOf(form.Edit2));
        EXPECT_EQ(form.Edit2->Text(), "") << "the Enter consumed by the form types nothing";
        // Tab is the model's too.
        Key(VK_TAB);
        EXPECT_EQ(form.ActiveControl(), form.Check);
        SendMessageW(renderer.WindowOf(form.Check), BM_CLICK, 0, 0);
        EXPECT_TRUE(form.Check->Checked());
        // Alt+letter presses the button of that accelerator.
        PostMessageW(GetFocus(), WM_SYSKEYDOWN, 'N', 1 | (1 << 29));
        Pump();
        EXPECT_EQ(clicks, 2);
        SendMessageW(renderer.WindowOf(form.OK), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(IsWindowVisible(renderer.WindowOf(&form)));
}

TEST(Win32Renderer, NonModalFormsReturnAtOnceAndCloseThroughTheModel) {
    // The host's own window, active when the module shows its form: it owns the form.
    HWND host = CreateWindowExW(0, L"STATIC", L"ERP", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    SetActiveWindow(host);
    w32r::TWin32Renderer renderer;
    TSmallForm form(nullptr);
    bool asked = false;
    form.OnCloseQuery = [&](TObject*, bool& can) {
        asked = true;
        can = true;
    };
    form.Show();
    HWND w = renderer.WindowOf(&form);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(GetWindow(w, GW_OWNER), host);
    // The close box asks the form.
    PostMessageW(w, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(IsWindowVisible(w));
    DestroyWindow(host);
}

TEST(Win32Renderer, MessageBoxesSpeakPortugueseWhateverTheLanguageOfWindows) {
    w32r::TWin32Renderer renderer;
    std::vector<std::wstring> seen;
    renderer.OnModalShown = [&](TCustomForm& f) {
        // The text beside its icon, the buttons below it, nothing cut.
        SavePicture(renderer.Grab(f), "message_box_" + std::to_string(RunDpi()) + "dpi.png");
        HWND no = nullptr;
        seen = Buttons(renderer.WindowOf(&f), &no, L"Não");
        ASSERT_NE(no, nullptr);
        SendMessageW(no, BM_CLICK, 0, 0);
    };
    EXPECT_EQ(MessageDlg("Deseja excluir registro?", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrNo);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Cancelar", L"Não", L"Sim"}));

    // Escape answers as cautiously as the box allows; Enter presses the default answer.
    renderer.OnModalShown = [&](TCustomForm&) { Key(VK_ESCAPE); };
    EXPECT_EQ(MessageDlg("Confirma?", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);
    renderer.OnModalShown = [&](TCustomForm&) { Key(VK_RETURN); };
    EXPECT_EQ(Application->MessageBox("Aplicar?", "Confirmação", MB_YESNO | MB_ICONQUESTION), IDYES);

    // An error in a person's action is shown in an error box with OK.
    TSmallForm form(nullptr);
    form.btnNovo->OnClick = [&](TObject*) { throw sys::Exception("Sequence X não existe!"); };
    std::wstring text;
    renderer.OnModalShown = [&](TCustomForm& f) {
        if (&f == &form) {
            Click(renderer.WindowOf(form.btnNovo));
            f.Close();
            return;
        }
        for (HWND c = GetWindow(renderer.WindowOf(&f), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (renderer.ControlOf(c) && renderer.ControlOf(c)->Name() == "Texto")
                text = w32r::Wide(renderer.ControlOf(c)->Caption());
        seen = Buttons(renderer.WindowOf(&f));
        Key(VK_RETURN);
    };
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(text, L"Sequence X não existe!");
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"OK"}));
}

TEST(Win32Renderer, PopupMenusWaitCursorAndSaveDialog) {
    w32r::TWin32Renderer renderer;
    TSmallForm form(nullptr);
    auto* menu = new TPopupMenu(&form);
    int novos = 0;
    TMenuItem* item = menu->AddItem(&form, "Novo1", "&Novo");
    item->OnClick = [&](TObject*) { ++novos; };
    form.Edit1->SetPopupMenu(menu);
    form.Show();
    // The context-menu key (or right click) on the box opens its menu; the chosen item runs.
    std::vector<std::string> offered;
    renderer.OnPopupMenu = [&](TPopupMenu& m) {
        for (int i = 0; i < m.Items()->Count(); ++i) offered.push_back(m.Items()->Items(i)->Caption());
        return m.Items()->Items(0);
    };
    HWND edit = renderer.WindowOf(form.Edit1);
    SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), -1);
    EXPECT_EQ(offered, (std::vector<std::string>{"&Novo"}));
    EXPECT_EQ(novos, 1);
    // While a long operation runs, every window shows the hourglass.
    {
        TWaitCursor wait;
        SendMessageW(edit, WM_SETCURSOR, reinterpret_cast<WPARAM>(edit), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    }
    SendMessageW(edit, WM_SETCURSOR, reinterpret_cast<WPARAM>(edit), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    // The save dialog's answer is the model's file name.
    renderer.OnSaveDialog = [](const TSaveDialogRequest& r) { return "C:\\dados\\" + r.FileName; };
    TSaveDialog dialog;
    dialog.FileName = "alcadas.csv";
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "C:\\dados\\alcadas.csv");
    form.Hide();
}

// The model's pixels are scaled to the DPI of the run: nothing is cut, captions stay beside
// their boxes, colours are the model's.
TEST(Win32Renderer, PixelsScaleWithTheDpiAndThePictureShowsTheModel) {
    w32r::TWin32Renderer renderer;
    const int dpi = RunDpi();
    EXPECT_EQ(renderer.Dpi(), dpi);
    TSmallForm form(nullptr);
    form.Show();
    const w32r::TPicture p = renderer.Grab(form);
    ASSERT_FALSE(p.Empty());
    EXPECT_EQ(p.Width, w32r::Scale(320, dpi));
    EXPECT_EQ(p.Height, w32r::Scale(160, dpi));
    const RECT edit = RectOf(renderer, form, form.Edit1);
    EXPECT_EQ(edit.left, w32r::Scale(60, dpi));
    EXPECT_EQ(edit.right - edit.left, w32r::Scale(150, dpi));
    // The label fits its text and stays left of its box, on the same line.
    const RECT label = RectOf(renderer, form, form.Label);
    EXPECT_LE(label.right, edit.left);
    EXPECT_GT(label.top, edit.top - 2);
    EXPECT_LT(label.bottom, edit.bottom + 2);
    EXPECT_PRED1(IsDark, Ink(p, label));
    // The label's text is not cut: no ink touches its right edge.
    EXPECT_EQ(Ink(p, RECT{label.right - 1, label.top, label.right, label.bottom}), ui::clNone);
    EXPECT_EQ(Background(p, RectOf(renderer, form, form.Panel)), ui::clYellow);
    // The speed button shows its glyph and caption; the check box its caption.
    EXPECT_NE(Ink(p, RectOf(renderer, form, form.btnNovo)), ui::clNone);
    EXPECT_PRED1(IsDark, Ink(p, RectOf(renderer, form, form.Check)));
    SavePicture(p, "win32_controls_" + std::to_string(dpi) + "dpi.png");
}

TEST(Win32Renderer, WindowsMatchTheModelAndFollowAMonitorOfAnotherDpi) {
    w32r::TWin32Renderer renderer;
    TSmallForm form(nullptr);
    form.Show();
    form.Edit1->SetText("Razão");
    form.Check->SetChecked(true);
    form.Edit2->SetEnabled(false);
    EXPECT_EQ(renderer.Mismatches(), std::vector<std::string>{});
    // A window changed behind the model's back is reported.
    HWND edit2 = renderer.WindowOf(form.Edit2);
    ShowWindow(edit2, SW_HIDE);
    SendMessageW(renderer.WindowOf(form.Check), BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(renderer.Mismatches(),
              (std::vector<std::string>{"TCheckBox is not checked, the model's is",
                                        "TEdit is hidden, the model shows it"}));
    ShowWindow(edit2, SW_SHOWNA);
    SendMessageW(renderer.WindowOf(form.Check), BM_SETCHECK, BST_CHECKED, 0);
    form.Edit1->SetText("Razão social");
    EXPECT_EQ(renderer.Mismatches(), std::vector<std::string>{});

    // The window moves to a monitor of another DPI: Windows sends the new DPI and a
    // suggested place; every window is scaled again, fonts included.
    const int other = renderer.Dpi() == 96 ? 144 : 96;
    HWND w = renderer.WindowOf(&form);
    RECT suggested;
    GetWindowRect(w, &suggested);
    SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(renderer.Dpi(), other);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, w32r::Scale(320, other));
    EXPECT_EQ(client.bottom, w32r::Scale(160, other));
    const RECT edit = RectOf(renderer, form, form.Edit1);
    EXPECT_EQ(edit.left, w32r::Scale(60, other));
    EXPECT_EQ(edit.right - edit.left, w32r::Scale(150, other));
    EXPECT_EQ(
        reinterpret_cast<HFONT>(SendMessageW(renderer.WindowOf(form.Edit1), WM_GETFONT, 0, 0)),
        w32r::FontOf(form.Edit1->Font(), other));
    EXPECT_EQ(renderer.Mismatches(), std::vector<std::string>{});
    // The picture is drawn at the new size, the label still beside its box.
    const w32r::TPicture p = renderer.Grab(form);
    EXPECT_EQ(p.Width, w32r::Scale(320, other));
    const RECT label = RectOf(renderer, form, form.Label);
    EXPECT_LE(label.right, edit.left);
    EXPECT_PRED1(IsDark, Ink(p, label));
    form.Hide();
}

}  // namespace
