// Shared pieces of the renderer tests: the offscreen application and a sample window with
// every kind of control, laid out like the module's windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QString>
#include <memory>

#include "platform/db/datasource.h"
#include "platform/qt/renderer.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "ui/ui_test_support.h"

namespace qttest {

// The one QApplication of the test program, offscreen unless a platform was chosen.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        a->setStyle("Fusion");
        return a;
    }();
    return *app;
}

// Rows held in memory, shared with the component-model tests.
using uitest::Def;
using uitest::TMemTable;

// A renderer for offscreen pictures: a message box shown while it presents the windows
// fails the test and is answered cautiously, instead of waiting for a click that never comes.
inline void FailOnMessageBoxes(qtr::TQtRenderer& renderer) {
    renderer.OnMessageBox = [](const ui::TMessageBoxRequest& box) {
        ADD_FAILURE() << "unexpected message box: " << box.Text;
        return (box.Buttons & ui::mbCancel) ? ui::mrCancel
               : (box.Buttons & ui::mbNo)   ? ui::mrNo
                                            : ui::mrOk;
    };
}

// Where the pictures for people go (docs/screenshots/), created when missing.
inline QString ScreenshotPath(const char* file) {
    const std::string dir = std::string(TEST_DATA_DIR) + "/../docs/screenshots";
    QDir().mkpath(QString::fromStdString(dir));
    return QString::fromStdString(dir + "/" + file);
}

}  // namespace qttest
