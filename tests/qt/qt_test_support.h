// Shared pieces of the renderer tests: the offscreen application and a sample window with
// every kind of control, laid out like the module's windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "platform/db/datasource.h"
#include "platform/qt/renderer.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"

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

// A dataset over rows held in memory.
class TMemTable : public db::TDataSet {
  public:
    TMemTable(std::vector<db::TFieldDef> defs, std::vector<std::vector<sys::Variant>> rows)
        : defs_(std::move(defs)), rows_(std::move(rows)) {}
    ~TMemTable() override { CloseSilently(); }

  protected:
    void InternalOpen() override {
        DefineFields(defs_);
        for (const auto& r : rows_) {
            sys::Variant* to = AddRow();
            for (size_t i = 0; i < r.size(); ++i) to[i] = r[i];
        }
    }

  private:
    std::vector<db::TFieldDef> defs_;
    std::vector<std::vector<sys::Variant>> rows_;
};

inline db::TFieldDef Def(const std::string& name, db::TFieldType type) {
    db::TFieldDef d;
    d.Name = name;
    d.DataType = type;
    return d;
}

}  // namespace qttest
