#include "cloud/loginui/KeyWindow.h"

namespace qcs::ui {

namespace {
std::weak_ptr<Window>& held() {
    static std::weak_ptr<Window> window;
    return window;
}
}  // namespace

void KeyWindow::set(const std::shared_ptr<Window>& window) { held() = window; }

std::shared_ptr<Window> KeyWindow::get() { return held().lock(); }

}  // namespace qcs::ui
