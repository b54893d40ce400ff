#pragma once

// Told when the store's status changes.
class NookStoreStatusListener {
public:
    virtual ~NookStoreStatusListener() = default;
    virtual void onStoreStatusChanged(int status) = 0;
};
