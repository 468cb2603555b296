// The module's two search dialogs and their module-wide instances.
//
// `CriaDialogosPesquisa` runs among the library's load steps, after the session object
// exists: it creates `F_PesquisaGlobalXE` and `F_PesquisaGlobalXEReport`, both owned by
// the given owner (the module's application object). `DestroiDialogosPesquisa` runs in
// LibExit: for each dialog it clears the reference and then destroys the dialog. Both
// references are null before the first and after the second. User-interface thread only.
#pragma once

#include "platform/ui/classes.h"
#include "search/pesquisa_global_xe.h"
#include "search/pesquisa_global_xe_report.h"

namespace search {

// The single-choice dialog; null until created.
extern TF_PesquisaGlobalXE* F_PesquisaGlobalXE;
// The multi-choice dialog every caller reuses; null until created.
extern TF_PesquisaGlobalXEReport* F_PesquisaGlobalXEReport;

// Creates both dialogs owned by `owner` (must not be null) and sets the references.
// Dialogs that already exist are kept. If the second creation fails, the first dialog
// is destroyed again and the error reaches the caller.
void CriaDialogosPesquisa(ui::TComponent* owner);

// Clears each reference and destroys its dialog (single-choice first). Safe to call
// when the dialogs do not exist.
void DestroiDialogosPesquisa();

}  // namespace search
