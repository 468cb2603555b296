// Controls: visual components with a parent, a place (align, bounds), visibility, enabled
// state, caption, hint, font and colour; windowed controls add children, tab order, focus
// and key events.
//
// A control holds all of its state. A renderer attaches a `TControlPeer` to a control (the
// platform's "handle"); the control tells its peer about every change, and the peer turns
// the person's actions back into calls on the control. Without a peer the model runs
// headless. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/classes.h"
#include "platform/ui/graphics.h"

namespace ui {

class TWinControl;
class TCustomForm;
class TPopupMenu;
class TControl;

// Key codes of the platform (virtual keys) and shift states.
using WORD = uint16_t;
enum : WORD {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_F1 = 112,
    VK_F2,
    VK_F3,
    VK_F4,
    VK_F5,
    VK_F6,
    VK_F7,
    VK_F8,
    VK_F9,
    VK_F10,
    VK_F11,
    VK_F12
};
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, wchar_t& Key)>;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// What changed in a control, for its peer.
enum class TProp {
    Bounds,
    Visible,
    Enabled,
    Caption,
    Text,
    Hint,
    Font,
    Color,
    Checked,
    Items,
    ItemIndex,
    Glyph,
    ReadOnly,
    Focus,
    Children,
    Data,
    Layout,
    ActivePage,
    Style,
    Other,
    // The control must hand an edit in progress to its field now (before a post).
    PendingEdit
};

// The renderer's side of a control. Owned by the control; destroyed before the control.
class TControlPeer {
  public:
    virtual ~TControlPeer() = default;
    virtual void Changed(TProp what) = 0;
};

// The letter after the single '&' of a caption, lower-cased ('\0' when none); "&&" is a
// literal ampersand.
char32_t AccelChar(const std::string& caption);
// The caption without accelerator marks ("&Novo" -> "Novo", "A&&B" -> "A&B").
std::string StripAccel(const std::string& caption);

// The form that contains a control (the control itself when it is a form), or null.
TCustomForm* GetParentForm(const TControl* control);

class TControl : public TComponent {
  public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    std::string ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    const TRect& BoundsRect() const { return bounds_; }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible together with every parent (and the form is shown).
    bool Showing() const;

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool v);
    // Enabled together with every parent.
    bool EnabledInTree() const;

    const std::string& Caption() const { return caption_; }
    virtual void SetCaption(const std::string& s);
    // Text and Caption are one property, as on the platform; editors override.
    virtual std::string Text() const { return caption_; }
    virtual void SetText(const std::string& s) { SetCaption(s); }

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& s);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v);

    // The font: changing it on a control stops it following its parent's font.
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& f);
    void SetFontColor(TColor c);
    void SetFontStyle(TFontStyles s);
    void SetFontName(const std::string& name);
    void SetFontSize(int points);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);

    TColor Color() const { return color_; }
    void SetColor(TColor c);

    TPopupMenu* PopupMenu() const { return popupMenu_.get(); }
    void SetPopupMenu(TPopupMenu* m);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // Runs the click behaviour of the control (its OnClick). Errors propagate.
    virtual void Click();
    virtual void DblClick();

    // Handles Alt+letter for this control; true when the letter was its accelerator.
    virtual bool DialogChar(char32_t ch);

    TControlPeer* Peer() const { return peer_.get(); }
    void SetPeer(std::unique_ptr<TControlPeer> peer);
    // Tells the peer about a change (nothing when headless or destroying).
    void Changed(TProp what);

  protected:
    void ApplyParentFont(const TFont& f);
    virtual void FontChanged();
    TFont font_;
    bool visible_ = true;

  private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    TAlign align_ = TAlign::alNone;
    TRect bounds_{0, 0, 100, 25};
    bool enabled_ = true;
    std::string caption_;
    std::string hint_;
    bool showHint_ = false;
    bool parentFont_ = true;
    TColor color_ = clBtnFace;
    TRef<TPopupMenu> popupMenu_;
    std::unique_ptr<TControlPeer> peer_;
};

// A control that paints on its parent and never takes the focus (labels, bevels, speed
// buttons).
class TGraphicControl : public TControl {
  public:
    using TControl::TControl;
    std::string ClassName() const override { return "TGraphicControl"; }
};

class TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    std::string ClassName() const override { return "TWinControl"; }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int i) const { return controls_.at(static_cast<size_t>(i)); }

    // Position among the windowed siblings when the Tab key moves the focus.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }

    // Shown, enabled (with every parent) and on a shown form.
    virtual bool CanFocus() const;
    bool Focused() const;
    // Makes this the focused control of its form; raises EInvalidOperation when the control
    // cannot take the focus. The previous control's OnExit and this one's OnEnter run; an
    // error in OnExit keeps the focus where it was.
    virtual void SetFocus();

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // The windowed controls in tab order, depth first.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    // The next (or previous) control in tab order after `current` that can take the focus
    // (and has a tab stop when `checkTabStop`); null when there is none.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const;

    // Lays the aligned children out in the client area.
    void Realign();
    // The client area in which aligned children are placed.
    virtual TRect AlignRect() const { return TRect{0, 0, Width(), Height()}; }

    // Keys the control handles itself, so the form must not treat them as dialog keys
    // (Tab, Enter, Escape, arrows).
    virtual bool WantsKey(WORD key, TShiftState shift) const;
    // The control's own handling of a key, after its events, when nobody consumed it.
    // Headless runs apply it; a renderer leaves it to the native widget.
    virtual void DefaultKeyDown(WORD& key, TShiftState shift);
    virtual void DefaultKeyPress(wchar_t& key);

    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool v) override;

    // Called by the form when the focus enters or leaves this control.
    virtual void DoEnter();
    virtual void DoExit();

  protected:
    // Places children that are not aligned (toolbars line their buttons up).
    virtual void ArrangeChildren() {}
    std::vector<TControl*> controls_;

  private:
    friend class TControl;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = false;
    bool aligning_ = false;
};

// A custom-drawn windowed control (grids).
class TCustomControl : public TWinControl {
  public:
    using TWinControl::TWinControl;
    std::string ClassName() const override { return "TCustomControl"; }
};

}  // namespace ui
