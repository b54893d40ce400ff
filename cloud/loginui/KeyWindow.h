#pragma once

#include <memory>

#include "cloud/loginui/Window.h"

namespace qcs::ui {

// The window the cloud's own screens appear in (the age gate, the sharing
// dialog, ...), the one the host draws over the game and hands its touches
// and frame clock to. Held weakly: the host owns it. Web pages lie in it
// too: while a key window is set, it is the pages' host
// (pf::WebViewBackend::Host), each page a PageView among its subviews, in
// their order. Main thread only.
class KeyWindow {
public:
    // Null takes the pages' host away with the window (the pages it holds
    // are then no longer placed).
    static void set(const std::shared_ptr<Window>& window);
    // Null when none was set or it is gone.
    static std::shared_ptr<Window> get();
};

}  // namespace qcs::ui
