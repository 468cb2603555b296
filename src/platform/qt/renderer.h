// The Qt 6 Widgets renderer of the component model.
//
// Attaching a `TQtRenderer` makes it the application's user interface: a form gets real
// widgets (a top-level dialog and one widget per control) when it is first shown or
// realised, and keeps them until it is destroyed. Every change of a control's state is
// mirrored onto its widget; a person's clicks, typing, focus changes and keys become the
// model's events, entering the model as user actions (errors go to the default error
// display, the silent abort is swallowed). Modal forms run a nested event loop; message
// boxes are Qt message boxes with the buttons "Sim", "Não", "Cancelar" and "OK".
//
// Requires a QApplication created before the renderer; user-interface thread only.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/forms.h"

class QWidget;

namespace qtr {

class TQtRenderer : public ui::TUserInterface {
  public:
    // Attaches to ui::Application (restoring the previous user interface on destruction).
    TQtRenderer();
    ~TQtRenderer() override;
    TQtRenderer(const TQtRenderer&) = delete;
    TQtRenderer& operator=(const TQtRenderer&) = delete;

    // Creates the widgets of `form` and its controls now (they are created on show anyway).
    void Realize(ui::TCustomForm& form);
    // The widget of a realised control, or null.
    QWidget* WidgetOf(const ui::TControl* control) const;
    // Paints the realised form (client area) into an image; works offscreen.
    QImage Grab(ui::TCustomForm& form);

    // Called (from the event loop) once a modal form is on screen; tests act there.
    std::function<void(ui::TCustomForm& form)> OnModalShown;
    // When set, answers message boxes in place of a person (offscreen tests, where nobody
    // could click a real box and its loop would never end); returns the answer code.
    std::function<int(const ui::TMessageBoxRequest& box)> OnMessageBox;
    // When set, answers save dialogs in place of a person (offscreen tests).
    std::function<std::string(const ui::TSaveDialogRequest& request)> OnSaveDialog;

    // Brings the widgets of the visible forms up to date as after a person's action (grids
    // repainted, pending paints done) and returns where a widget shows something other than
    // its control's state: shown or hidden, enabled, place and size, text, check mark, chosen
    // item or tab, a grid's rows and columns and its focused row in view. Empty when they
    // agree (tests compare after every scripted action).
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

// A stock glyph ("new", "edit", "delete", ...; see ui::TGlyph) drawn at `size` pixels.
QPixmap StockGlyph(const std::string& name, int size, bool enabled = true);
// The font family used for a platform font name (the classic dialog fonts map to DejaVu Sans).
QString FontFamily(const std::string& name);

}  // namespace qtr
