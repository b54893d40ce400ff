/*
 * Turns page results into listener calls, dropping the listener after a failure or a close;
 * showing keeps it for the later close.
 */
#include "engine/pf/StoreDelegate.h"

#include "engine/pf/StorePage.h"

namespace pf {

StoreDelegate& StoreDelegate::shared() {
    static StoreDelegate* delegate = new StoreDelegate;
    return *delegate;
}

void StoreDelegate::failedToConnectToStore() {
    StoreListener* l = _listener;
    if (!l) return;
    // Cleared before the call, so a listener set during the callback is not wiped.
    _listener = nullptr;
    l->onStoreFailed();
}

void StoreDelegate::presentStoreViewController() {
    StorePage::get()->present();
    if (_listener) _listener->onStoreShown();
}

void StoreDelegate::productViewControllerDidFinish() {
    StorePage::get()->dismiss();
    StoreListener* l = _listener;
    if (!l) return;
    _listener = nullptr;
    l->onStoreClosed();
}

}  // namespace pf
