// Peers of the controls Windows draws itself: push buttons (drawn by the renderer for
// their glyphs, behaving as native buttons), edits and memos, check and radio boxes,
// combo and lookup combo boxes.
#include <algorithm>

#include "platform/ui/dbctrls.h"
#include "platform/ui/stdctrls.h"
#include "platform/win32/renderer_impl.h"

namespace w32r {

namespace {

// "\n" line ends of the model as Windows edits want them ("\r\n"), and back.
std::wstring ToCrLf(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A line feed that already follows a carriage return stays as it is: "a\nb" becomes
        // "a\r\nb", while "a\r\nb" is unchanged. The test for position 0 keeps the look back
        // inside the string.
        if (s[i] == L'\n' && (i == 0 || s[i - 1] != L'\r')) out += L'\r';
        out += s[i];
    }
    return out;
}
std::wstring FromCrLf(const std::wstring& s) {
    // Drops every carriage return, also one that stands alone: "a\r\nb" becomes "a\nb", and "a\rb"
    // becomes "ab".
    std::wstring out;
    for (wchar_t ch : s)
        if (ch != L'\r') out += ch;
    return out;
}

// The window keeps the caption without its accelerator mark, while Draw takes the caption with the
// mark from the model; Compare therefore strips the model's caption before it looks for a
// difference.
class TButtonPeer : public TPeer {
  public:
    TButtonPeer(TWin32Renderer::Impl& r, ui::TButton& b, HWND parent) : TPeer(r, b), button_(b) {
        // BS_OWNERDRAW leaves clicks, focus and keys to Windows but draws nothing, so frame,
        // default border and focus mark all come from Draw.
        Create(L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, 0, parent);
    }
    void Command(WORD code) override {
        if (code != BN_CLICKED) return;
        ui::TButton* b = &button_;
        r_.Act([b] { b->Click(); });
    }
    bool Message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        if (msg != WM_DRAWITEM) return TPeer::Message(msg, wp, lp, result);
        // For WM_DRAWITEM, `lp` points to a structure that is valid only during the message, so
        // the drawing is done at once.
        Draw(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        result = TRUE;
        return true;
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        if (WindowText(hwnd_) != Wide(ui::StripAccel(button_.Caption())))
            out.push_back(Who() + " shows \"" + Utf8(WindowText(hwnd_)) +
                          "\", the model's caption is \"" + button_.Caption() + "\"");
    }

  protected:
    void Sync(ui::TProp p) override {
        if (p == ui::TProp::Caption) SetWindowTextW(hwnd_, Wide(ui::StripAccel(button_.Caption())).c_str());
        TPeer::Sync(p);
    }

