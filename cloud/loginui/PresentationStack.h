#pragma once

#include <memory>
#include <vector>

#include "cloud/loginui/ViewController.h"
#include "cloud/loginui/Window.h"

namespace qcs::ui {

// Controllers presented over one another in a window. Presenting one puts
// its view on top at once and says "will appear"; "did appear" follows when
// the presentation time has passed on the frame clock (the deferred call
// queue). The controller underneath is covered: its view is hidden and it is
// not visible until the one above is dismissed. Main thread only.
class PresentationStack {
public:
    // The time a presentation or dismissal takes, in seconds of frame time.
    static constexpr float PRESENTATION_TIME = 0.3f;

    explicit PresentationStack(std::shared_ptr<Window> window);
    ~PresentationStack();

    void present(const std::shared_ptr<ViewController>& controller);
    // Takes the top controller away: "will disappear" now, its view leaves
    // the window and "did disappear" follows after the presentation time;
    // the one underneath shows again. Nothing without a controller.
    void dismissTop();
    const std::shared_ptr<ViewController>& top() const;
    size_t size() const { return m_stack.size(); }
    // Bottom first.
    const std::vector<std::shared_ptr<ViewController>>& controllers() const { return m_stack; }

private:
    std::shared_ptr<Window> m_window;
    std::vector<std::shared_ptr<ViewController>> m_stack;
    // Delayed notifications check it: none reaches a controller after the
    // stack is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qcs::ui
