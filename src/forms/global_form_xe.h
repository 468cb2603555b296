// The base of the module's framework windows: a fixed-border window centred on the
// screen, with a white toolbar strip across the top, the rule that Enter moves to the
// next field, and the routines that set the update flags of a query's fields.
//
// Event handlers are bound by name in the constructor; a derived window replaces one by
// binding its own handler of the same name. User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"

namespace forms {

class TCF_Global_FormXE : public ui::TForm {
  public:
    explicit TCF_Global_FormXE(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TCF_Global_FormXE"; }

    ui::TPanel* Panel_ToolBar;
    ui::TPanel* Panel_TopToolBar;
    ui::TToolBar* ToolBar1;
    ui::TBevel* Bevel_Panel;
    ui::TPanel* Panel_Separator_1;
    ui::TToolButton* Template_Separator1;

    // Enter moves to the next control in tab order (and never reaches the focused
    // control), except in the platform's data grid, where it moves the selected column
    // one to the right (wrapping to the first) and still reaches the grid.
    void FormKeyPress(ui::TObject* Sender, wchar_t& Key);

    // Makes the fields named in `Keys` (exact names) the row key with exactly
    // {pfInUpdate, pfInWhere, pfInKey}; every other field loses pfInWhere.
    void SetFlagKey(db::TDataSet* DataSet, const std::vector<std::string>& Keys);
    // Gives each named field (any case) exactly `Flags` and makes it not required. A name
    // the dataset lacks raises the field-not-found error; the names before it keep their
    // new flags.
    void SetFlagField(db::TDataSet* DataSet, const std::vector<std::string>& Field,
                      db::TProviderFlags Flags);

  protected:
    // Adds a flat speed button to the toolbar with its glyph above the caption, in the
    // navy bold caption font of the framework's toolbars.
    ui::TSpeedButton* AddToolButton(const std::string& name, const std::string& caption,
                                    const std::string& hint, bool showHint,
                                    const std::string& glyph, int width);
    // Adds a divider of the given width to the toolbar.
    ui::TToolButton* AddToolSeparator(const std::string& name, int width);
};

}  // namespace forms
