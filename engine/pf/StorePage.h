#pragma once

#include <functional>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// The platform's in-game store page of an application. Main thread.
class StorePage : public lang::Object {
public:
    // Whether the platform has such pages at all.
    virtual bool isAvailable() = 0;
    // Loads the product page of the numeric item; done(found, failed) comes
    // later on the main thread.
    virtual void loadProduct(long long itemId, std::function<void(bool found, bool failed)> done) = 0;
    virtual void present() = 0;
    virtual void dismiss() = 0;

    // The page in use; null restores the desktop one (which has none).
    static lang::Ptr<StorePage> get();
    static void set(lang::Ptr<StorePage> page);
};

}  // namespace pf
