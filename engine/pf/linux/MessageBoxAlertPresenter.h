#pragma once

#include "engine/pf/AlertPresenter.h"

namespace pf {

// Alerts as the desktop's message boxes (SDL_ShowMessageBox), over the
// host's window when there is one. The box is modal: the call returns once
// the player pressed a button. Return picks the first button, Escape the
// last; closing the box presses nothing. Where no box can be shown (no
// display) that is logged and nothing is pressed.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    void present(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                 Pressed pressed) override;
};

}  // namespace pf
