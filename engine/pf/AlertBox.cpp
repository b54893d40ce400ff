/*
 * Shows modal alerts and translates pressed button positions into codes. A call made off the main
 * thread is queued there with weak references to the box and the listener. On the main thread the
 * implementation wraps the listener in a delegate for that one alert, then hands titles and press
 * callback to the current AlertPresenter. The title table and the code table are read with the
 * same type and position, so they must change together.
 */
#include "engine/pf/AlertBox.h"

#include "engine/lang/WeakPtr.h"
#include "engine/pf/AlertPresenter.h"
#include "engine/pf/AlertViewDelegate.h"
#include "engine/pf/MainThread.h"

namespace pf {

std::vector<std::string> AlertBox::buttonTitles(int buttonType, const std::vector<std::string>& custom) {
    switch (buttonType) {
        case 0:
            return {"Ok"};
        case 1:
            return {"Ok", "Cancel"};
        case 2:
            return {"Abort", "Retry", "Ignore"};
        case 3:
            return {"Yes", "No"};
        case 4:
            return {"Retry", "Cancel"};
        case 5:
            return custom;
        default:
            return {};
    }
}

// Type 0 and unknown types give 1 whatever the position. Positions are not range checked: type 2
// at position 7 still gives 5. Custom position 2 gives 10, clear of the fixed codes 1 to 7.
int AlertBox::buttonCode(int buttonType, int position) {
    switch (buttonType) {
        case 1:
            return position == 0 ? 1 : 2;
        case 2:
            return position == 0 ? 3 : position == 1 ? 4 : 5;
        case 3:
            return position == 0 ? 6 : 7;
        case 4:
            return position == 0 ? 4 : 2;
        case 5:
            return 8 + position;
        default:
            return 1;
    }
}

void AlertBox::AlertBoxImpl::show(AlertBox* box, const std::string& title, const std::string& message,
                                  int buttonType, AlertBoxListener* listener) {
    // Stays empty without a listener, which the presenter accepts as "report nothing".
    AlertPresenter::Pressed pressed;
    if (listener) {
        // The callback's own pointer keeps the delegate alive for as long as the presenter holds
        // the callback.
        lang::Ptr<AlertViewDelegate> delegate(new AlertViewDelegate(buttonType, listener, box));
        pressed = [delegate](int position) { delegate->clickedButtonAtIndex(position); };
    }
    AlertPresenter::get()->present(title, message, buttonTitles(buttonType, buttons), std::move(pressed));
}

AlertBox::AlertBox() : impl(new AlertBoxImpl) {}

AlertBox::~AlertBox() = default;

void AlertBox::setButtons(const std::vector<std::string>& titles) {
    impl->buttons = titles;
}

void AlertBox::show(const std::string& title, const std::string& message, int buttonType,
                    AlertBoxListener* listener) {
    if (isMainThread()) {
        impl->show(this, title, message, buttonType, listener);
        return;
    }
    // The whole showing moves to the main thread: nothing of the box is read
    // or written here, where the main thread may be using it.
    lang::WeakPtr<AlertBox> box(this);
    lang::WeakPtr<AlertBoxListener> weakListener(listener);
    // The texts are captured by copy, because the caller's references may be gone when the task
    // runs.
    runOnMainThread([box, weakListener, title, message, buttonType] {
        AlertBox* b = box.get();
        if (!b) return;
        b->impl->show(b, title, message, buttonType, weakListener.get());
    });
}

}  // namespace pf
