/*
 * Holds the tree of controls with its layout, fonts, tab order and accelerators, apart from
 * whatever draws it. A typical setter ignores an unchanged value, stores a new one and reports it
 * through Changed to the peer; changes of geometry or visibility also make the parent lay out its
 * children again. Fonts flow down to the children that follow their parent, while focus requests
 * climb to the form at the root. Destructors mark the object as destroying first, so unlinking
 * starts no layout and no peer notification on it.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/forms.h"
#include "platform/ui/menus.h"

namespace ui {

namespace {
// Decodes one UTF-8 code point at s[i], advancing i.
char32_t NextCodePoint(const std::string& s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of continuation bytes. For "Ç" (C3 87), C3 >> 5 is
    // 6, so one byte follows: 3 shifted left by six, plus 7, is C7.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    // The size check ends a sequence cut off by the end of the string.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

char32_t LowerCodePoint(char32_t c) {
    if (c < 0x80) return static_cast<char32_t>(std::tolower(static_cast<int>(c)));
    // Latin-1 capitals (À..Þ except ×) map to their small letters.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    return c;
}
}  // namespace

// Returns the lower-case character after the first single '&', or 0 when there is none or the '&'
// ends the caption. "A&&B &Sair" gives 's', as the doubled '&&' is skipped as a literal. Scanning
// by bytes works because no byte of a multibyte UTF-8 character equals '&'.
char32_t AccelChar(const std::string& caption) {
    for (size_t i = 0; i < caption.size();) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                i += 2;
                continue;
            }
            ++i;
            if (i >= caption.size()) return 0;
            return LowerCodePoint(NextCodePoint(caption, i));
        }
        ++i;
    }
    return 0;
}

// Drops accelerator marks and turns each "&&" into one '&': "A&&B &Sair" becomes "A&B Sair".
std::string StripAccel(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

// Climbs to the topmost control and returns null when that is not a form. A form without a parent
// yields itself, so callers that must treat the form differently compare the result with this.
TCustomForm* GetParentForm(const TControl* control) {
    const TControl* c = control;
    while (c && c->Parent()) c = c->Parent();
    return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}

// ---------------------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    BeginDestroy();
    peer_.reset();
    if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    // parent_ must be set before InsertControl, whose layout pass may already place this control.
    // A null parent just leaves the control detached.
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
        if (parentFont_) ApplyParentFont(parent_->Font());
    }
}

void TControl::SetAlign(TAlign a) {
    if (a == align_) return;
    align_ = a;
    if (parent_) parent_->Realign();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes become 0, so the rectangle is never inverted.
    TRect r{left, top, left + std::max(0, width), top + std::max(0, height)};
    if (r == bounds_) return;
    bounds_ = r;
    Changed(TProp::Bounds);
    // An aligned control's new size shifts its siblings, so the parent places them all again. When
    // the parent's own layout made this call, its aligning_ flag turns the request into a no-op.
    if (parent_ && align_ != TAlign::alNone) parent_->Realign();
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    Changed(TProp::Visible);
    if (parent_) parent_->Realign();
}

bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return GetParentForm(this) != nullptr;
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Changed(TProp::Enabled);
}

bool TControl::EnabledInTree() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

void TControl::SetCaption(const std::string& s) {
    if (s == caption_) return;
    caption_ = s;
    Changed(TProp::Caption);
}

void TControl::SetHint(const std::string& s) {
    if (s == hint_) return;
    hint_ = s;
    Changed(TProp::Hint);
}

void TControl::SetShowHint(bool v) {
    if (v == showHint_) return;
    showHint_ = v;
    Changed(TProp::Hint);
}

void TControl::SetFont(const TFont& f) {
    // Cleared before the comparison, so even setting an equal font detaches the control from its
    // parent's. The setters for colour, style, name and size come through here and detach it too.
    parentFont_ = false;
    if (f == font_) return;
    font_ = f;
    FontChanged();
}
void TControl::SetFontColor(TColor c) {
    TFont f = font_;
    f.Color = c;
    SetFont(f);
}
void TControl::SetFontStyle(TFontStyles s) {
    TFont f = font_;
    f.Style = s;
    SetFont(f);
}
void TControl::SetFontName(const std::string& name) {
    TFont f = font_;
    f.Name = name;
    SetFont(f);
}
void TControl::SetFontSize(int points) {
    TFont f = font_;
    f.Size = points;
    SetFont(f);
}
// Turning this on adopts the parent's font at once; turning it off keeps the current font.
void TControl::SetParentFont(bool v) {
    parentFont_ = v;
    if (v && parent_) ApplyParentFont(parent_->Font());
}

void TControl::ApplyParentFont(const TFont& f) {
    if (f == font_) return;
    font_ = f;
    FontChanged();
}

// Recurses through ApplyParentFont. A branch ends at a child with its own font, or at one that
// already has an equal font.
void TControl::FontChanged() {
    Changed(TProp::Font);
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
        for (int i = 0; i < w->ControlCount(); ++i) {
            TControl* c = w->Controls(i);
            if (c->parentFont_) c->ApplyParentFont(font_);
        }
    }
}

void TControl::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Changed(TProp::Color);
}

void TControl::SetPopupMenu(TPopupMenu* m) {
    popupMenu_ = m;
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

bool TControl::DialogChar(char32_t) {
    return false;
}

void TControl::SetPeer(std::unique_ptr<TControlPeer> peer) {
    peer_ = std::move(peer);
}

void TControl::Changed(TProp what) {
    if (peer_ && !Destroying()) peer_->Changed(what);
}

// ------------------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    BeginDestroy();
    // In a form's own destructor the object no longer counts as a TCustomForm, so GetParentForm
    // returns null here, and also for the children deleted below.
    if (TCustomForm* f = GetParentForm(this); f && f != static_cast<TControl*>(this))
        f->ControlDestroying(this);
    // Child controls go with their parent, whoever owns them.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        delete c;  // removes itself from controls_
    }
}

void TWinControl::InsertControl(TControl* c) {
    controls_.push_back(c);
    // Only windowed controls enter the tab list, and a new one comes last in tab order.
    if (auto* w = dynamic_cast<TWinControl*>(c)) tabList_.push_back(w);
    Changed(TProp::Children);
    Realign();
}

void TWinControl::RemoveControl(TControl* c) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    // Compares addresses without a cast: when called from ~TControl, c is no longer a TWinControl
    // and a dynamic_cast would fail.
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), c), tabList_.end());
    if (c->parent_ == this) c->parent_ = nullptr;
    if (!Destroying()) {
        Changed(TProp::Children);
        Realign();
    }
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (!Parent()) return;
    auto& list = Parent()->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The control is already out of the list, so size() counts only its siblings. With three
    // controls, an order of 9 is clamped to 2, the last place.
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

bool TWinControl::CanFocus() const {
    const TCustomForm* form = GetParentForm(this);
    if (!form || !form->Visible()) return false;
    return Showing() && EnabledInTree();
}

bool TWinControl::Focused() const {
    const TCustomForm* form = GetParentForm(this);
    return form && form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    if (!form) throw EInvalidOperation("Cannot focus a window that is not on a form");
    if (form == static_cast<TControl*>(this)) return;
    form->FocusControl(this);
}

// Lists depth first, each container directly before its own descendants.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* w : tabList_) {
        list.push_back(w);
        w->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward,
                                          bool checkTabStop) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    const int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    // If current is not in the list, the start is chosen so that the first step lands on an end:
    // with four entries, going forward starts at 3 and tries 0, going backward starts at 0 and
    // tries 3.
    int start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    // n steps try each entry once, wrapping round; current itself is never returned, so null means
    // no other control qualifies.
    for (int step = 0; step < n; ++step) {
        i = goForward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* w = list[static_cast<size_t>(i)];
        if (w != current && w->CanFocus() && (!checkTabStop || w->TabStop())) return w;
    }
    return nullptr;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    // Must be computed before the base call overwrites the old bounds. A mere move does not lay
    // out the children again.
    const bool resized = width != Width() || height != Height();
    TControl::SetBounds(left, top, width, height);
    if (resized) Realign();
}

void TWinControl::SetVisible(bool v) {
    if (!v && visible_) {
        // A control that disappears gives the focus back to its form.
        if (TCustomForm* f = GetParentForm(this); f && f != static_cast<TControl*>(this))
            f->ControlHiding(this);
    }
    TControl::SetVisible(v);
}

// Gives aligned, visible children their share of a rectangle that shrinks as it goes. In a 200 by
// 100 area, an alTop child of height 20 takes the full width, an alLeft child of width 50 then
// gets height 80, and alClient gets the remaining 150 by 80. The order of the place calls
// therefore decides who owns the corners.
void TWinControl::Realign() {
    if (aligning_ || Destroying()) return;
    aligning_ = true;
    TRect r = AlignRect();
    auto place = [&](TAlign a) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->Align() == a && c->Visible()) list.push_back(c);
        // Controls of one kind stack in the order of their position, creation order breaks ties.
        std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
            switch (a) {
                case TAlign::alTop:
                    return x->Top() < y->Top();
                case TAlign::alBottom:
                    // Bottom and right stacks grow inwards from the edge, so the outermost control
                    // is placed first.
                    return x->Top() > y->Top();
                case TAlign::alLeft:
                    return x->Left() < y->Left();
                case TAlign::alRight:
                    return x->Left() > y->Left();
                default:
                    return false;
            }
        });
        for (TControl* c : list) {
            switch (a) {
                case TAlign::alTop:
                    c->TControl::SetBounds(r.Left, r.Top, r.Width(), c->Height());
                    r.Top += c->Height();
                    break;
                case TAlign::alBottom:
                    r.Bottom -= c->Height();
                    c->TControl::SetBounds(r.Left, r.Bottom, r.Width(), c->Height());
                    break;
                case TAlign::alLeft:
                    c->TControl::SetBounds(r.Left, r.Top, c->Width(), r.Height());
                    r.Left += c->Width();
                    break;
                case TAlign::alRight:
                    r.Right -= c->Width();
                    c->TControl::SetBounds(r.Right, r.Top, c->Width(), r.Height());
                    break;
                case TAlign::alClient:
                    // r is not reduced here, so several alClient children all cover the same
                    // remaining area.
                    c->TControl::SetBounds(r.Left, r.Top, r.Width(), r.Height());
                    break;
                default:
                    break;
            }
            // The qualified calls above bypass TWinControl::SetBounds and its layout step, so
            // nested containers are laid out here.
            if (auto* w = dynamic_cast<TWinControl*>(c)) w->Realign();
        }
    };
    place(TAlign::alTop);
    place(TAlign::alBottom);
    place(TAlign::alLeft);
    place(TAlign::alRight);
    place(TAlign::alClient);
    // Runs with aligning_ still set, so bounds changed in it do not restart this layout.
    ArrangeChildren();
    aligning_ = false;
    Changed(TProp::Layout);
}

bool TWinControl::WantsKey(WORD, TShiftState) const {
    return false;
}
// These defaults leave the key, passed by reference, unchanged.
void TWinControl::DefaultKeyDown(WORD&, TShiftState) {}
void TWinControl::DefaultKeyPress(wchar_t&) {}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

}  // namespace ui
