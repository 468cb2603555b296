/*
 * Gives the standard controls their behaviour: default sizes, property changes, keyboard input,
 * selection and the placing of children. A setter stores its value first and then reports it
 * through Changed with a TProp tag, or calls Realign when the room for children may differ, so
 * whoever reacts reads the new state. Accelerators enter through DialogChar, which returns true
 * once the control has taken the character, and typed keys through the Default key methods; both
 * end in the same public methods that code would call. Combo boxes and page controls keep a silent
 * setter apart from the user's pick, which also runs the events.
 */
#include "platform/ui/stdctrls.h"

#include <algorithm>

#include "platform/base/secret.h"
#include "platform/ui/forms.h"

namespace ui {

namespace {
// The gate for accelerators that act on the control itself. A label does not use it, because what
// matters there is whether its target can take the focus.
bool CanUserPress(const TControl* c) {
    return c->Showing() && c->EnabledInTree();
}

// Appends a character typed into a text box (UTF-8).
void AppendUtf8(std::string& s, wchar_t ch) {
    // The ranges decide the byte count. For U+00E9 the second branch gives 0xC0 | 3 = 0xC3 and
    // 0x80 | 0x29 = 0xA9.
    const auto c = static_cast<uint32_t>(ch);
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Removes one whole character, not one byte: continuation bytes (10xxxxxx) are dropped until a
// byte that is not one has gone too. From 61 C3 A9 it takes A9, then C3, and stops with 61 left.
// An empty string stays empty.
void EraseLastUtf8(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}
}  // namespace

// ------------------------------------------------------------------------------ TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 41);
}

// A bevel takes a pixel on each side, so a change affects both the look and the room for children;
// hence Changed as well as Realign.
void TPanel::SetBevelOuter(TBevelCut b) {
    bevelOuter_ = b;
    Changed(TProp::Style);
    Realign();
}
void TPanel::SetBevelInner(TBevelCut b) {
    bevelInner_ = b;
    Changed(TProp::Style);
    Realign();
}
void TPanel::SetBorderWidth(int w) {
    borderWidth_ = w;
    Realign();
}

// The area left for aligned children: the border width plus one pixel for each bevel present, on
// all four sides. A new 185 x 41 panel has just the outer bevel, which gives 1, 1, 184, 40. The
// max calls keep right and bottom from falling below the inset, so a tiny panel yields an empty
// rectangle, not an inverted one.
TRect TPanel::AlignRect() const {
    int inset = borderWidth_;
    if (bevelOuter_ != TBevelCut::bvNone) ++inset;
    if (bevelInner_ != TBevelCut::bvNone) ++inset;
    return TRect{inset, inset, std::max(inset, Width() - inset), std::max(inset, Height() - inset)};
}

void TBevel::SetShape(TBevelShape s) {
    shape_ = s;
    Changed(TProp::Style);
}
void TBevel::SetStyle(TBevelStyle s) {
    style_ = s;
    Changed(TProp::Style);
}

// ------------------------------------------------------------------------------ TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 65, 13);
}

void TLabel::SetAlignment(TAlignment a) {
    alignment_ = a;
    Changed(TProp::Style);
}

// Passes the focus on and never clicks. Without a target, or with one that cannot take the focus
// now, it returns false and leaves the character unused.
bool TLabel::DialogChar(char32_t ch) {
    TWinControl* target = FocusControl();
    if (!target || ch == 0 || AccelChar(Caption()) != ch || !Showing()) return false;
    if (!target->CanFocus()) return false;
    target->SetFocus();
    return true;
}

// ----------------------------------------------------------------------------- buttons

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
    // The result is stored before the inherited click runs, so anything that click does to the
    // form's result comes later and wins. A button outside a form skips this step.
    if (ModalResult != mrNone) {
        if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(ModalResult);
    }
    TWinControl::Click();
}

bool TButton::DialogChar(char32_t ch) {
    // Zero is refused outright, so it can never count as a match, whatever AccelChar returns for
    // the caption.
    if (ch == 0 || AccelChar(Caption()) != ch || !CanUserPress(this)) return false;
    if (CanFocus()) SetFocus();
    Click();
    return true;
}

void TButton::DefaultKeyPress(wchar_t& key) {
    if (key == L' ') {
        // Zeroing the key marks the space as used. It happens before Click, so the key is already
        // consumed while the click's code runs.
        key = 0;
        Click();
    }
}

