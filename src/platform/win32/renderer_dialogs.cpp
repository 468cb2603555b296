// The renderer's dialogs: message boxes (a form of the component model with the
// system's captions in Portuguese, shown by the renderer itself), the save dialog and
// popup menus.
#include <algorithm>
#include <memory>

#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "platform/win32/renderer_impl.h"

#include <commdlg.h>

namespace w32r {

namespace {

// The answer Escape and the close box give: as cautious as the box allows.
int CautiousAnswer(const ui::TMessageBoxRequest& box) {
    // Cancel is preferred over No, and No over OK: a box with Yes, No and Cancel gives mrCancel,
    // one with Yes and No gives mrNo. The constructor uses this to pick the button that Escape
    // presses and MessageBox to translate the close box, so the two stay in step.
    return (box.Buttons & ui::mbCancel) ? ui::mrCancel
           : (box.Buttons & ui::mbNo)   ? ui::mrNo
                                        : ui::mrOk;
}

// The message box: the type's icon, the text and one button per answer, laid out in the
// model's pixels like any other form.
class TMessageForm : public ui::TForm {
  public:
    explicit TMessageForm(const ui::TMessageBoxRequest& box) : ui::TForm(nullptr) {
        SetCaption(box.Caption.empty() ? ui::MessageBoxTitle(box.Type) : box.Caption);
        SetBorderStyle(ui::TFormBorderStyle::bsDialog);
        SetBorderIcons(ui::biSystemMenu);
        SetPosition(ui::TPosition::poScreenCenter);
        // The text is measured below with this same font object, so a font change must be made
        // here or the label's size no longer fits its text.
        ui::TFont font;
        font.Name = "Tahoma";
        SetFont(font);
        const int iconSize = box.Type == ui::TMsgDlgType::mtCustom ? 0 : 32;
        auto* text = new ui::TLabel(this);
        text->SetParent(this);
        text->AutoSize = false;
        // These flags must match those in MeasureWrapped, or the two measurements would treat tabs
        // and ampersands differently.
        const SIZE size = MeasureText(font, Wide(box.Text), DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        // Text up to 420 pixels wide keeps its measured size. A text 600 wide is limited to 420
        // and measured again, because wrapping makes it taller.
        const int textWidth = std::min<int>(size.cx, 420);
        const SIZE wrapped = textWidth < size.cx ? MeasureWrapped(font, box.Text, textWidth) : size;
        const int left = 16 + (iconSize ? iconSize + 12 : 0);
        // Text lower than the icon is centred beside it: 14 pixels of text next to the 32 pixel
        // icon start at 16 + 9 = 25. The max keeps taller text, or a box without an icon, at 16.
        text->SetBounds(left, 16 + std::max<int>(0, (iconSize - wrapped.cy) / 2), textWidth + 4, wrapped.cy);
        // The text is shown as it is: an ampersand is no accelerator here.
        std::string caption;
        // "R&D" becomes "R&&D". The size above comes from the undoubled text, measured with
        // DT_NOPREFIX, so the added characters do not widen the label.
        for (char ch : box.Text) {
            caption += ch;
            if (ch == '&') caption += '&';
        }
        text->SetCaption(caption);
        text->SetName("Texto");
        icon = box.Type;
        // The order of this table is the order of the buttons from left to right, whatever the
        // order of the bits in Buttons.
        const struct {
            ui::TMsgDlgBtn button;
            const char* caption;
        } order[] = {{ui::mbYes, "&Sim"}, {ui::mbNo, "&Não"}, {ui::mbOK, "OK"}, {ui::mbCancel, "Cancelar"}};
        std::vector<ui::TButton*> buttons;
        const int cautious = CautiousAnswer(box);
        for (const auto& o : order) {
            if (!(box.Buttons & o.button)) continue;
            auto* b = new ui::TButton(this);
            b->SetParent(this);
            b->SetCaption(o.caption);
            b->SetName(ui::StripAccel(o.caption));
            b->ModalResult = ui::ButtonResult(o.button);
            // When DefaultAnswer matches none of the buttons shown, no button is the default and
            // the first one takes the focus further down.
            b->Default = b->ModalResult == box.DefaultAnswer;
            b->Cancel = b->ModalResult == cautious;
            b->SetTabStop(true);
            buttons.push_back(b);
        }
        const int bw = 80, bh = 25, gap = 8;
        // Two buttons take 2 * 88 - 8 = 168. With an icon and text 200 wide, the form is max(60 +
        // 200 + 24, 168 + 32) = 284 wide and the row starts at x = 58.
        const int rowWidth = static_cast<int>(buttons.size()) * (bw + gap) - gap;
        const int width = std::max<int>(left + textWidth + 24, rowWidth + 32);
        const int top = 16 + std::max<int>(iconSize, wrapped.cy) + 18;
        int x = (width - rowWidth) / 2;
        for (ui::TButton* b : buttons) {
            b->SetBounds(x, top, bw, bh);
            x += bw + gap;
            if (b->Default) SetActiveControl(b);
        }
        if (ActiveControl() == nullptr && !buttons.empty()) SetActiveControl(buttons.front());
        SetClientSize(width, top + bh + 14);
    }
    ui::TMsgDlgType icon;

  private:
    // Finds the height of the text when wrapped at `width`; DT_CALCRECT makes DrawTextW only grow
    // the rectangle, without drawing. The font is taken at 96 DPI so that the result is in the
    // model's pixels.
    static SIZE MeasureWrapped(const ui::TFont& font, const std::string& text, int width) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, FontOf(font, 96));
        RECT r{0, 0, width, 0};
        const std::wstring w = Wide(text);
        DrawTextW(dc, w.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT);
        // The old font goes back before the release, as the device context must not be returned
        // with ours still selected.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return SIZE{r.right, r.bottom};
    }
};

}  // namespace

