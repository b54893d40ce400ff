#pragma once

#include "engine/pf/StoreListener.h"

namespace pf {

// The one delegate of every store page: it holds at most one listener (the
// last page's), forgets it once the page failed or closed, keeps it while
// the page is shown. Main thread.
class StoreDelegate {
public:
    static StoreDelegate& shared();

    StoreListener* listener() const { return _listener; }
    void setListener(StoreListener* listener) { _listener = listener; }
    // An owner that goes away first takes its listener out.
    void clearListener(StoreListener* listener) {
        if (_listener == listener) _listener = nullptr;
    }

    void failedToConnectToStore();
    void presentStoreViewController();
    // The user closed the page.
    void productViewControllerDidFinish();

private:
    StoreDelegate() = default;
    StoreListener* _listener = nullptr;
};

}  // namespace pf
