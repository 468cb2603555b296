/*
 * Keeps native windows in step with a model of forms and controls. Realize gives a control a peer
 * holding its window, and two maps find the peer again by window or by control. Changes in the
 * model go down through TPeer::Changed to Sync; input comes up through the key hook and the window
 * procedures, mostly into Act, which runs the action and then lets a finished modal form end its
 * loop. RunModal pumps messages while its form stands in `loops`. The callbacks reach the renderer
 * through Current, which the constructor sets before the hook and the destructor clears after
 * removing it.
 */
#include "platform/win32/renderer.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "platform/win32/renderer_impl.h"

namespace w32r {

namespace {

// The renderer attached now: the thread's key hook and the window procedures find it here.
TWin32Renderer::Impl* Current = nullptr;

// Posted to a form window: give the native focus to the model's focused control.
constexpr UINT kSyncFocus = WM_APP + 1;
// Posted to a modal form window once its loop runs: tests act there.
constexpr UINT kModalShown = WM_APP + 2;

// Null gives false; HandleKey relies on this when a form has no active control.
bool IsGrid(const ui::TControl* c) {
    return dynamic_cast<const ui::TcxGrid*>(c) != nullptr ||
           dynamic_cast<const ui::TDBGrid*>(c) != nullptr;
}

// The model's key code of a Windows virtual key: the keys the model knows, 0 for others.
ui::WORD ModelKey(WPARAM vk) {
    // VK_SPACE to VK_DOWN also takes in Page Up, Page Down, End, Home and the arrows. For a 0
    // HandleKey leaves the key to Windows.
    if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE ||
        (vk >= VK_SPACE && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE ||
        (vk >= VK_F1 && vk <= VK_F12) || (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return static_cast<ui::WORD>(vk);
    return 0;
}

ui::TShiftState ShiftState(bool alt) {
    ui::TShiftState shift = 0;
    // A negative GetKeyState means the key is down, as of the message being handled rather than of
    // this instant.
    if (GetKeyState(VK_SHIFT) < 0) shift |= ui::ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ui::ssCtrl;
    if (alt || GetKeyState(VK_MENU) < 0) shift |= ui::ssAlt;
    return shift;
}

// Nothing may leave a window procedure or hook as a C++ exception: it would unwind
// through Windows (and the host's loop). The model's errors are shown as in any action.
template <typename F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        // HandleException may throw in its turn, so it has a guard of its own, which drops the
        // second error.
        try {
            ui::Application->HandleException(nullptr);
        } catch (...) {
        }
    }
}

LRESULT CALLBACK KeyHook(int code, WPARAM wp, LPARAM lp) {
    // A message that is only peeked at stays queued and comes by again; waiting for PM_REMOVE
    // makes one key press count once.
    if (code == HC_ACTION && wp == PM_REMOVE && Current != nullptr) {
        MSG* m = reinterpret_cast<MSG*>(lp);
        if (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN || m->message == WM_CHAR)
            Guarded([m] {
                // A consumed key becomes WM_NULL, so the message loop, the host's too, finds
                // nothing to translate or dispatch, and no WM_CHAR follows from it.
                if (Current->HandleKey(*m)) m->message = WM_NULL;
            });
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// Every control window passes here first: focus and context menus reach the model, and
// the wait cursor shows over every window. -1: not handled.
LRESULT ControlMessage(HWND w, UINT msg, LPARAM lp) {
    TWin32Renderer::Impl* r = Current;
    if (r == nullptr) return -1;
    switch (msg) {
        case WM_SETFOCUS: {
            ui::TControl* c = r->self->ControlOf(w);
            auto* wc = dynamic_cast<ui::TWinControl*>(c);
            ui::TCustomForm* form = c ? ui::GetParentForm(c) : nullptr;
            // Nothing is done when the model already has this control active. That ends the circle
            // in which the model's focus change sets the native focus, which sends WM_SETFOCUS
            // again.
            if (wc && form && wc != form && form->ActiveControl() != wc && wc->CanFocus()) {
                r->Act([form, wc] { form->FocusControl(wc); });
                // The model may have refused (an exit event failed): follow it.
                if (TPeer* fp = r->PeerOf(form)) PostMessageW(fp->Window(), kSyncFocus, 0, 0);
            }
            // Still reported as not handled: the native control needs the message itself, for its
            // caret among other things.
            return -1;
        }
        case WM_CONTEXTMENU:
            // The nearest control with a menu wins, starting at the one clicked and going up
            // through its parents.
            for (ui::TControl* x = r->self->ControlOf(w); x; x = x->Parent()) {
                if (ui::TPopupMenu* menu = x->PopupMenu()) {
                    // Screen positions are signed, as monitors may lie left of or above the main
                    // one: a low word of 0xFFF6 means -10, not 65526. An `lp` of -1 means the menu
                    // was called from the keyboard, so it opens near the window's corner.
                    POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
                    if (lp == -1) {
                        RECT wr;
                        GetWindowRect(w, &wr);
                        pt = {wr.left + 8, wr.top + 8};
                    }
                    r->Act([menu, pt] { menu->Popup(pt.x, pt.y); });
                    return 0;
                }
            }
            return -1;
        case WM_SETCURSOR:
            if (r->waitCursor) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                // TRUE stops Windows from going on to set the window's own cursor over the wait
                // cursor.
                return TRUE;
            }
            return -1;
        default:
            return -1;
    }
}

// When ControlMessage throws, `handled` keeps its -1 and the message takes its normal way through
// DefSubclassProc.
LRESULT CALLBACK ControlSubclass(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    LRESULT handled = -1;
    Guarded([&] { handled = ControlMessage(w, msg, lp); });
    return handled != -1 ? handled : DefSubclassProc(w, msg, wp, lp);
}

LRESULT CALLBACK PeerWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    bool done = false;
    LRESULT result = 0;
    Guarded([&] {
        // While CreateWindowExW runs, the window is not yet in the map, so its first messages go
        // to DefWindowProcW. The same happens while a peer is being destroyed, and when its
        // handler throws.
        TPeer* peer = Current ? Current->PeerOf(w) : nullptr;
        if (peer != nullptr && peer->Window() == w) done = peer->Message(msg, wp, lp, result);
    });
    return done ? result : DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

const wchar_t* const kDrawnClass = L"AlcadasW32Control";
const wchar_t* const kFormClass = L"AlcadasW32Form";

void RegisterClasses() {
    static bool done = false;
    // Window classes belong to the process, so a second renderer finds them already registered.
    if (done) return;
    done = true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PeerWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kDrawnClass;
    // Without CS_DBLCLKS the windows would get no double-click messages. The form class below
    // reuses this structure, so it differs in name and icon alone.
    wc.style = CS_DBLCLKS;
    RegisterClassExW(&wc);
    wc.lpszClassName = kFormClass;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    RegisterClassExW(&wc);
}

// DT_CALCRECT measures without drawing, here with the font for 96 DPI. Empty text is measured as
// one space to get the height of a line, and its width is then given as 0. The 10000 is the width
// at which text would wrap if `format` asks for that.
SIZE MeasureText(const ui::TFont& font, const std::wstring& text, UINT format) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(font, 96));
    RECT r{0, 0, 10000, 0};
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r, format | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{text.empty() ? 0 : r.right - r.left, r.bottom - r.top};
}

// --------------------------------------------------------------------------- peers

TPeer::TPeer(TWin32Renderer::Impl& r, ui::TControl& c) : r_(r), c_(c) {}

TPeer::~TPeer() {
    if (hwnd_ != nullptr) {
        // The window leaves the map and loses its subclass before it is destroyed, so that the
        // messages DestroyWindow sends no longer reach this half-gone peer.
        r_.peers.erase(hwnd_);
        RemoveWindowSubclass(hwnd_, ControlSubclass, 0);
        DestroyWindow(hwnd_);
    }
    r_.byControl.erase(&c_);
    if (brush_) DeleteObject(brush_);
}

// With a parent the window becomes a child that does not paint over its siblings; without one,
// `style` alone decides. It starts at 0,0 and gets its place when SyncAll syncs the bounds.
void TPeer::Create(const wchar_t* cls, DWORD style, DWORD exStyle, HWND parent) {
    hwnd_ = CreateWindowExW(exStyle, cls, L"", style | (parent ? WS_CHILD | WS_CLIPSIBLINGS : 0),
                            0, 0, S(c_.Width()), S(c_.Height()), parent, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr) throw sys::Exception("Não foi possível criar a janela do controle " +
                                               c_.Name() + ".");
    Adopt(hwnd_);
}

// Enters the window in both maps and puts ControlSubclass in front of its procedure. The
// destructor undoes each of these steps, using the same subclass id 0.
void TPeer::Adopt(HWND window) {
    hwnd_ = window;
    if (hwnd_ == nullptr) throw sys::Exception("Não foi possível criar a janela do controle " +
                                               c_.Name() + ".");
    r_.peers[hwnd_] = this;
    r_.byControl[&c_] = this;
    SetWindowSubclass(hwnd_, ControlSubclass, 0, 0);
}

// Setting a native control may make it notify, and the model may then report a change again. While
// `syncing_` is set such reports are dropped, whichever property they name. The flag is also
// cleared on an exception, or the peer would ignore every later change.
void TPeer::Changed(ui::TProp p) {
    if (hwnd_ == nullptr || syncing_) return;
    syncing_ = true;
    try {
        Sync(p);
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

// Order matters: Items come before ItemIndex, which needs the list filled, and Visible comes last,
// so that the window appears with everything else set. Children are not here; Realize sees to them
// afterwards.
void TPeer::SyncAll() {
    for (ui::TProp p :
         {ui::TProp::Bounds, ui::TProp::Font, ui::TProp::Color, ui::TProp::Caption, ui::TProp::Text,
          ui::TProp::Hint, ui::TProp::Enabled, ui::TProp::Items, ui::TProp::ItemIndex,
          ui::TProp::Checked, ui::TProp::ReadOnly, ui::TProp::ActivePage, ui::TProp::Data,
          ui::TProp::Style, ui::TProp::Visible})
        Changed(p);
}

std::string TPeer::Who() const {
    return c_.ClassName() + (c_.Name().empty() ? std::string() : " " + c_.Name());
}

// Adds a line to `out` for each difference between the native window and the model; a peer in step
// adds nothing.
void TPeer::Compare(std::vector<std::string>& out) const {
    // Forms: their showing and placing are the renderer's and the window system's.
    if (dynamic_cast<const ui::TCustomForm*>(&c_) != nullptr) return;
    // The window's own style bit is compared, so a control on a hidden parent is judged by its own
    // setting.
    const bool shown = (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != c_.Visible())
        out.push_back(Who() +
                      (shown ? " is shown, the model hides it" : " is hidden, the model shows it"));
    if ((IsWindowEnabled(hwnd_) != FALSE) != c_.Enabled())
        out.push_back(Who() + (c_.Enabled() ? " is disabled, the model enables it"
                                            : " is enabled, the model disables it"));
    RECT r;
    GetWindowRect(hwnd_, &r);
    // The model's Left and Top count from the parent, so the screen rectangle is brought into the
    // parent's coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
    const RECT want{S(c_.Left()), S(c_.Top()), S(c_.Left()) + S(c_.Width()),
                    S(c_.Top()) + S(c_.Height())};
    // (A combo box's window also holds its drop-down list below it.)
    const bool combo =
        dynamic_cast<const ui::TComboBox*>(&c_) || dynamic_cast<const ui::TDBLookupComboBox*>(&c_);
    // One pixel of difference is let pass, as scaled sizes are rounded: 101 against 100 is the
    // same, 102 is reported.
    const auto same = [](LONG a, LONG b) { return a - b <= 1 && b - a <= 1; };
    if (!same(r.left, want.left) || !same(r.top, want.top) ||
        !same(r.right - r.left, want.right - want.left) ||
        (!combo && !same(r.bottom - r.top, want.bottom - want.top)))
        out.push_back(Who() + " is at (" + std::to_string(r.left) + "," + std::to_string(r.top) +
                      ") " + std::to_string(r.right - r.left) + "x" +
                      std::to_string(r.bottom - r.top) + ", the model places it at (" +
                      std::to_string(want.left) + "," + std::to_string(want.top) + ") " +
                      std::to_string(want.right - want.left) + "x" +
                      std::to_string(want.bottom - want.top));
}

void TPeer::Place() {
    SetWindowPos(hwnd_, nullptr, S(c_.Left()), S(c_.Top()), S(c_.Width()), S(c_.Height()),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TPeer::Sync(ui::TProp p) {
    switch (p) {
        case ui::TProp::Bounds:
            Place();
            break;
        case ui::TProp::Visible:
            // SW_SHOWNA shows the window without activating it, so a change in the model does not
            // pull the user to another window.
            ShowWindow(hwnd_, c_.Visible() ? SW_SHOWNA : SW_HIDE);
            break;
        case ui::TProp::Enabled:
            EnableWindow(hwnd_, c_.Enabled());
            InvalidateRect(hwnd_, nullptr, TRUE);
            break;
        case ui::TProp::Font:
            SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
            InvalidateRect(hwnd_, nullptr, TRUE);
            break;
        case ui::TProp::Focus: {
            auto* wc = dynamic_cast<ui::TWinControl*>(&c_);
            // The focus is set only if it is not already here, which avoids another round of focus
            // messages. The repaint below also runs when the focus is lost, so that focus marks
            // disappear.
            if (wc && wc->Focused() && IsWindowVisible(hwnd_) && GetFocus() != hwnd_)
                SetFocus(hwnd_);
            InvalidateRect(hwnd_, nullptr, TRUE);
            break;
        }
        case ui::TProp::Children:
            // Realize passes over controls that have a peer, so only the new children get windows.
            if (auto* wc = dynamic_cast<ui::TWinControl*>(&c_)) r_.RealizeChildren(*wc);
            break;
        case ui::TProp::Hint:
            // With ShowHint off the text is empty, which makes SetHint take the tooltip away.
            r_.SetHint(hwnd_, c_.ShowHint() ? Wide(c_.Hint()) : std::wstring());
            break;
        default:
            InvalidateRect(hwnd_, nullptr, TRUE);
            break;
    }
}

// Windows sends a control's notifications and colour questions to its parent window; they are
// handed on here to the peer of the control they concern. False leaves the message to
// DefWindowProcW.
bool TPeer::Message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
        case WM_COMMAND:
            // `lp` is 0 when the command comes from a menu or an accelerator and no control is
            // behind it.
            if (lp != 0) {
                if (TPeer* child = r_.PeerOf(reinterpret_cast<HWND>(lp))) child->Command(HIWORD(wp));
                result = 0;
                return true;
            }
            return false;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX: {
            TPeer* child = r_.PeerOf(reinterpret_cast<HWND>(lp));
            if (child == nullptr) return false;
            HBRUSH b = child->ChildColors(reinterpret_cast<HDC>(wp), *this);
            if (b == nullptr) return false;
            result = reinterpret_cast<LRESULT>(b);
            return true;
        }
        case WM_DRAWITEM: {
            auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            TPeer* child = r_.PeerOf(di->hwndItem);
            if (child == nullptr) return false;
            return child->Message(msg, wp, lp, result);
        }
        default:
            return false;
    }
}

// The search starts at the parent, not at the control itself, and takes the first ancestor with a
// colour of its own; with none, the button face is used.
COLORREF TPeer::Background() const {
    for (ui::TControl* x = c_.Parent(); x; x = x->Parent()) {
        const ui::TColor color = x->Color();
        if (color != ui::clNone && color != ui::clDefault) return ToColorRef(color, 0);
    }
    return ToColorRef(ui::clBtnFace, 0);
}

HBRUSH TPeer::BrushOf(COLORREF color) {
    // One brush is kept per peer and replaced when the colour changes. The peer owns it, so
    // callers must not delete it, nor keep it past a call with another colour.
    if (brush_ == nullptr || brushColor_ != color) {
        if (brush_) DeleteObject(brush_);
        brush_ = CreateSolidBrush(color);
        brushColor_ = color;
    }
    return brush_;
}

// --------------------------------------------------------------------------- renderer state

void TWin32Renderer::Impl::Act(const std::function<void()>& fn) {
    // CheckModal comes after the action, as the action may be what finished the modal form.
    ui::Application->UserAction(fn);
    CheckModal();
    // Grid options and styles are plain settings: the drawn windows repaint after every action.
    for (const auto& [hwnd, peer] : peers)
        if (IsGrid(&peer->Control())) InvalidateRect(hwnd, nullptr, FALSE);
}

void TWin32Renderer::Impl::CheckModal() {
    const auto& modals = ui::Application->ModalForms();
    if (modals.empty()) return;
    // Only the topmost modal form is looked at: its loop runs inside the others and must end
    // first. Taking the form out of `loops` is what ends it.
    ui::TCustomForm* top = modals.back();
    if (top->ModalFinished()) {
        auto it = std::find(loops.begin(), loops.end(), top);
        if (it != loops.end()) {
            loops.erase(it);
            // Wake the loop up: it checks its form after every message.
            PostMessageW(nullptr, WM_NULL, 0, 0);
        }
    }
}

TPeer* TWin32Renderer::Impl::PeerOf(HWND window) const {
    auto it = peers.find(window);
    return it == peers.end() ? nullptr : it->second;
}

TPeer* TWin32Renderer::Impl::PeerOf(const ui::TControl* c) const {
    auto it = byControl.find(c);
    return it == byControl.end() ? nullptr : it->second;
}

void TWin32Renderer::Impl::Realize(ui::TControl& c, HWND parent) {
    // A control with a peer is left as it is, its children too, so callers may ask again at any
    // time.
    if (c.Peer() != nullptr) return;
    std::unique_ptr<TPeer> peer = MakeNativePeer(*this, c, parent);
    if (!peer) peer = MakeDrawnPeer(*this, c, parent);
    TPeer* raw = peer.get();
    // The control takes the peer over before the sync, so `raw` stays valid and an error in
    // SyncAll leaves the peer with an owner.
    c.SetPeer(std::move(peer));
    raw->SyncAll();
    if (auto* wc = dynamic_cast<ui::TWinControl*>(&c)) RealizeChildren(*wc);
}

void TWin32Renderer::Impl::RealizeChildren(ui::TWinControl& w) {
    TPeer* parent = PeerOf(&w);
    // Without a window for the parent there is nothing to put the children in; they follow when
    // the parent is realised.
    if (parent == nullptr) return;
    for (int i = 0; i < w.ControlCount(); ++i) Realize(*w.Controls(i), parent->Window());
}

void TWin32Renderer::Impl::SyncFocus(ui::TCustomForm& form) {
    if (ui::TWinControl* a = form.ActiveControl()) {
        // The focus may rest in a child window of the control, such as the edit field inside a
        // combo box. That counts as having it, and moving it would take the caret from there.
        TPeer* p = PeerOf(a);
        if (p && IsWindowVisible(p->Window()) && GetFocus() != p->Window() &&
            !IsChild(p->Window(), GetFocus()))
            SetFocus(p->Window());
    }
}

bool TWin32Renderer::Impl::HandleKey(const MSG& m) {
    // The control the key is for: the window's own, or its nearest ancestor's.
    HWND w = m.hwnd;
    TPeer* peer = nullptr;
    // `own` turns false when the key's window is not a peer's window itself but lies inside one.
    bool own = true;
    for (; w != nullptr; w = GetParent(w)) {
        if ((peer = PeerOf(w)) != nullptr) break;
        own = false;
    }
    if (peer == nullptr) return false;
    ui::TControl* control = &peer->Control();
    // An in-place grid editor keeps its keys (Enter, Escape and Tab commit or cancel it).
    if (!own && IsGrid(control)) return false;
    ui::TCustomForm* form = ui::GetParentForm(control);
    if (form == nullptr || !form->Visible()) return false;
    const auto& modals = ui::Application->ModalForms();
    // While a modal form is open, keys for the other forms do not reach the model.
    if (!modals.empty() && modals.back() != form) return false;
    ui::TWinControl* target = form->ActiveControl();
    // Grids have no native key handling worth keeping: the model moves their cells.
    const bool grid = IsGrid(target);
    bool consumed = false;
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        const ui::WORD vk = ModelKey(m.wParam);
        if (vk == 0) return false;
        // Bit 29 says whether Alt was down: F10 alone also arrives as WM_SYSKEYDOWN, but with that
        // bit clear.
        const ui::TShiftState shift = ShiftState(m.message == WM_SYSKEYDOWN && (m.lParam & (1 << 29)));
        Act([&] { consumed = form->DispatchKeyDown(vk, shift, grid); });
    } else {
        const ui::TShiftState shift = ShiftState(false);
        // Characters typed with Ctrl or Alt are not text for the model: Ctrl+A arrives as
        // character 1. A grid swallows them, other controls get them natively.
        if (shift & (ui::ssCtrl | ui::ssAlt)) return grid;
        const auto ch = static_cast<wchar_t>(m.wParam);
        Act([&] { consumed = form->DispatchKeyPress(ch, grid); });
    }
    if (ui::GetParentForm(control) == form && form->Visible()) SyncFocus(*form);
    // For a grid the key is withheld even if the model made no use of it, so the native window
    // never acts on it.
    return consumed || grid;
}

void TWin32Renderer::Impl::SetHint(HWND window, const std::wstring& text) {
    // One tooltip window serves all controls and is made with the first hint that has text.
    if (tooltips == nullptr && text.empty()) return;
    if (tooltips == nullptr) {
        tooltips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
        if (tooltips == nullptr) return;
        SendMessageW(tooltips, TTM_SETMAXTIPWIDTH, 0, Scale(400, dpi));
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // Parent window and `uId` together identify the tool, so both must be formed alike when it is
    // added and when it is deleted.
    tool.hwnd = GetParent(window) ? GetParent(window) : window;
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    // The old entry goes first, so a changed hint replaces it and an empty one just removes it.
    // For a window without an entry this does nothing.
    SendMessageW(tooltips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (text.empty()) return;
    std::wstring copy = text;
    tool.lpszText = copy.data();
    SendMessageW(tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The host's window is preferred while it exists. Otherwise the active window serves, unless it
// belongs to a peer. Null means the form gets no owner.
HWND TWin32Renderer::Impl::OwnerWindow() const {
    if (hostWindow != nullptr && IsWindow(hostWindow)) return hostWindow;
    HWND active = GetActiveWindow();
    if (active != nullptr && PeerOf(active) == nullptr) return active;
    return nullptr;
}

// --------------------------------------------------------------------------- renderer

TWin32Renderer::TWin32Renderer()
    : impl_(std::make_unique<Impl>()), previous_(ui::Application->UserInterface()) {
    impl_->self = this;
    // Per-monitor DPI awareness for the windows of this thread (Windows 10 1607 and later;
    // elsewhere the process's awareness stands).
    using SetThreadDpiFn = void*(WINAPI*)(void*);
    // The function is looked up at run time, as older Windows lacks it. This comes before any
    // window is made, because a window takes its DPI awareness from the thread when it is created.
    const auto setThreadDpi = reinterpret_cast<SetThreadDpiFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    if (setThreadDpi != nullptr) setThreadDpi(reinterpret_cast<void*>(-4));  // per monitor v2
    RegisterClasses();
    impl_->dpi = DpiOf(nullptr);
    // Read before the renderer has windows of its own, so this is the window the host had active.
    impl_->hostWindow = GetActiveWindow();
    Current = impl_.get();
    impl_->keyHook = SetWindowsHookExW(WH_GETMESSAGE, KeyHook, nullptr, GetCurrentThreadId());
    ui::Application->SetUserInterface(this);
}

TWin32Renderer::~TWin32Renderer() {
    // Controls outlive the renderer: take their windows away now, so that no peer refers to
    // a renderer that is gone. The model then runs headless again.
    std::vector<ui::TControl*> realised;
    // The controls are copied out first: SetPeer(nullptr) destroys a peer, and its destructor
    // erases the entry from this very map.
    for (const auto& entry : impl_->byControl) realised.push_back(const_cast<ui::TControl*>(entry.first));
    // Children before their forms: a form's window destroys its children with it.
    std::sort(realised.begin(), realised.end(), [](ui::TControl* a, ui::TControl* b) {
        return dynamic_cast<ui::TCustomForm*>(a) == nullptr && dynamic_cast<ui::TCustomForm*>(b) != nullptr;
    });
    for (ui::TControl* c : realised) c->SetPeer(nullptr);
    if (impl_->keyHook) UnhookWindowsHookEx(impl_->keyHook);
    if (impl_->tooltips) DestroyWindow(impl_->tooltips);
    if (impl_->waitCursor) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // Cleared once the windows and the hook are gone; from here the callbacks find no renderer.
    // The earlier user interface then takes its place again.
    Current = nullptr;
    ui::Application->SetUserInterface(previous_);
}

void TWin32Renderer::Act(const std::function<void()>& action) {
    impl_->Act(action);
}

void TWin32Renderer::Realize(ui::TCustomForm& form) {
    impl_->Realize(form, nullptr);
}

HWND TWin32Renderer::WindowOf(const ui::TControl* control) const {
    TPeer* p = impl_->PeerOf(control);
    return p ? p->Window() : nullptr;
}

ui::TControl* TWin32Renderer::ControlOf(HWND window) const {
    // Climbs from a window to the nearest one with a peer, so a window inside a native control
    // also leads to its control.
    for (HWND w = window; w != nullptr; w = GetParent(w))
        if (TPeer* p = impl_->PeerOf(w)) return &p->Control();
    return nullptr;
}

// The form need not be on screen: it gets its windows here if it has none, and the picture is
// painted from them.
TPicture TWin32Renderer::Grab(ui::TCustomForm& form) {
    Realize(form);
    ProcessMessages();
    return CaptureWindow(WindowOf(&form));
}

int TWin32Renderer::Dpi() const {
    return impl_->dpi;
}

namespace {

// Places a form window as the form asks: where designed, or centred on the work area.
void Place(HWND w, ui::TCustomForm& form, int dpi) {
    RECT wr;
    GetWindowRect(w, &wr);
    const int width = wr.right - wr.left, height = wr.bottom - wr.top;
    if (form.Position() == ui::TPosition::poDesigned || form.Position() == ui::TPosition::poDefault) {
        SetWindowPos(w, nullptr, Scale(form.Left(), dpi), Scale(form.Top(), dpi), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // The full screen stands in as the work area if the system call below fails.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The maximum keeps the left edge in reach when the form is wider than the area: with 1000 for
    // a width of 1200, centring gives -100 and the form goes to 0.
    const int x = std::max<int>(area.left, area.left + (area.right - area.left - width) / 2);
    const int y = std::max<int>(area.top, area.top + (area.bottom - area.top - height) / 2);
    SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The enabled top-level windows of this thread beside `except` (a modal window disables them).
BOOL CALLBACK CollectWindow(HWND w, LPARAM lp) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(lp);
    // The first entry is the window to leave out, which saves a second parameter;
    // OtherThreadWindows removes it at the end. Windows already disabled are not collected, so an
    // inner modal form does not enable what an outer one has disabled.
    if (w != list->front() && IsWindowVisible(w) && IsWindowEnabled(w)) list->push_back(w);
    return TRUE;
}

std::vector<HWND> OtherThreadWindows(HWND except) {
    std::vector<HWND> found{except};
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&found));
    found.erase(found.begin());
    return found;
}

}  // namespace

void TWin32Renderer::RunModal(ui::TCustomForm& form) {
    Realize(form);
    HWND w = WindowOf(&form);
    // The form may be destroyed while its loop runs, so `ref` is asked before the form is used
    // again.
    ui::TRef<ui::TCustomForm> ref = &form;
    HWND owner = impl_->OwnerWindow();
    // For a top-level window this sets the owner, which keeps the form above it.
    if (owner != nullptr) SetWindowLongPtrW(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // As with every modal window of Windows, the other windows wait until it closes.
    const std::vector<HWND> disabled = OtherThreadWindows(w);
    for (HWND d : disabled) EnableWindow(d, FALSE);
    Place(w, form, impl_->dpi);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    impl_->SyncFocus(form);
    // The form may be finished before its loop starts; then no loop runs and the clean-up below
    // follows at once.
    if (!form.ModalFinished()) {
        impl_->loops.push_back(&form);
        // Posted rather than called, so that OnModalShown runs from inside the loop.
        if (OnModalShown) PostMessageW(w, kModalShown, 0, 0);
        // The form is compared by address only, so the test still works after FormDestroying has
        // removed it.
        auto running = [&] {
            return std::find(impl_->loops.begin(), impl_->loops.end(), &form) != impl_->loops.end();
        };
        MSG msg;
        while (running()) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                // WM_QUIT belongs to the host's loop: end this one and pass it on.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (got < 0) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (ref) {
            auto it = std::find(impl_->loops.begin(), impl_->loops.end(), &form);
            // The entry is still there if the loop ended by WM_QUIT or an error rather than by the
            // form.
            if (it != impl_->loops.end()) impl_->loops.erase(it);
        }
    }
    // The others are enabled before the form is hidden. Otherwise Windows would find no enabled
    // window here to activate and might bring another program to the front.
    for (HWND d : disabled)
        if (IsWindow(d)) EnableWindow(d, TRUE);
    if (ref && IsWindow(w)) ShowWindow(w, SW_HIDE);
    if (owner != nullptr && IsWindow(owner)) SetActiveWindow(owner);
}

std::vector<std::string> TWin32Renderer::Mismatches() {
    for (const auto& [hwnd, peer] : impl_->peers)
        if (IsGrid(&peer->Control())) InvalidateRect(hwnd, nullptr, FALSE);
    // Outstanding paints are done first, so the comparison sees windows that are up to date.
    ProcessMessages();
    std::vector<std::string> out;
    for (const auto& [control, peer] : impl_->byControl) {
        const ui::TCustomForm* form = ui::GetParentForm(control);
        // Forms not on screen are left out, with all their controls.
        if (form == nullptr || !form->Visible() || !IsWindowVisible(WindowOf(form))) continue;
        peer->Compare(out);
    }
    // Sorted, so the report does not depend on the order of the map.
    std::sort(out.begin(), out.end());
    return out;
}

// The non-modal way to show a form: placed, owned and focused as in RunModal, but the other
// windows stay enabled and the call returns at once.
void TWin32Renderer::FormShown(ui::TCustomForm& form) {
    Realize(form);
    HWND w = WindowOf(&form);
    HWND owner = impl_->OwnerWindow();
    if (owner != nullptr && owner != w)
        SetWindowLongPtrW(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    Place(w, form, impl_->dpi);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    impl_->SyncFocus(form);
}

void TWin32Renderer::FormHidden(ui::TCustomForm& form) {
    // The window is kept, merely hidden, and the next showing uses it again.
    if (HWND w = WindowOf(&form)) ShowWindow(w, SW_HIDE);
}

void TWin32Renderer::FormDestroying(ui::TCustomForm& form) {
    auto it = std::find(impl_->loops.begin(), impl_->loops.end(), &form);
    if (it != impl_->loops.end()) {
        // If the form's modal loop is running, removing the entry ends it; the empty message wakes
        // GetMessageW so that the loop notices.
        impl_->loops.erase(it);
        PostMessageW(nullptr, WM_NULL, 0, 0);
    }
}

void TWin32Renderer::ProcessMessages() {
    // Paint messages only: input stays queued until the operation is over.
    for (const auto& [control, peer] : impl_->byControl)
        if (dynamic_cast<const ui::TCustomForm*>(control))
            RedrawWindow(peer->Window(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWin32Renderer::CursorChanged(ui::TCursor cursor) {
    // Only the change between waiting and not waiting counts; any other cursor of the model is
    // shown as the arrow.
    const bool wait = cursor == ui::TCursor::crHourGlass;
    if (wait == impl_->waitCursor) return;
    impl_->waitCursor = wait;
    SetCursor(LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

// Posted messages every form window understands (peer_drawn.cpp hands them here).
bool FormWindowMessage(TWin32Renderer::Impl& r, ui::TCustomForm& form, UINT msg) {
    if (msg == kSyncFocus) {
        // The message was posted, so the form may have been hidden by the time it arrives.
        if (form.Visible()) r.SyncFocus(form);
        return true;
    }
    if (msg == kModalShown) {
        if (r.self->OnModalShown) {
            ui::TRef<ui::TCustomForm> ref = &form;
            r.self->OnModalShown(form);
            // The handler may have finished the form without going through Act, so its loop is
            // checked here, provided the form still exists.
            if (ref) r.CheckModal();
        }
        return true;
    }
    return false;
}

}  // namespace w32r
