/*
 * Converts shortcuts between a packed code, a key with shift flags and text, and keeps the tree of
 * menu items that answers to them. A popup menu holds a root item whose sub-items are its lines; a
 * shortcut is matched by searching those lines depth-first and clicking the first hit. Parent and
 * child items point at each other, so adding, removing and destroying an item must keep both sides
 * in step.
 */
#include "platform/ui/menus.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/forms.h"

namespace ui {

TShortCut ShortCut(WORD key, TShiftState shift) {
    // The key keeps its low byte and the flags sit above it, so they cannot overlap: 'S' (0x53)
    // with Ctrl gives 0x4053.
    TShortCut sc = key & 0xFF;
    if (shift & ssShift) sc |= scShift;
    if (shift & ssCtrl) sc |= scCtrl;
    if (shift & ssAlt) sc |= scAlt;
    return sc;
}

// Reverses ShortCut. Both outputs are overwritten, so a caller may pass them uninitialised, as
// ShortCutToText does.
void ShortCutToKey(TShortCut sc, WORD& key, TShiftState& shift) {
    key = sc & 0xFF;
    shift = 0;
    if (sc & scShift) shift |= ssShift;
    if (sc & scCtrl) shift |= ssCtrl;
    if (sc & scAlt) shift |= ssAlt;
}

namespace {
struct KeyName {
    WORD key;
    const char* name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};
// Extra spellings read by TextToShortCut alone; ShortCutToText looks in kKeyNames, so a key is
// written under one name.
const KeyName kKeyAliases[] = {
    {VK_RETURN, "Return"}, {VK_ESCAPE, "Escape"},  {VK_INSERT, "Insert"},
    {VK_DELETE, "Delete"}, {VK_BACK, "Backspace"},
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

std::string ShortCutToText(TShortCut sc) {
    if (sc == scNone) return "";
    WORD key;
    TShiftState shift;
    ShortCutToKey(sc, key, shift);
    std::string out;
    if (shift & ssShift) out += "Shift+";
    if (shift & ssCtrl) out += "Ctrl+";
    if (shift & ssAlt) out += "Alt+";
    for (const auto& k : kKeyNames)
        if (k.key == key) return out + k.name;
    if (key >= VK_F1 && key <= VK_F12) return out + "F" + std::to_string(key - VK_F1 + 1);
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return out + static_cast<char>(key);
    return out + "#" + std::to_string(key);
}

TShortCut TextToShortCut(const std::string& text) {
    std::string rest = text;
    TShiftState shift = 0;
    // Strips one modifier prefix per pass, in whatever order they come: "Ctrl+Shift+F5" loses 5
    // characters, then 6, and leaves "F5" with both flags set. Lower keeps the length, so a prefix
    // matched in the copy can be cut from rest.
    for (;;) {
        std::string l = Lower(rest);
        if (l.rfind("shift+", 0) == 0) {
            shift |= ssShift;
            rest = rest.substr(6);
        } else if (l.rfind("ctrl+", 0) == 0) {
            shift |= ssCtrl;
            rest = rest.substr(5);
        } else if (l.rfind("alt+", 0) == 0) {
            shift |= ssAlt;
            rest = rest.substr(4);
        } else {
            break;
        }
    }
    const std::string l = Lower(rest);
    // Reached for empty text and for modifiers with no key after them, such as "Ctrl+".
    if (l.empty()) return scNone;
    for (const auto& k : kKeyNames)
        if (Lower(k.name) == l) return ShortCut(k.key, shift);
    for (const auto& k : kKeyAliases)
        if (Lower(k.name) == l) return ShortCut(k.key, shift);
    // The length test leaves a lone "f" to the letter branch below. "f5" gives VK_F1 + 4; "f0" and
    // "f13" give scNone.
    if (l.size() >= 2 && l[0] == 'f' && std::all_of(l.begin() + 1, l.end(), ::isdigit)) {
        int n = std::stoi(l.substr(1));
        if (n >= 1 && n <= 12) return ShortCut(static_cast<WORD>(VK_F1 + n - 1), shift);
        return scNone;
    }
    if (l.size() == 1 && std::isalnum(static_cast<unsigned char>(l[0])))
        return ShortCut(static_cast<WORD>(std::toupper(static_cast<unsigned char>(l[0]))), shift);
    return scNone;
}

// --------------------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    BeginDestroy();
    // Sub-items are not deleted here and may live on, so their parent pointer must not dangle.
    for (TMenuItem* i : items_) i->parent_ = nullptr;
    if (parent_) parent_->Remove(this);
}

void TMenuItem::Click() {
    if (!enabled_) return;
    if (OnClick) OnClick(this);
}

void TMenuItem::Add(TMenuItem* item) {
    // Leaving the old parent first keeps the item in one list at a time; adding it again to the
    // same parent moves it to the end. Remove clears parent_, so the new parent is set afterwards.
    if (item->parent_) item->parent_->Remove(item);
    item->parent_ = this;
    items_.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    if (item->parent_ == this) item->parent_ = nullptr;
}

TMenuItem* TMenuItem::FindShortCut(TShortCut sc) {
    // A disabled or hidden item takes its whole subtree out of the search, even sub-items that are
    // themselves enabled.
    if (sc == scNone || !enabled_ || !visible_) return nullptr;
    if (shortCut_ == sc && !IsLine()) return this;
    for (TMenuItem* i : items_)
        if (TMenuItem* found = i->FindShortCut(sc)) return found;
    return nullptr;
}

// -------------------------------------------------------------------------- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), items_(new TMenuItem(this)) {}

TMenuItem* TPopupMenu::AddItem(TComponent* owner, const std::string& name,
                               const std::string& caption, TShortCut shortCut) {
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetShortCut(shortCut);
    items_->Add(item);
    return item;
}

void TPopupMenu::Popup(int x, int y) {
    // The handler runs first, so changes it makes to the items are in place when the menu is
    // shown.
    if (OnPopup) OnPopup(this);
    Application->PopupMenu(*this, x, y);
}

bool TPopupMenu::IsShortCut(TShortCut sc) {
    // The root item is a container; search its lines.
    for (int i = 0; i < items_->Count(); ++i) {
        if (TMenuItem* item = items_->Items(i)->FindShortCut(sc)) {
            item->Click();
            return true;
        }
    }
    return false;
}

}  // namespace ui
