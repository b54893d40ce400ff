/*
 * Keeps the process's one Screen in a function-local static, built on first use.
 */
#include "cloud/loginui/Screen.h"

namespace qcs::ui {
namespace {
Screen& held() {
    static Screen screen;
    return screen;
}
}  // namespace

const Screen& Screen::current() { return held(); }
void Screen::set(const Screen& screen) { held() = screen; }

}  // namespace qcs::ui
