// The Qt renderer as the module's user interface: attached when a window is first shown,
// released by LibExit.
#include <QApplication>
#include <cstdlib>
#include <memory>

#include "module/exports_internal.h"
#include "platform/base/exceptions.h"
#include "platform/qt/renderer.h"
#include "platform/ui/forms.h"

namespace module {
namespace {

// The module's own Qt objects, made the first time a window must be shown for people:
// the QApplication when the host has none, and the renderer attached to the module's
// application object. Both are released by LibExit.
struct InterfaceQt {
    std::unique_ptr<QApplication> aplicacao;  // only when the module created it
    std::unique_ptr<qtr::TQtRenderer> renderer;
};
InterfaceQt* Qt_ = nullptr;

bool Definida(const char* variavel) {
    const char* v = std::getenv(variavel);
    return v != nullptr && v[0] != '\0';
}

}  // namespace

// Makes sure someone can present the module's windows: a user interface already attached
// (the renderer of an earlier call, or a test's scripted user) is used as it is;
// otherwise the Qt renderer is attached, on the host's QApplication or on one the module
// creates. Without a display (and no Qt platform chosen) a clear error is raised instead
// of letting the window system abort the process.
void GaranteInterface() {
    if (ui::Application->UserInterface() != nullptr) return;
    if (Qt_ == nullptr) Qt_ = new InterfaceQt();
    if (QCoreApplication::instance() == nullptr) {
        if (!Definida("DISPLAY") && !Definida("WAYLAND_DISPLAY") && !Definida("QT_QPA_PLATFORM"))
            throw sys::Exception(
                "Não há tela disponível para mostrar a janela (DISPLAY e WAYLAND_DISPLAY não "
                "estão definidos).");
        static int argc = 1;
        static char nome[] = "M48813_QT31957";
        static char* argv[] = {nome, nullptr};
        Qt_->aplicacao = std::make_unique<QApplication>(argc, argv);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        throw sys::Exception(
            "A aplicação hospedeira não é uma aplicação de janelas: a janela não pode ser "
            "mostrada.");
    }
    Qt_->renderer = std::make_unique<qtr::TQtRenderer>();
}

void LiberaInterface() {
    // The renderer, then the module's own QApplication.
    if (Qt_ != nullptr) {
        Qt_->renderer.reset();
        Qt_->aplicacao.reset();
        delete Qt_;
        Qt_ = nullptr;
    }
}

}  // namespace module
