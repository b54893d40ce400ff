#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/lang/Object.h"

namespace qcs::ads {

class ViewListener;

// The view states a view reports (passed to the game unchanged).
enum ViewState { HIDDEN = 0, SHOWN = 1, EXPANDED = 2, READY = 3, FAILED = 4 };

// One kind of ad on screen. The manager keeps one per placement and loads
// each new description into it while its reuse test accepts it. Main thread.
class View : public lang::Object {
public:
    using Description = std::map<std::string, std::string>;
    using ReuseTest = std::function<bool(const Description&)>;

    explicit View(ViewListener* listener) : listener(listener) {}
    ~View() override = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Takes a new description; reports READY or FAILED later.
    virtual void load(const Description& description) = 0;
    // True when the view became visible.
    virtual bool show() = 0;
    // True when the view is hidden (also when it already was).
    virtual bool hide() = 0;
    virtual bool isVisible() = 0;
    // Forgets the loaded content.
    virtual void reset() = 0;
    // True while the view is busy loading its content.
    virtual bool isInUse() = 0;

    // The manager; not owned.
    ViewListener* listener;
    // The view's own acceptance test; empty here.
    ReuseTest reuseTest;
};

}  // namespace qcs::ads