  private:
    void Draw(const DRAWITEMSTRUCT& di) {
        HDC dc = di.hDC;
        RECT r = di.rcItem;
        const bool pressed = (di.itemState & ODS_SELECTED) != 0;
        const bool focused = (di.itemState & ODS_FOCUS) != 0;
        const bool enabled = button_.EnabledInTree();
        auto* cx = dynamic_cast<ui::TcxButton*>(&button_);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // A flat button has no frame until it is pressed. The black border of a default or focused
        // button belongs to the frame and is left out with it.
        if (!(cx && cx->Flat) || pressed) {
            if (button_.Default || focused) {
                FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                // The frame moves in by one pixel, so that it does not cover the black border.
                InflateRect(&r, -1, -1);
            }
            DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED | DFCS_FLAT : 0));
        }
        const int shift = pressed ? 1 : 0;
        HGDIOBJ old = SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, enabled ? ToColorRef(button_.Font().Color, GetSysColor(COLOR_BTNTEXT))
                                 : GetSysColor(COLOR_GRAYTEXT));
        const std::wstring text = Wide(button_.Caption());
        RECT measure{0, 0, 10000, 0};
        DrawTextW(dc, text.c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
        const int tw = text.empty() ? 0 : measure.right;
        const int gs = cx && !cx->Glyph().Stock.empty() ? S(16) : 0;
        // The gap counts only between a glyph and a text; either one alone is centred without it.
        const int gap = gs && tw ? S(4) : 0;
        // Centred in the whole item and not in the shrunken `r`, so the content does not shift
        // when the focus border appears. With a width of 100, a glyph of 16, a gap of 4 and a text
        // of 40, it starts at (100 - 60) / 2 = 20.
        const int left = (di.rcItem.left + di.rcItem.right - gs - gap - tw) / 2 + shift;
        if (gs) {
            const int top = (di.rcItem.top + di.rcItem.bottom - gs) / 2 + shift;
            DrawStockGlyph(dc, cx->Glyph().Stock, RECT{left, top, left + gs, top + gs}, enabled);
        }
        RECT tr{left + gs + gap, di.rcItem.top + shift, left + gs + gap + tw + 1, di.rcItem.bottom + shift};
        UINT flags = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
        // Windows sets ODS_NOACCEL while accelerator underlines are to stay hidden; the ampersand
        // is then still left out, but no letter is underlined.
        if (di.itemState & ODS_NOACCEL) flags |= DT_HIDEPREFIX;
        DrawTextW(dc, text.c_str(), -1, &tr, flags);
        SelectObject(dc, old);
        if (focused) {
            RECT fr = di.rcItem;
            InflateRect(&fr, -S(4), -S(4));
            // DrawFocusRect inverts pixels, so a second call on the same place would remove the
            // mark. That does not happen here, because each Draw starts by filling the whole item.
            DrawFocusRect(dc, &fr);
        }
    }
    ui::TButton& button_;
};

// One peer for single-line edits and memos. `memo_` decides whether line ends are converted:
// ToCrLf on the way to the window, FromCrLf on the way back and in Compare.
class TEditPeer : public TPeer {
  public:
    TEditPeer(TWin32Renderer::Impl& r, ui::TCustomEdit& e, HWND parent, bool memo)
        : TPeer(r, e), edit_(e), memo_(memo) {
        // In a dialog, ES_WANTRETURN makes Enter start a new line in a memo instead of pressing
        // the default button. A single-line edit scrolls sideways instead of stopping at its right
        // edge.
        DWORD style = WS_TABSTOP | ES_LEFT;
        if (memo)
            style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_WANTRETURN;
        else
            style |= ES_AUTOHSCROLL;
        if (e.PasswordChar != 0) style |= ES_PASSWORD;
        Create(L"EDIT", style, WS_EX_CLIENTEDGE, parent);
        // A MaxLength of zero or less leaves Windows' own limit in place. The limit holds for what
        // the user enters, not for text set by SetWindowTextW.
        if (e.MaxLength > 0) SendMessageW(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(e.MaxLength), 0);
    }
    void Command(WORD code) override {
        // EN_CHANGE can also come from the peer's own SetWindowTextW; `syncing_` keeps that text
        // from going back to the model as if typed.
        if (code != EN_CHANGE || syncing_) return;
        const std::string text = Utf8(memo_ ? FromCrLf(WindowText(hwnd_)) : WindowText(hwnd_));
        if (text == edit_.Text()) return;
        ui::TCustomEdit* e = &edit_;
        r_.Act([e, text] { e->SetText(text); });
    }
    HBRUSH ChildColors(HDC dc, TPeer&) override {
        // Read-only edits keep the system's grey unless the model gives them a colour.
        const ui::TColor color = edit_.Color();
        // These four colours count as "no colour chosen", and the grey or white rule below then
        // decides.
        const bool own = color != ui::clWindow && color != ui::clBtnFace && color != ui::clNone &&
                         color != ui::clDefault;
        SetTextColor(dc, edit_.EnabledInTree()
                             ? ToColorRef(edit_.Font().Color, GetSysColor(COLOR_WINDOWTEXT))
                             : GetSysColor(COLOR_GRAYTEXT));
        // The model's own colour wins, also for a read-only or disabled edit; next comes grey for
        // those two states, and last the normal window colour.
        const COLORREF bg = own ? ToColorRef(color, 0)
                            : (edit_.ReadOnly() || !edit_.EnabledInTree()) ? GetSysColor(COLOR_BTNFACE)
                                                                           : GetSysColor(COLOR_WINDOW);
        SetBkColor(dc, bg);
        // SetBkColor reaches only the area behind the letters. The brush fills the rest, so both
        // must have the same colour.
        return BrushOf(bg);
    }
    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        const std::wstring shown = memo_ ? FromCrLf(WindowText(hwnd_)) : WindowText(hwnd_);
        if (shown != (memo_ ? FromCrLf(Wide(edit_.Text())) : Wide(edit_.Text())))
            out.push_back(Who() + " shows \"" + Utf8(shown) + "\", the model's text is \"" +
                          edit_.Text() + "\"");
        const bool readOnly = (GetWindowLongW(hwnd_, GWL_STYLE) & ES_READONLY) != 0;
        if (readOnly != edit_.ReadOnly())
            out.push_back(Who() + (readOnly ? " is read-only, the model's is not"
                                            : " is editable, the model's is read-only"));
    }

  protected:
    void Sync(ui::TProp p) override {
        switch (p) {
            case ui::TProp::Text: {
                const std::wstring t = memo_ ? ToCrLf(Wide(edit_.Text())) : Wide(edit_.Text());
                // The text is written only when it differs: SetWindowTextW puts the caret back to
                // the start, which would disturb someone typing whenever the model reports the
                // change.
                if (WindowText(hwnd_) != t) SetWindowTextW(hwnd_, t.c_str());
                break;
            }
            case ui::TProp::ReadOnly:
                SendMessageW(hwnd_, EM_SETREADONLY, edit_.ReadOnly(), 0);
                break;
            case ui::TProp::Other:
                // A start of 0 and an end of -1 select everything. When AllSelected() is false,
                // the present selection is left alone.
                if (edit_.AllSelected()) SendMessageW(hwnd_, EM_SETSEL, 0, -1);
                break;
            default:
                TPeer::Sync(p);
                break;
        }
    }

  private:
    ui::TCustomEdit& edit_;
    bool memo_;
};