void TcxButton::SetGlyph(const TGlyph& g) {
    glyph_ = g;
    Changed(TProp::Glyph);
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 23, 22);
}
void TSpeedButton::SetFlat(bool v) {
    flat_ = v;
    Changed(TProp::Style);
}
void TSpeedButton::SetGlyph(const TGlyph& g) {
    glyph_ = g;
    Changed(TProp::Glyph);
}
void TSpeedButton::SetLayout(TButtonLayout l) {
    layout_ = l;
    Changed(TProp::Style);
}
void TSpeedButton::SetDown(bool v) {
    down_ = v;
    Changed(TProp::Checked);
}
bool TSpeedButton::DialogChar(char32_t ch) {
    if (ch == 0 || AccelChar(Caption()) != ch || !CanUserPress(this)) return false;
    Click();
    return true;
}

// ----------------------------------------------------------------------------- toolbar

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetAlign(TAlign::alTop);
    SetBounds(0, 0, 150, 29);
}

void TToolBar::SetButtonSize(int width, int height) {
    buttonWidth_ = width;
    buttonHeight_ = height;
    Realign();
}

// Places the children that have no alignment of their own in one row without wrapping. Hidden ones
// take no room. With the default sizes a button, an 8 pixel separator and another button land at x
// = 0, 23 and 31.
void TToolBar::ArrangeChildren() {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
        if (c->Align() == TAlign::alNone) list.push_back(c);
    // Buttons line up in the order they were put on the toolbar.
    int x = 0;
    for (TControl* c : list) {
        if (!c->Visible()) continue;
        int w = c->Width();
        int h = buttonHeight_;
        // Separators and controls that are not tool buttons keep the width read above; all of them
        // get the common height.
        if (auto* tb = dynamic_cast<TToolButton*>(c); tb && !tb->IsSeparator()) w = buttonWidth_;
        // The qualified name calls TControl's own version directly, bypassing any override in the
        // child's class.
        c->TControl::SetBounds(x, 0, w, h);
        x += w;
    }
}

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 23, 22);
}

void TToolButton::SetStyle(TToolButtonStyle s) {
    style_ = s;
    // Narrows a separator to 8 pixels but leaves a narrower one alone. Going back to a button
    // style does not restore the old width; the toolbar's layout sets it.
    if (IsSeparator() && Width() > 8) SetWidth(8);
    Changed(TProp::Style);
}

bool TToolButton::DialogChar(char32_t ch) {
    if (IsSeparator() || ch == 0 || AccelChar(Caption()) != ch || !CanUserPress(this)) return false;
    Click();
    return true;
}

// ---------------------------------------------------------------- check and radio boxes

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

// Setting the current value again does nothing, so Click runs once per real change, in either
// direction. The state is stored first, which lets a click handler read the new value.
void TCheckBox::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    Changed(TProp::Checked);
    Click();
}

bool TCheckBox::DialogChar(char32_t ch) {
    if (ch == 0 || AccelChar(Caption()) != ch || !CanUserPress(this)) return false;
    if (CanFocus()) SetFocus();
    SetChecked(!checked_);
    return true;
}

void TCheckBox::DefaultKeyPress(wchar_t& key) {
    if (key == L' ') {
        key = 0;
        SetChecked(!checked_);
    }
}

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 113, 17);
}

// Unlike a check box, it clicks only when it becomes checked. The other radio buttons among the
// parent's direct children are cleared before that, so a click handler finds this one alone
// checked.
void TRadioButton::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    if (v && Parent()) {
        for (int i = 0; i < Parent()->ControlCount(); ++i) {
            auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i));
            if (other && other != this && other->checked_) {
                // Written directly instead of through SetChecked: the other button has to be
                // reported as changed, without starting a group search of its own.
                other->checked_ = false;
                other->Changed(TProp::Checked);
            }
        }
    }
    // The checked button of a group is the one the Tab key stops at.
    SetTabStop(v);
    Changed(TProp::Checked);
    if (v) Click();
}

bool TRadioButton::DialogChar(char32_t ch) {
    if (ch == 0 || AccelChar(Caption()) != ch || !CanUserPress(this)) return false;
    if (CanFocus()) SetFocus();
    // If the button is already checked this changes nothing, yet the accelerator still counts as
    // used.
    SetChecked(true);
    return true;
}

// ------------------------------------------------------------------------- text boxes

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

