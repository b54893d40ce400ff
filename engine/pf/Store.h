#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/pf/StoreListener.h"

namespace pf {

// The store's product page of an application, shown inside the game.
class Store : public lang::Object {
public:
    class Impl {
    public:
        // Shows the page of the app (its numeric id, or a store web address
        // holding it) and tells the listener (not owned, may be null) whether
        // it could be shown and when the user closed it. Main thread.
        static void showProductInStore(const std::string& appIdOrURL, StoreListener* listener);
        // The numeric id inside a store web address ("http://" + web host +
        // "/...", then the text after the first "/id" up to a "?"); any
        // other text unchanged.
        static std::string extractTunesId(const std::string& text);
        // The value of the text's leading digits; 0 without any (or when
        // they do not fit).
        static long long itemIdentifier(const std::string& text);
    };
};

}  // namespace pf
