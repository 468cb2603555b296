// Popup menus, menu items and keyboard shortcuts.
//
// A menu item has a caption ("-" makes it a separator line), a shortcut, enabled, visible
// and checked states, a click event and sub-items. A popup menu is the context menu of a
// control or a form; the shortcuts of the menus on the way from the focused control up to
// its form are live while the form is active (see TCustomForm's key handling).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/classes.h"
#include "platform/ui/controls.h"

namespace ui {

// A key with its shift state, as the platform encodes it: the virtual key in the low byte,
// Shift 0x2000, Ctrl 0x4000, Alt 0x8000. 0 is "no shortcut".
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

TShortCut ShortCut(WORD key, TShiftState shift);
void ShortCutToKey(TShortCut sc, WORD& key, TShiftState& shift);
// "Ctrl+S", "Alt+Enter", "Ctrl+F4", "Ins", "Del", "F9", "Esc"; the inverse accepts the same
// names (case-insensitive, also "Insert", "Delete", "Return", "Escape"); 0 for bad text.
std::string ShortCutToText(TShortCut sc);
TShortCut TextToShortCut(const std::string& text);

class TMenuItem : public TComponent {
  public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    std::string ClassName() const override { return "TMenuItem"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c) { caption_ = c; }
    // A caption of exactly "-" draws a separator line.
    bool IsLine() const { return caption_ == "-"; }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut sc) { shortCut_ = sc; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }
    std::string Hint;

    TNotifyEvent OnClick;
    // Runs the item's click event (errors propagate); a disabled item does nothing.
    virtual void Click();

    // Sub-items (not owned: their owner is the component that created them).
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int i) const { return items_.at(static_cast<size_t>(i)); }
    TMenuItem* Parent() const { return parent_; }

    // The enabled, visible item (this or below) with that shortcut; null when none.
    TMenuItem* FindShortCut(TShortCut sc);

  private:
    std::string caption_;
    TShortCut shortCut_ = scNone;
    bool enabled_ = true, visible_ = true, checked_ = false;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
};

class TPopupMenu : public TComponent {
  public:
    explicit TPopupMenu(TComponent* AOwner);
    std::string ClassName() const override { return "TPopupMenu"; }

    // The root item whose sub-items are the menu's lines.
    TMenuItem* Items() const { return items_; }
    // Convenience for building a menu: creates an item owned by `owner`, adds it, returns it.
    TMenuItem* AddItem(TComponent* owner, const std::string& name, const std::string& caption,
                       TShortCut shortCut = scNone);

    TNotifyEvent OnPopup;
    // Shows the menu at screen position (x, y) through the attached user interface; the
    // chosen item's click runs as a user action.
    void Popup(int x, int y);

    // Runs the click of the enabled, visible item with that shortcut; true when found.
    bool IsShortCut(TShortCut sc);

  private:
    TMenuItem* items_;
};

}  // namespace ui
