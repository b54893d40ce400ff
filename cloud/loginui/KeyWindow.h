#pragma once

#include <memory>

#include "cloud/loginui/Window.h"

namespace qcs::ui {

// The window the cloud's own screens appear in (the age gate, the sharing
// dialog, ...), the one the host draws over the game and hands its touches
// and frame clock to. Held weakly: the host owns it. Main thread only.
class KeyWindow {
public:
    static void set(const std::shared_ptr<Window>& window);
    // Null when none was set or it is gone.
    static std::shared_ptr<Window> get();
};

}  // namespace qcs::ui
