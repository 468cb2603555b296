// The host application stand-in: loads the module library by path, resolves its four
// exports by name and calls them in the host's order: connection settings, company
// changes, the window, release.
//
// Settings come from a file of KEY=value lines (--settings) or from arguments; the
// password is never taken from the command line: it comes from the settings file, the
// environment variable ALCADAS_PASSWORD, or standard input (--password-stdin).
// The host holds the password: it is non-dumpable, and wipes the password and the
// settings text once the module has them.
// An error raised out of an export is reported with its message and exit code 1.
// With --non-modal the host runs the message loop until the module's last window closes.
// With --picture FILE the host opens the window as usual, saves a picture of the first
// window shown once it is on the screen, and closes each window the module shows, so the
// program ends by itself (for machines where nobody looks at the display).
#include <dlfcn.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "module/exports.h"
#include "platform/base/secret.h"
#include "settings_text.h"

namespace {

// The settings file, read into guarded memory (it may hold the password).
sys::Secret ReadSettingsFile(const std::string& path) {
    sys::Secret text;
    if (sys::ReadSecretFile(path, size_t{1} << 24, text) != 0)
        throw std::runtime_error("cannot read settings file " + path);
    return text;
}

template <typename F>
F Resolve(void* lib, const char* name) {
    dlerror();
    void* sym = dlsym(lib, name);
    if (sym == nullptr) throw std::runtime_error(std::string("export not found: ") + name);
    return reinterpret_cast<F>(sym);
}

// Photographs and closes the module's windows as they come on the screen: the first one
// shown is saved as a PNG picture to `file`. Runs from the event loop of the window's
// modal call; reports whether the picture was saved.
class WindowPicture {
  public:
    explicit WindowPicture(std::string file) : file_(std::move(file)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start(100);
    }
    bool Saved() const { return saved_; }

  private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible()) w = top;
        if (w == nullptr || w->windowHandle() == nullptr || !w->windowHandle()->isExposed()) return;
        if (!taken_) {
            taken_ = true;
            saved_ = w->grab().save(QString::fromStdString(file_), "PNG");
        }
        w->close();
    }

    std::string file_;
    QTimer poll_;
    bool taken_ = false, saved_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Host application: loads the purchase-approval module and opens its window"};
    std::string library, settingsFile, server, user, company, picture;
    bool passwordStdin = false, nonModal = false, noWindow = false;
    std::vector<double> companyChanges;
    app.add_option("--library", library, "path of the module library")->required();
    app.add_option("--settings", settingsFile, "file of KEY=value connection settings");
    app.add_option("--server", server, "SERVER NAME (database locator)");
    app.add_option("--user", user, "USER NAME");
    app.add_option("--company", company, "DEFAULT COMPANY");
    app.add_flag("--password-stdin", passwordStdin, "read the password from standard input");
    app.add_option("--set-company", companyChanges, "company changes to make after connecting");
    app.add_flag("--non-modal", nonModal, "show the window without modality");
    app.add_flag("--no-window", noWindow, "connect and release without opening the window");
    app.add_option("--picture", picture,
                   "save a picture of the window (PNG) once it is shown, then close it");
    CLI11_PARSE(app, argc, argv);
    sys::ProtectProcessMemory();

    std::string settings;
    try {
        // Lines given as arguments come first, so they win over the file's (the first
        // occurrence of a key wins). The text is built in one buffer of its final size,
        // so that no copy of the password is left in a freed one.
        sys::Secret password;
        if (passwordStdin) {
            sys::ReadSecretLine(STDIN_FILENO, password);
        } else if (char* env = std::getenv("ALCADAS_PASSWORD")) {
            password = sys::Secret(std::string_view(env));
            sys::Wipe(env, std::strlen(env));
            ::unsetenv("ALCADAS_PASSWORD");
        }
        sys::Secret file;
        if (!settingsFile.empty()) file = ReadSettingsFile(settingsFile);
        settings = JoinSettings(company, user, server, password.View(), file.View());
    } catch (const std::exception& e) {
        std::cerr << "host: " << e.what() << "\n";
        return 2;
    }

    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::cerr << "host: cannot load " << library << ": " << dlerror() << "\n";
        return 2;
    }
    int rc = 0;
    TLibExit libExit = nullptr;
    static int qtArgc = 1;
    static char qtName[] = "erp_host";
    static char* qtArgv[] = {qtName, nullptr};
    std::unique_ptr<QApplication> qtApp;
    std::unique_ptr<WindowPicture> shot;
    try {
        auto dbSync = Resolve<TDBSyncXE>(lib, "DBSyncXE");
        auto setEmpresa = Resolve<TSetEmpresa>(lib, "SetEmpresa");
        libExit = Resolve<TLibExit>(lib, "LibExit");
        dbSync(0, 0, settings.c_str());
        sys::Wipe(settings);
        for (double c : companyChanges) setEmpresa(c);
        if (!noWindow && !picture.empty()) {
            // The host's own application object, which the module uses for its windows;
            // it lives until the module has been released.
            qtApp = std::make_unique<QApplication>(qtArgc, qtArgv);
            shot = std::make_unique<WindowPicture>(picture);
            Resolve<TEx_F_Alcadas_Compra>(lib, "Ex_F_Alcadas_Compra")(0, true);
            if (!shot->Saved())
                throw std::runtime_error("host: cannot save a picture of the window to " + picture);
        } else if (!noWindow) {
            Resolve<TEx_F_Alcadas_Compra>(lib, "Ex_F_Alcadas_Compra")(0, !nonModal);
            // A window shown without modality lives on in the host's message loop, here
            // the events of the Qt application the module presents its windows with,
            // until no window of it is visible (closing a module window hides it).
            if (nonModal && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                auto janelaVisivel = [] {
                    for (QWindow* w : QGuiApplication::topLevelWindows())
                        if (w->isVisible()) return true;
                    return false;
                };
                while (janelaVisivel())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        rc = 1;
    }
    sys::Wipe(settings);
    try {
        if (libExit != nullptr) libExit();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        rc = 1;
    }
    shot.reset();
    qtApp.reset();
    dlclose(lib);
    return rc;
}
