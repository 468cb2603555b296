// Shared pieces of the renderer tests: the picture-test support (offscreen application,
// picture folder, pixel checks) and rows held in memory for sample windows.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/db/datasource.h"
#include "platform/qt/renderer.h"
#include "platform/ui/cxgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "qt/screenshot_support.h"
#include "ui/ui_test_support.h"

namespace qttest {

// Rows held in memory, shared with the component-model tests.
using uitest::Def;
using uitest::TMemTable;

}  // namespace qttest