// The icon of a message box form (peer_drawn.cpp draws it), or null for other forms.
LPCWSTR MessageFormIcon(const ui::TCustomForm& form) {
    // TMessageForm is visible only in this file, so the cast that recognises it has to be made
    // here. The results are identifiers of system icons, not loaded handles.
    auto* box = dynamic_cast<const TMessageForm*>(&form);
    if (box == nullptr) return nullptr;
    switch (box->icon) {
        case ui::TMsgDlgType::mtWarning:
            return IDI_WARNING;
        case ui::TMsgDlgType::mtError:
            return IDI_ERROR;
        case ui::TMsgDlgType::mtInformation:
            return IDI_INFORMATION;
        case ui::TMsgDlgType::mtConfirmation:
            return IDI_QUESTION;
        default:
            return nullptr;
    }
}

int TWin32Renderer::MessageBox(const ui::TMessageBoxRequest& box) {
    if (OnMessageBox) return OnMessageBox(box);
    auto form = std::make_unique<TMessageForm>(box);
    form->DoCreate();
    // The flag is copied before CursorChanged is called, so restoring the hourglass does not
    // depend on what happens to it while the box is open.
    const bool wait = impl_->waitCursor;
    if (wait) CursorChanged(ui::TCursor::crDefault);
    // A box with Yes and No has no button that gives mrCancel, so that result is turned into mrNo
    // below.
    const int answer = form->ShowModal();
    if (wait) CursorChanged(ui::TCursor::crHourGlass);
    // Closed by its close box: the cautious answer.
    return answer == ui::mrCancel && !(box.Buttons & ui::mbCancel) ? CautiousAnswer(box) : answer;
}

std::string TWin32Renderer::SaveFileName(const ui::TSaveDialogRequest& request) {
    if (OnSaveDialog) return OnSaveDialog(request);
    // "Arquivos CSV (*.csv)" -> description, then the patterns in the parentheses.
    std::wstring filter = Wide(request.Filter);
    // In "Arquivos CSV (*.csv)" the last parentheses are at 13 and 19, giving the five characters
    // "*.csv". Without parentheses, or with nothing between them, every file is listed.
    std::wstring pattern = L"*.*";
    const size_t open = filter.rfind(L'('), close = filter.rfind(L')');
    if (open != std::wstring::npos && close != std::wstring::npos && close > open + 1)
        pattern = filter.substr(open + 1, close - open - 1);
    if (filter.empty()) filter = L"*.*";
    // The dialog expects pairs of null-terminated strings closed by an extra null. The nulls are
    // appended as characters because a literal would end at the first one.
    std::wstring filters = filter + L'\0' + pattern + L'\0' + L'\0';
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring suggested = Wide(request.FileName);
    // At most 32767 characters are copied, which leaves the last zero as terminator; the dialog
    // writes its answer into the same buffer.
    std::copy_n(suggested.begin(), std::min(suggested.size(), name.size() - 1), name.begin());
    // The dialog structure only points into these strings, so they must outlive the
    // GetSaveFileNameW call.
    const std::wstring title = Wide(request.Title), ext = Wide(request.DefaultExt);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filters.c_str();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    // Cancelling and a failure of the dialog both give an empty name.
    if (!GetSaveFileNameW(&ofn)) return {};
    return Utf8(name.data());
}

void TWin32Renderer::PopupMenu(ui::TPopupMenu& menu, int x, int y) {
    ui::TRef<ui::TMenuItem> chosen;
    if (OnPopupMenu) {
        chosen = OnPopupMenu(menu);
    } else {
        std::vector<ui::TMenuItem*> items;
        // Builds one menu level and calls itself for submenus, collecting the items that can be
        // chosen in `items`.
        std::function<HMENU(ui::TMenuItem*)> build = [&](ui::TMenuItem* parent) {
            HMENU m = CreatePopupMenu();
            for (int i = 0; i < parent->Count(); ++i) {
                ui::TMenuItem* item = parent->Items(i);
                if (!item->Visible()) continue;
                if (item->IsLine()) {
                    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
                    continue;
                }
                std::wstring text = Wide(item->Caption());
                if (item->ShortCut()) text += L"\t" + Wide(ui::ShortCutToText(item->ShortCut()));
                if (item->Count() > 0) {
                    AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(build(item)), text.c_str());
                    continue;
                }
                // The item is stored before its identifier is taken from the size, so identifiers
                // start at 1 and 0 remains free for "nothing chosen". Separators and submenu
                // headings get no entry.
                items.push_back(item);
                UINT flags = MF_STRING;
                if (!item->Enabled()) flags |= MF_GRAYED;
                if (item->Checked()) flags |= MF_CHECKED;
                AppendMenuW(m, flags, items.size(), text.c_str());
            }
            return m;
        };
        HMENU m = build(menu.Items());
        HWND owner = GetActiveWindow();
        const UINT id = static_cast<UINT>(TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0,
                                                         owner, nullptr));
        // This also destroys the submenus, since they are attached to `m`.
        DestroyMenu(m);
        if (id >= 1 && id <= items.size()) chosen = items[id - 1];
    }
    if (!chosen) return;
    // The click runs through Act so that it enters the model like any other user action. The
    // reference is tested again inside, just before use.
    impl_->Act([chosen] {
        if (ui::TMenuItem* i = chosen.get()) i->Click();
    });
}

}  // namespace w32r
