// A grid window outside the renderer, for the grid's tests and its benchmark: the model's
// notices handed to the window as the renderer's peer does.
#pragma once

#include "platform/ui/controls.h"
#include "platform/win32/grid_window.h"

namespace w32test {

class TGridPeer : public ui::TControlPeer {
  public:
    explicit TGridPeer(HWND w) : w_(w) {}
    void Changed(ui::TProp p) override { w32r::GridChanged(w_, p); }

  private:
    HWND w_;
};

}  // namespace w32test
