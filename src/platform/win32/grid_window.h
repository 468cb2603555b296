// The native window of a grid control: a window class of our own that paints band captions
// above column captions, cells as the component model computes them (styles, custom draw,
// check boxes, button editors with their glyph buttons), scroll bars, the focus rectangle
// and an in-place editor, and turns clicks, double clicks, the wheel and the editor's keys
// into the model's events. Only the rows in view are read and painted, so a grid of many
// thousands of rows scrolls as fast as a short one.
//
// Other keys (arrows, Tab, Enter, Escape outside the editor) reach the model through the
// renderer's message loop before Windows sees them. User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/win32/common.h"

namespace w32r {

// Whether a control is a grid this window shows (ui::TcxGrid or ui::TDBGrid).
bool IsGridControl(const ui::TControl& c);

// Creates the native window of grid control `grid`, a child of `parent` placed at the
// control's bounds (scaled to the parent's DPI; the renderer keeps its bounds, visibility
// and enabled state afterwards, as for any control). The window reads everything it paints
// from the model and hands the person's actions to `act`. It lives until destroyed with its
// parent or by DestroyWindow; the control must outlive it.
HWND CreateGridWindow(ui::TControl& grid, HWND parent, ActFn act);

// The model changed (`p` as in ui::TControlPeer::Changed): re-read and repaint.
void GridChanged(HWND grid, ui::TProp p);

// Hands an open in-place editor's text to the model and closes the editor (before a button
// runs, so that the button sees what was typed). Nothing happens when no editor is open.
void CommitGridEdit(HWND grid);

// Adds to `out` where the grid window shows something other than the model: columns other
// than the view's visible ones, the focused row scrolled out of view or rows scrolled past
// the last, an in-place editor on a cell that is no longer focused. `name` names the grid.
void CompareGrid(HWND grid, const std::string& name, std::vector<std::string>& out);

// Whether `window` is a grid window's open in-place editor, which keeps its own keys
// (Enter, Escape, Tab, Ctrl+Enter) instead of handing them to the model.
bool IsGridEditor(HWND window);

}  // namespace w32r
