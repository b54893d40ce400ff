#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/pf/AlertPresenter.h"

namespace pf {

// Answers alerts from a script of button positions, one per alert in the
// order they are shown, each in the main loop's turn after the showing (at
// once without a loop). An alert shown when the script has run out stays
// open until a test presses one of its buttons.
class ScriptedAlertPresenter : public AlertPresenter {
public:
    struct Alert {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        Pressed pressed;
        bool open = true;
    };

    ScriptedAlertPresenter() = default;
    explicit ScriptedAlertPresenter(std::deque<int> answers) : answers(std::move(answers)) {}

    // "2,0" → {2, 0}; throws std::invalid_argument for anything else.
    static std::deque<int> parseAnswers(const std::string& text);

    void present(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                 Pressed pressed) override;

    // Presses position on the oldest open alert (on the calling thread);
    // false when none is open or it has no such button.
    bool press(int position);
    // The number of alerts still open.
    int openCount() const;

    std::deque<int> answers;
    std::vector<Alert> shown;
};

}  // namespace pf