void TCustomEdit::SetText(const std::string& s) {
    // The selection is dropped before the comparison, so setting an identical text still
    // deselects, though it reports no change.
    allSelected_ = false;
    if (s == text_) return;
    text_ = s;
    Changed(TProp::Text);
    if (OnChange) OnChange(this);
}

void TCustomEdit::WipeText() {
    // Must come before clear: clearing sets the length to zero but need not erase the bytes in the
    // buffer. This path does not go through SetText, so OnChange runs even when the text was
    // already empty.
    sys::Wipe(text_);
    text_.clear();
    allSelected_ = false;
    Changed(TProp::Text);
    if (OnChange) OnChange(this);
}

void TCustomEdit::SetReadOnly(bool v) {
    readOnly_ = v;
    Changed(TProp::ReadOnly);
}

void TCustomEdit::SelectAll() {
    allSelected_ = true;
    Changed(TProp::Other);
}

void TCustomEdit::DefaultKeyPress(wchar_t& key) {
    if (readOnly_ || key == 0) return;
    // A full selection is replaced by starting from an empty string: with "ab" selected, typing x
    // gives "x". Otherwise editing happens at the end of the text. Backspace (8) removes the
    // selection or the last character, and other codes below 32 are ignored.
    std::string s = allSelected_ ? std::string() : text_;
    if (key == 8) {
        if (allSelected_)
            s.clear();
        else
            EraseLastUtf8(s);
    } else if (key >= 32) {
        AppendUtf8(s, key);
    } else {
        return;
    }
    SetText(s);
}

// Splits at each line feed and keeps empty lines, so "a\n" gives "a" and an empty line. An empty
// text gives no lines at all.
std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> out;
    if (text_.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t nl = text_.find('\n', start);
        out.push_back(text_.substr(start, nl == std::string::npos ? nl : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) s += '\n';
        s += lines[i];
    }
    SetText(s);
}

// Claims Enter and Tab for the memo according to its two switches; the shift state plays no part.
bool TMemo::WantsKey(WORD key, TShiftState) const {
    return (key == VK_RETURN && WantReturns) || (key == VK_TAB && WantTabs);
}

void TMemo::DefaultKeyPress(wchar_t& key) {
    // When the condition fails, the base class gets the key and ignores 13 as a control code.
    if (key == 13 && WantReturns && !readOnly_) {
        SetText((allSelected_ ? std::string() : text_) + "\n");
        return;
    }
    TCustomEdit::DefaultKeyPress(key);
}

// -------------------------------------------------------------------------- combo box

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 145, 21);
}

// Old positions mean nothing in a new list, so the selection is dropped. Text typed in the
// editable style survives; in the list style it must match an item and is therefore emptied.
void TComboBox::SetItems(const std::vector<std::string>& items) {
    items_ = items;
    itemIndex_ = -1;
    if (Style == TComboBoxStyle::csDropDownList) text_.clear();
    Changed(TProp::Items);
}
void TComboBox::AddItem(const std::string& s) {
    items_.push_back(s);
    Changed(TProp::Items);
}
void TComboBox::DeleteItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size()))
        throw EInvalidOperation("List index out of bounds (" + std::to_string(index) + ")");
    items_.erase(items_.begin() + index);
    // Keeps the index on the same item: with item 3 selected, deleting item 1 moves it to 2.
    // Deleting the selected item itself leaves no selection.
    if (itemIndex_ == index)
        itemIndex_ = -1;
    else if (itemIndex_ > index)
        --itemIndex_;
    Changed(TProp::Items);
}
void TComboBox::ClearItems() {
    SetItems({});
}

int TComboBox::IndexOf(const std::string& s) const {
    auto it = std::find(items_.begin(), items_.end(), s);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TComboBox::SetItemIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size()))
        throw EInvalidOperation("List index out of bounds (" + std::to_string(index) + ")");
    itemIndex_ = index;
    text_ = index >= 0 ? items_[static_cast<size_t>(index)] : std::string();
    Changed(TProp::ItemIndex);
}

std::string TComboBox::Text() const {
    return text_;
}

void TComboBox::SetText(const std::string& s) {
    // With duplicate items the first match is selected. In the editable style an unknown text is
    // kept with index -1.
    const int i = IndexOf(s);
    if (Style == TComboBoxStyle::csDropDownList) {
        // The text of a drop-down list is always an item (or empty).
        itemIndex_ = i;
        text_ = i >= 0 ? s : std::string();
    } else {
        itemIndex_ = i;
        text_ = s;
    }
    Changed(TProp::ItemIndex);
}

