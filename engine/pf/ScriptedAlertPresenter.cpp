/*
 * Plays a list of button positions against alerts as they are shown. present records each alert
 * and, while a position is left, queues a press of it; press then closes the first open entry in
 * shown and runs its callback, whichever alert queued the press.
 */
#include "engine/pf/ScriptedAlertPresenter.h"

#include <stdexcept>

#include "engine/lang/String.h"
#include "engine/pf/MainThread.h"

namespace pf {

std::deque<int> ScriptedAlertPresenter::parseAnswers(const std::string& text) {
    std::deque<int> answers;
    if (lang::trim(text).empty()) return answers;
    for (const std::string& piece : lang::split(text, ",")) {
        std::string p = lang::trim(piece);
        // At most three digits keep stoi inside the range of int: "999" passes, while "1000" and
        // "-1" throw.
        if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("alert answers are button positions separated by commas, not \"" + text + "\"");
        answers.push_back(std::stoi(p));
    }
    return answers;
}

void ScriptedAlertPresenter::present(const std::string& title, const std::string& message,
                                     const std::vector<std::string>& buttons, Pressed pressed) {
    shown.push_back(Alert{title, message, buttons, std::move(pressed), true});
    if (answers.empty()) return;
    int position = answers.front();
    answers.pop_front();
    // The queued press holds a reference, so the presenter lives until it has run.
    lang::Ptr<ScriptedAlertPresenter> self(this);
    runLaterOnMainThread([self, position] { self->press(position); });
}

bool ScriptedAlertPresenter::press(int position) {
    for (Alert& alert : shown) {
        if (!alert.open) continue;
        if (position < 0 || position >= static_cast<int>(alert.buttons.size())) return false;
        alert.open = false;
        // The callback is copied out because it may show another alert, which can move the entries
        // of shown. The entry is closed first, so a press from inside the callback reaches the
        // next open alert.
        Pressed pressed = alert.pressed;
        if (pressed) pressed(position);
        return true;
    }
    return false;
}

int ScriptedAlertPresenter::openCount() const {
    int n = 0;
    for (const Alert& alert : shown) n += alert.open ? 1 : 0;
    return n;
}

}  // namespace pf
