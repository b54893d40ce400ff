#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/AlertBoxImplBase.h"
#include "engine/pf/AlertBoxListener.h"

namespace pf {

// A modal alert with a title, a message and a fixed or custom set of
// buttons; the pressed button reaches the listener as a code:
//
//   type 0: "Ok" 1                 type 3: "Yes" 6, "No" 7
//   type 1: "Ok" 1, "Cancel" 2     type 4: "Retry" 4, "Cancel" 2
//   type 2: "Abort" 3, "Retry" 4, "Ignore" 5
//   type 5: the custom titles, 8 + position
//
// Another type shows no buttons. The alert appears through AlertPresenter.
class AlertBox : public lang::Object {
public:
    class AlertBoxImpl : public AlertBoxImplBase {
    public:
        // Main thread: shows the alert.
        void show(AlertBox* box, const std::string& title, const std::string& message, int buttonType,
                  AlertBoxListener* listener);
    };

    AlertBox();
    ~AlertBox() override;

    // The custom titles of type 5. Main thread.
    void setButtons(const std::vector<std::string>& titles);

    // Any thread: the alert is shown on the main thread (at once when called
    // there), with the box's titles as they are then. listener may be null:
    // then no press is reported. Neither is owned; one destroyed before the
    // press is simply not told.
    void show(const std::string& title, const std::string& message, int buttonType, AlertBoxListener* listener);

    static std::vector<std::string> buttonTitles(int buttonType, const std::vector<std::string>& custom);
    static int buttonCode(int buttonType, int position);

private:
    lang::Ptr<AlertBoxImpl> impl;
};

}  // namespace pf
