/*
 * Creates and destroys the two module-wide search dialogs together, publishing the single-choice
 * one only after the other exists.
 */
#include "search/search_dialogs.h"

#include <cassert>

namespace search {

TF_PesquisaGlobalXE* F_PesquisaGlobalXE = nullptr;
TF_PesquisaGlobalXEReport* F_PesquisaGlobalXEReport = nullptr;

void CriaDialogosPesquisa(ui::TComponent* owner) {
    assert(owner != nullptr && "the dialogs belong to the module's application object");
    TF_PesquisaGlobalXE* simples = nullptr;
    if (!F_PesquisaGlobalXE) simples = ui::CreateForm<TF_PesquisaGlobalXE>(owner);
    try {
        if (!F_PesquisaGlobalXEReport)
            F_PesquisaGlobalXEReport = ui::CreateForm<TF_PesquisaGlobalXEReport>(owner);
    } catch (...) {
        // Null if the dialog existed before this call, so an older dialog is kept.
        delete simples;
        throw;
    }
    if (simples) F_PesquisaGlobalXE = simples;
}

void DestroiDialogosPesquisa() {
    TF_PesquisaGlobalXE* simples = F_PesquisaGlobalXE;
    // Cleared before the delete, so code that runs during destruction already finds null.
    F_PesquisaGlobalXE = nullptr;
    delete simples;
    TF_PesquisaGlobalXEReport* multipla = F_PesquisaGlobalXEReport;
    F_PesquisaGlobalXEReport = nullptr;
    delete multipla;
}

}  // namespace search
