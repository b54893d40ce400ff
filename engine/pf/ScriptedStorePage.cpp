/*
 * Settles product loads from the test's sets and reports a closed page to the shared
 * StoreDelegate.
 */
#include "engine/pf/ScriptedStorePage.h"

#include "engine/pf/MainThread.h"
#include "engine/pf/StoreDelegate.h"

namespace pf {

void ScriptedStorePage::loadProduct(long long itemId, std::function<void(bool, bool)> done) {
    loads.push_back(itemId);
    // Both results are fixed now, not in the later turn; an item in both sets answers (false,
    // true).
    bool found = products.count(itemId) > 0;
    bool failed = failing.count(itemId) > 0;
    runLaterOnMainThread([done, found, failed] { done(found && !failed, failed); });
}

void ScriptedStorePage::close() {
    if (shown) StoreDelegate::shared().productViewControllerDidFinish();
}

}  // namespace pf