// One peer for check boxes and radio buttons. `Box` has to offer Checked, SetChecked, Caption and
// Font; `radio_` settles the style and what a click means.
template <class Box>
class TCheckPeer : public TPeer {
  public:
    TCheckPeer(TWin32Renderer::Impl& r, Box& c, HWND parent, bool radio)
        : TPeer(r, c), box_(c), radio_(radio) {
        // Neither style is one of the automatic ones, so Windows does not change the mark on a
        // click; it changes only through BM_SETCHECK in Sync.
        Create(L"BUTTON", (radio ? BS_RADIOBUTTON : BS_CHECKBOX) | WS_TABSTOP, 0, parent);
    }
    void Command(WORD code) override {
        if (code != BN_CLICKED) return;
        Box* c = &box_;
        // Clicking a radio button always checks it; a check box toggles.
        const bool value = radio_ ? true : !box_.Checked();
        r_.Act([c, value] { c->SetChecked(value); });
        // The mark is read back from the model after the action, so the window shows what the
        // model holds even if it did not take the new value.
        Changed(ui::TProp::Checked);
    }
    HBRUSH ChildColors(HDC dc, TPeer&) override {
        const COLORREF bg = Background();
        SetBkColor(dc, bg);
        SetTextColor(dc, ToColorRef(box_.Font().Color, GetSysColor(COLOR_BTNTEXT)));
        return BrushOf(bg);
    }
    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        const bool checked = SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (checked != box_.Checked())
            out.push_back(Who() + (checked ? " is checked, the model's is not"
                                           : " is not checked, the model's is"));
    }

  protected:
    void Sync(ui::TProp p) override {
        if (p == ui::TProp::Checked)
            SendMessageW(hwnd_, BM_SETCHECK, box_.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
        else if (p == ui::TProp::Caption)
            SetWindowTextW(hwnd_, Wide(box_.Caption()).c_str());
        else
            TPeer::Sync(p);
    }

  private:
    Box& box_;
    bool radio_;
};

