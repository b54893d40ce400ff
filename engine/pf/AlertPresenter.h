#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// Shows a modal alert with a title, a message and buttons, and says which
// button position the player pressed. Called on the main thread; the press
// arrives there too, once or (when the alert is closed some other way) never.
class AlertPresenter : public lang::Object {
public:
    using Pressed = std::function<void(int position)>;

    // pressed may be empty: the alert is shown and the press goes nowhere.
    virtual void present(const std::string& title, const std::string& message,
                         const std::vector<std::string>& buttons, Pressed pressed) = 0;

    // The presenter in use: the one a test set, else scripted answers when
    // the host was started with --alert-answers, else the desktop's message
    // boxes. Null restores that choice.
    static lang::Ptr<AlertPresenter> get();
    static void set(lang::Ptr<AlertPresenter> presenter);
};

}  // namespace pf
