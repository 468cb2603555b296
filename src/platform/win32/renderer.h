// The Win32 renderer of the component model (the Windows counterpart of the Qt renderer).
//
// Attaching a `TWin32Renderer` makes it the application's user interface: a form gets a
// native window (a top-level window and one child window per control) when it is first
// shown or realised, and keeps it until it is destroyed. Every change of a control's state
// is mirrored onto its window; a person's clicks, typing, focus changes and keys become the
// model's events, entering the model as user actions (errors go to the default error
// display, the silent abort is swallowed). Keys of every control reach the model before
// Windows sees them, in any message loop of the thread (the renderer's own modal loops and
// the host's). Modal forms run their own message loop; non-modal forms live in the host's.
// Message boxes are the renderer's own windows with the buttons "Sim", "Não", "Cancelar"
// and "OK", whatever the language of Windows.
//
// Pixel sizes of the model are designed at 96 DPI: the renderer scales bounds, fonts and
// glyphs by the DPI of the window's monitor (per-monitor aware where Windows offers it).
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/win32/common.h"

namespace w32r {

class TWin32Renderer : public ui::TUserInterface {
  public:
    // Attaches to ui::Application (restoring the previous user interface on destruction).
    TWin32Renderer();
    ~TWin32Renderer() override;
    TWin32Renderer(const TWin32Renderer&) = delete;
    TWin32Renderer& operator=(const TWin32Renderer&) = delete;

    // Creates the windows of `form` and its controls now (they are created on show anyway).
    void Realize(ui::TCustomForm& form);
    // The window of a realised control, or null.
    HWND WindowOf(const ui::TControl* control) const;
    // The realised control of a window (or of its nearest ancestor that has one), or null.
    ui::TControl* ControlOf(HWND window) const;
    // A picture of the realised form's client area.
    TPicture Grab(ui::TCustomForm& form);
    // The DPI the windows are drawn at.
    int Dpi() const;

    // Called (from the modal loop) once a modal form is on screen; tests act there.
    std::function<void(ui::TCustomForm& form)> OnModalShown;
    // When set, answers message boxes in place of a person; returns the answer code.
    std::function<int(const ui::TMessageBoxRequest& box)> OnMessageBox;
    // When set, answers save dialogs in place of a person.
    std::function<std::string(const ui::TSaveDialogRequest& request)> OnSaveDialog;
    // When set, chooses from popup menus in place of a person (the item to click, or null).
    std::function<ui::TMenuItem*(ui::TPopupMenu& menu)> OnPopupMenu;

    // Runs a person's action on the model as the renderer does for clicks and keys.
    void Act(const std::function<void()>& action);
    // Brings the windows of the visible forms up to date as after a person's action
    // (grids redrawn, every pending paint done) and returns where a window shows something
    // other than its control's state: shown or hidden, enabled, place and size, text,
    // check mark, chosen item, a grid's columns and its focused row in view. Empty when
    // they agree (tests compare after every scripted action).
    std::vector<std::string> Mismatches();

    // ui::TUserInterface
    void RunModal(ui::TCustomForm& form) override;
    int MessageBox(const ui::TMessageBoxRequest& box) override;
    std::string SaveFileName(const ui::TSaveDialogRequest& request) override;
    void PopupMenu(ui::TPopupMenu& menu, int x, int y) override;
    void FormShown(ui::TCustomForm& form) override;
    void FormHidden(ui::TCustomForm& form) override;
    void FormDestroying(ui::TCustomForm& form) override;
    void CursorChanged(ui::TCursor cursor) override;
    void ProcessMessages() override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    ui::TUserInterface* previous_;
};

}  // namespace w32r