// Combo boxes: the window's height includes its drop-down list.
class TComboPeerBase : public TPeer {
  public:
    using TPeer::TPeer;

  protected:
    // Windows takes a combo box's height to include its list, so 200 pixels are added for that: at
    // 96 DPI a control 21 high gets a window of 221. The index -1 addresses the closed box, whose
    // inner height is 21 - 6 = 15 here and at least 8.
    void SyncBounds() {
        SetWindowPos(hwnd_, nullptr, S(c_.Left()), S(c_.Top()), S(c_.Width()), S(c_.Height()) + S(200),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // The closed box as high as the model's control, at any DPI.
        SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                     std::max(S(c_.Height()) - S(6), 8));
    }
};

class TComboPeer : public TComboPeerBase {
  public:
    TComboPeer(TWin32Renderer::Impl& r, ui::TComboBox& c, HWND parent) : TComboPeerBase(r, c), combo_(c) {
        // Only csDropDown gets a field to type in; each other style becomes a plain list to choose
        // from.
        const DWORD style = c.Style == ui::TComboBoxStyle::csDropDown ? CBS_DROPDOWN | CBS_AUTOHSCROLL
                                                                       : CBS_DROPDOWNLIST;
        Create(L"COMBOBOX", style | WS_VSCROLL | WS_TABSTOP, 0, parent);
    }
    void Command(WORD code) override {
        if (syncing_) return;
        ui::TComboBox* c = &combo_;
        // This code comes when a choice is accepted; closing the list without choosing does not
        // change the model.
        if (code == CBN_SELENDOK) {
            const int i = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
            // With nothing chosen CB_GETCURSEL gives -1, which must not reach Select as an index.
            if (i >= 0) r_.Act([c, i] { c->Select(i); });
        } else if (code == CBN_EDITCHANGE) {
            const std::string text = Utf8(WindowText(hwnd_));
            // The text is captured by value. OnChange is called here after SetText, and only if a
            // handler is set.
            r_.Act([c, text] {
                c->SetText(text);
                if (c->OnChange) c->OnChange(c);
            });
        }
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        const int count = static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0));
        if (count != static_cast<int>(combo_.Items().size()))
            out.push_back(Who() + " lists " + std::to_string(count) + " items, the model " +
                          std::to_string(combo_.Items().size()));
        const int chosen = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
        if (chosen != combo_.ItemIndex())
            out.push_back(Who() + " has item " + std::to_string(chosen) + " chosen, the model " +
                          std::to_string(combo_.ItemIndex()));
        // Only the editable style can show a text that is not in the list, so only there is the
        // text compared as well.
        if (combo_.Style == ui::TComboBoxStyle::csDropDown &&
            WindowText(hwnd_) != Wide(combo_.Text()))
            out.push_back(Who() + " shows \"" + Utf8(WindowText(hwnd_)) +
                          "\", the model's text is \"" + combo_.Text() + "\"");
    }

  protected:
    void Sync(ui::TProp p) override {
        if (p == ui::TProp::Items) {
            // Emptying the list also drops the chosen item, so the choice is set again once the
            // list is full.
            SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
            // Without CBS_SORT each string goes to the end, so positions in the window and in the
            // model stay the same. Select and ItemIndex rely on that.
            for (const auto& s : combo_.Items())
                SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(s).c_str()));
            Sync(ui::TProp::ItemIndex);
        } else if (p == ui::TProp::ItemIndex || p == ui::TProp::Text) {
            // CB_SETCURSEL comes first because it changes the text field, and an index of -1
            // empties it. The model's text is then put back where it differs, for example when it
            // was typed and is not in the list.
            SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.ItemIndex()), 0);
            if (combo_.Style == ui::TComboBoxStyle::csDropDown && WindowText(hwnd_) != Wide(combo_.Text()))
                SetWindowTextW(hwnd_, Wide(combo_.Text()).c_str());
        } else if (p == ui::TProp::Bounds) {
            SyncBounds();
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    ui::TComboBox& combo_;
};

