#pragma once

#include <functional>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

class HVTBrowserController;

// The in-app browser the ads open embeddable links in: one controller,
// reused for every link (a new load, then present). Main thread.
class EmbeddedBrowser : public lang::Object {
public:
    // onHidden: called each time the browser has disappeared.
    explicit EmbeddedBrowser(std::function<void()> onHidden = nullptr);
    ~EmbeddedBrowser() override;
    EmbeddedBrowser(const EmbeddedBrowser&) = delete;
    EmbeddedBrowser& operator=(const EmbeddedBrowser&) = delete;

    void load(const std::string& url);
    void present();

    // What Manager::Options::embeddedOpener wants: one browser, made on the
    // first link and kept, loading and presenting each link; false (the link
    // then opens outside) when no browser can be made.
    static std::function<bool(const std::string&)> opener();

    HVTBrowserController& getController() const { return *m_controller; }

private:
    lang::Ptr<HVTBrowserController> m_controller;
};

}  // namespace qcs::ads
