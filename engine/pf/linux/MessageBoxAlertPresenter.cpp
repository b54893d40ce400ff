/*
 * Fills SDL's message box structures from an alert, shows the box and hands the index of the
 * pressed button to the callback. The structures only borrow the caller's strings, which stay
 * alive because the call blocks until the box closes.
 */
#include "engine/pf/linux/MessageBoxAlertPresenter.h"

#include <SDL.h>

#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/Host.h"
#include "engine/lang/Log.h"

namespace pf {

void MessageBoxAlertPresenter::present(const std::string& title, const std::string& message,
                                       const std::vector<std::string>& buttons, Pressed pressed) {
    std::vector<SDL_MessageBoxButtonData> data(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        data[i].buttonid = static_cast<int>(i);
        data[i].text = buttons[i].c_str();
        data[i].flags = 0;
    }
    // A single button gets both flags, so Return and Escape both give index 0; with two, Return
    // gives 0 and Escape 1.
    if (!data.empty()) {
        data.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        data.back().flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    framework::Host* host = framework::Host::getCurrent();
    box.window = host && host->getView() ? host->getView()->getWindow() : nullptr;
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.empty() ? nullptr : data.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        lang::log::write("AlertBox", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "The alert could not be shown: %s", SDL_GetError());
        return;
    }
    // Closing the box leaves -1, which fails the range check, so the callback is not run.
    if (chosen >= 0 && chosen < static_cast<int>(buttons.size()) && pressed) pressed(chosen);
}

}  // namespace pf