// The list holds one string per row of the model's list in the same order, so a position in the
// window is directly a row number for SelectListRow and KeyRow.
class TLookupPeer : public TComboPeerBase {
  public:
    TLookupPeer(TWin32Renderer::Impl& r, ui::TDBLookupComboBox& c, HWND parent)
        : TComboPeerBase(r, c), combo_(c) {
        Create(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, parent);
    }
    void Command(WORD code) override {
        if (syncing_ || code != CBN_SELENDOK) return;
        const int i = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
        ui::TDBLookupComboBox* c = &combo_;
        if (i >= 0) r_.Act([c, i] { c->SelectListRow(i); });
    }

    void Compare(std::vector<std::string>& out) const override {
        TPeer::Compare(out);
        const int count = static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0));
        if (count != combo_.ListCount())
            out.push_back(Who() + " lists " + std::to_string(count) + " rows, the model " +
                          std::to_string(combo_.ListCount()));
        const int chosen = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
        // Row numbers mean the same only when both lists are equally long; otherwise the
        // difference in count is reported and not the choice as well.
        if (count == combo_.ListCount() && chosen != combo_.KeyRow())
            out.push_back(Who() + " has row " + std::to_string(chosen) + " chosen, the model " +
                          std::to_string(combo_.KeyRow()));
    }

  protected:
    void Sync(ui::TProp p) override {
        if (p == ui::TProp::Items) {
            SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
            const int n = combo_.ListCount();
            for (int i = 0; i < n; ++i)
                SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(combo_.ListText(i)).c_str()));
            SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.KeyRow()), 0);
        } else if (p == ui::TProp::ItemIndex || p == ui::TProp::Data) {
            // A different number of rows means the window's list is out of date, so it is filled
            // again, and that branch also sets the choice. With equal counts only the choice
            // moves, which spares reading all the rows.
            if (SendMessageW(hwnd_, CB_GETCOUNT, 0, 0) != combo_.ListCount()) {
                Sync(ui::TProp::Items);
                return;
            }
            SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.KeyRow()), 0);
        } else if (p == ui::TProp::Bounds) {
            SyncBounds();
        } else {
            TPeer::Sync(p);
        }
    }

  private:
    ui::TDBLookupComboBox& combo_;
};

}  // namespace

// TMemo is tested before TCustomEdit, its base, which would match it too and make it a single-line
// edit. Null means that none of these controls fits and no window was created.
std::unique_ptr<TPeer> MakeNativePeer(TWin32Renderer::Impl& r, ui::TControl& c, HWND parent) {
    if (auto* b = dynamic_cast<ui::TButton*>(&c)) return std::make_unique<TButtonPeer>(r, *b, parent);
    if (auto* m = dynamic_cast<ui::TMemo*>(&c)) return std::make_unique<TEditPeer>(r, *m, parent, true);
    if (auto* e = dynamic_cast<ui::TCustomEdit*>(&c))
        return std::make_unique<TEditPeer>(r, *e, parent, false);
    if (auto* cb = dynamic_cast<ui::TCheckBox*>(&c))
        return std::make_unique<TCheckPeer<ui::TCheckBox>>(r, *cb, parent, false);
    if (auto* rb = dynamic_cast<ui::TRadioButton*>(&c))
        return std::make_unique<TCheckPeer<ui::TRadioButton>>(r, *rb, parent, true);
    if (auto* co = dynamic_cast<ui::TComboBox*>(&c)) return std::make_unique<TComboPeer>(r, *co, parent);
    if (auto* lk = dynamic_cast<ui::TDBLookupComboBox*>(&c))
        return std::make_unique<TLookupPeer>(r, *lk, parent);
    return nullptr;
}

}  // namespace w32r
