#pragma once

namespace pf {

// Hears what became of a store page: it could not be shown, it is shown,
// the user closed it.
class StoreListener {
public:
    virtual void onStoreFailed() = 0;
    virtual void onStoreShown() = 0;
    virtual void onStoreClosed() = 0;

protected:
    ~StoreListener() = default;
};

}  // namespace pf
