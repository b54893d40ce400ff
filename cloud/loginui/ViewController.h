#pragma once

#include <memory>

#include "cloud/loginui/View.h"

namespace qcs::ui {

// Owns one screen's view and hears when it comes and goes. The presentation
// stack calls the four notifications; a controller is visible while its view
// is in the window and not covered by another presented controller.
class ViewController {
public:
    explicit ViewController(std::shared_ptr<View> view) : m_view(std::move(view)) {}
    virtual ~ViewController() = default;

    const std::shared_ptr<View>& view() const { return m_view; }
    bool isVisible() const { return m_visible; }

    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

private:
    friend class PresentationStack;
    std::shared_ptr<View> m_view;
    bool m_visible = false;
};

}  // namespace qcs::ui
