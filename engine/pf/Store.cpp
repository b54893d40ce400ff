/*
 * Opens an application's store page from its id or web address. The text is reduced to a number,
 * the page loads that item, and the outcome goes to the shared StoreDelegate, which tells the
 * listener. Without page support the listener hears of the failure at once and the delegate is
 * left untouched.
 */
#include "engine/pf/Store.h"

#include <cctype>
#include <limits>

#include "engine/Settings.h"
#include "engine/lang/Log.h"
#include "engine/pf/StoreDelegate.h"
#include "engine/pf/StorePage.h"

namespace pf {

std::string Store::Impl::extractTunesId(const std::string& text) {
    const std::string prefix = std::string("http://") + settings::kStoreWebHost + "/";
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return text;
    size_t at = text.find("/id");
    if (at == std::string::npos || at + 3 >= text.size()) return text;
    size_t start = at + 3;
    // A path of "app/id123?x=1" gives "123"; without a "?" the rest of the text is kept, and
    // itemIdentifier then stops at its first non-digit.
    size_t end = text.find('?', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

long long Store::Impl::itemIdentifier(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        int d = c - '0';
        // Tested before multiplying, as signed overflow is undefined.
        if (value > (std::numeric_limits<long long>::max() - d) / 10) return 0;
        value = value * 10 + d;
    }
    return value;
}

void Store::Impl::showProductInStore(const std::string& appIdOrURL, StoreListener* listener) {
    lang::Ptr<StorePage> page = StorePage::get();
    if (!page->isAvailable()) {
        if (listener) listener->onStoreFailed();
        return;
    }
    StoreDelegate& delegate = StoreDelegate::shared();
    // Set before loading, since the callback reaches the listener only through the delegate.
    delegate.setListener(listener);
    long long itemId = itemIdentifier(extractTunesId(appIdOrURL));
    page->loadProduct(itemId, [](bool found, bool failed) {
        if (!found)
            lang::log::write("Store", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "Product not found in the Store");
        if (!found || failed)
            StoreDelegate::shared().failedToConnectToStore();
        else
            StoreDelegate::shared().presentStoreViewController();
    });
}

}  // namespace pf
