// The Win32 renderer's inside: the renderer's state and the peers that tie a control to
// its window. Peers of native controls (buttons, edits, combo boxes) are in
// peer_native.cpp, those the renderer draws itself (forms, panels, labels, speed buttons,
// page controls) in peer_drawn.cpp.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/win32/renderer.h"

namespace w32r {

class TPeer;

struct TWin32Renderer::Impl {
    TWin32Renderer* self = nullptr;
    std::unordered_map<HWND, TPeer*> peers;
    std::unordered_map<const ui::TControl*, TPeer*> byControl;
    // Modal forms whose loop runs, innermost last.
    std::vector<ui::TCustomForm*> loops;
    HHOOK keyHook = nullptr;
    bool waitCursor = false;
    HCURSOR savedCursor = nullptr;
    HWND hostWindow = nullptr;
    int dpi = 96;
    // The tooltip window that shows the controls' hints (made when a hint is first shown).
    HWND tooltips = nullptr;
    // Shows `text` as the hint of `window` (empty: no hint).
    void SetHint(HWND window, const std::wstring& text);

    ActFn Actor() {
        return [this](const std::function<void()>& fn) { Act(fn); };
    }
    void Act(const std::function<void()>& fn);
    // Ends the innermost modal loop when its form is done.
    void CheckModal();
    void Realize(ui::TControl& c, HWND parent);
    void RealizeChildren(ui::TWinControl& w);
    void SyncFocus(ui::TCustomForm& form);
    TPeer* PeerOf(HWND window) const;
    TPeer* PeerOf(const ui::TControl* c) const;
    // A key or character message of the thread, before it is dispatched: true when the
    // model consumed it (the message is then dropped).
    bool HandleKey(const MSG& msg);
    // The host's top-level window that owns the forms (the active window of the thread
    // that is not one of ours), or null.
    HWND OwnerWindow() const;
};

// The renderer's side of one control: its window, mirroring the control's state.
class TPeer : public ui::TControlPeer {
  public:
    TPeer(TWin32Renderer::Impl& r, ui::TControl& c);
    ~TPeer() override;
    void Changed(ui::TProp p) override;
    void SyncAll();
    HWND Window() const { return hwnd_; }
    ui::TControl& Control() const { return c_; }
    int Dpi() const { return r_.dpi; }
    int S(int px) const { return Scale(px, r_.dpi); }
    // The window's own messages (drawn controls) and notifications from native ones.
    virtual bool Message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
    // WM_COMMAND of the native control (sent to its parent, handed here).
    virtual void Command(WORD) {}
    // The colours of a native child (WM_CTLCOLOR*): null keeps the system's.
    virtual HBRUSH ChildColors(HDC, TPeer&) { return nullptr; }
    // The background a child that draws on its parent shows (labels, bevels).
    COLORREF Background() const;
    // Adds to `out` where the window shows something other than the control's state.
    virtual void Compare(std::vector<std::string>& out) const;
    // The control as a difference names it.
    std::string Who() const;

  protected:
    // Creates the window: `cls` a system class or the renderer's own.
    void Create(const wchar_t* cls, DWORD style, DWORD exStyle, HWND parent);
    // Takes a window made elsewhere (the grid window) as this control's.
    void Adopt(HWND window);
    virtual void Sync(ui::TProp p);
    void Place();
    HFONT Font() const { return FontOf(c_.Font(), r_.dpi); }
    TWin32Renderer::Impl& r_;
    ui::TControl& c_;
    HWND hwnd_ = nullptr;
    bool syncing_ = false;
    HBRUSH brush_ = nullptr;
    COLORREF brushColor_ = CLR_INVALID;
    // A brush of `color`, kept while the colour stays the same.
    HBRUSH BrushOf(COLORREF color);
};

// The window class of the controls the renderer draws and of the form windows.
extern const wchar_t* const kDrawnClass;
extern const wchar_t* const kFormClass;
void RegisterClasses();

// Makers of the peers (peer_native.cpp, peer_drawn.cpp); null when `c` is not theirs.
std::unique_ptr<TPeer> MakeNativePeer(TWin32Renderer::Impl& r, ui::TControl& c, HWND parent);
std::unique_ptr<TPeer> MakeDrawnPeer(TWin32Renderer::Impl& r, ui::TControl& c, HWND parent);

// Posted messages of form windows (focus to follow the model, a modal form on screen):
// true when `msg` was one.
bool FormWindowMessage(TWin32Renderer::Impl& r, ui::TCustomForm& form, UINT msg);

// The icon a message box form shows (IDI_*), or null for other forms.
LPCWSTR MessageFormIcon(const ui::TCustomForm& form);

// Text measured in the model's pixels (96 DPI) with a model font.
SIZE MeasureText(const ui::TFont& font, const std::wstring& text, UINT format = DT_SINGLELINE);

}  // namespace w32r
