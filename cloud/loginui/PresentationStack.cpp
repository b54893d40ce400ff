/*
 * Keeps the presented controllers in a vector, the top one last. Views, m_visible and the "will"
 * notifications change at once, while the "did" notifications go through later() to the event
 * queue and run only if the stack's m_alive token still exists.
 */
#include "cloud/loginui/PresentationStack.h"

#include "engine/lang/event/Queue.h"

namespace qcs::ui {
namespace {

void later(const std::shared_ptr<bool>& alive, std::function<void()> fn) {
    std::weak_ptr<bool> weak = alive;
    lang::event::enqueue(PresentationStack::PRESENTATION_TIME, [weak, fn = std::move(fn)] {
        if (weak.lock()) fn();
    });
}

}  // namespace

PresentationStack::PresentationStack(std::shared_ptr<Window> window) : m_window(std::move(window)) {}
PresentationStack::~PresentationStack() = default;

const std::shared_ptr<ViewController>& PresentationStack::top() const {
    // Gives top() something to refer to when the stack is empty.
    static const std::shared_ptr<ViewController> none;
    return m_stack.empty() ? none : m_stack.back();
}

void PresentationStack::present(const std::shared_ptr<ViewController>& controller) {
    if (!controller) return;
    if (!m_stack.empty()) {
        const auto& covered = m_stack.back();
        covered->m_visible = false;
        covered->view()->setHidden(true);
    }
    m_stack.push_back(controller);
    controller->view()->setHidden(false);
    m_window->addSubview(controller->view());
    controller->m_visible = true;
    controller->viewWillAppear();
    std::weak_ptr<ViewController> weak = controller;
    later(m_alive, [weak] {
        // A controller that is covered or dismissed when the time is up gets no "did appear".
        if (auto c = weak.lock())
            if (c->m_visible) c->viewDidAppear();
    });
}

void PresentationStack::dismissTop() {
    if (m_stack.empty()) return;
    std::shared_ptr<ViewController> leaving = m_stack.back();
    // Popped before the notification, so top() already names the controller underneath during
    // viewWillDisappear().
    m_stack.pop_back();
    leaving->viewWillDisappear();
    leaving->m_visible = false;
    leaving->view()->removeFromSuperview();
    if (!m_stack.empty()) {
        const auto& shown = m_stack.back();
        shown->view()->setHidden(false);
        shown->m_visible = true;
    }
    // Captured by shared ownership, as the stack has just let go of the controller and it must
    // last until this call.
    later(m_alive, [leaving] { leaving->viewDidDisappear(); });
}

}  // namespace qcs::ui