void TComboBox::Select(int index) {
    SetItemIndex(index);
    if (OnChange) OnChange(this);
    Click();
}

bool TComboBox::WantsKey(WORD key, TShiftState) const {
    return key == VK_UP || key == VK_DOWN;
}

void TComboBox::DefaultKeyDown(WORD& key, TShiftState) {
    // With nothing selected the index is -1, so Down picks item 0. At either end of the list the
    // key is left unchanged.
    if (key == VK_DOWN && itemIndex_ + 1 < static_cast<int>(items_.size())) {
        Select(itemIndex_ + 1);
        key = 0;
    } else if (key == VK_UP && itemIndex_ > 0) {
        Select(itemIndex_ - 1);
        key = 0;
    }
}

// ------------------------------------------------------------------ group and pages

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 105);
}

TRect TGroupBox::AlignRect() const {
    return TRect{2, 16, std::max(2, Width() - 2), std::max(16, Height() - 2)};
}

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    // A sheet starts hidden; SetActivePage shows it once it becomes the active one.
    visible_ = false;
}

TPageControl* TTabSheet::PageControl() const {
    return dynamic_cast<TPageControl*>(Parent());
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    // The parent has to be set first, because SetActivePage ignores a sheet whose parent is
    // another control. The first sheet added thus becomes active.
    SetParent(pc);
    if (pc && !pc->ActivePage()) pc->SetActivePage(this);
    if (pc) pc->Realign();
}

int TTabSheet::PageIndex() const {
    TPageControl* pc = PageControl();
    if (!pc) return -1;
    for (int i = 0; i < pc->PageCount(); ++i)
        if (pc->Pages(i) == this) return i;
    return -1;
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

int TPageControl::PageCount() const {
    int n = 0;
    for (TControl* c : controls_)
        if (dynamic_cast<TTabSheet*>(c)) ++n;
    return n;
}

// Counts tab sheets alone, so other children do not shift the index. A negative or too large index
// matches nothing and ends in the exception.
TTabSheet* TPageControl::Pages(int i) const {
    int n = 0;
    for (TControl* c : controls_) {
        if (auto* t = dynamic_cast<TTabSheet*>(c)) {
            if (n == i) return t;
            ++n;
        }
    }
    throw EInvalidOperation("List index out of bounds (" + std::to_string(i) + ")");
}

// Shows one sheet and hides its siblings, running no events. Null hides them all.
void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->Parent() != this) return;
    activePage_ = page;
    for (int i = 0; i < PageCount(); ++i) Pages(i)->SetVisible(Pages(i) == page);
    Changed(TProp::ActivePage);
}

int TPageControl::ActivePageIndex() const {
    return ActivePage() ? ActivePage()->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int i) {
    SetActivePage(i < 0 ? nullptr : Pages(i));
}

void TPageControl::SelectPage(TTabSheet* page) {
    if (page == ActivePage()) return;
    // Starts as true, so a handler that leaves it alone permits the change. OnChanging runs while
    // the old page is still active.
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return;
    SetActivePage(page);
    if (OnChange) OnChange(this);
}

bool TPageControl::DialogChar(char32_t ch) {
    if (ch == 0 || !CanUserPress(this)) return false;
    for (int i = 0; i < PageCount(); ++i) {
        TTabSheet* t = Pages(i);
        if (t->TabVisible && AccelChar(t->Caption()) == ch) {
            // The character counts as used even if OnChanging refuses the switch. When two tabs
            // share a letter, the first one wins.
            SelectPage(t);
            return true;
        }
    }
    return false;
}

TRect TPageControl::AlignRect() const {
    return TRect{2, kTabHeight, std::max(2, Width() - 2), std::max(kTabHeight, Height() - 2)};
}

// Hidden sheets get the same rectangle as the active one, so switching pages needs no new layout.
// At the default 289 x 193 it runs from 2, 24 to 287, 191.
void TPageControl::ArrangeChildren() {
    const TRect r = AlignRect();
    for (TControl* c : controls_) {
        if (auto* t = dynamic_cast<TTabSheet*>(c)) {
            t->TControl::SetBounds(r.Left, r.Top, r.Width(), r.Height());
            t->Realign();
        }
    }
}

}  // namespace ui
