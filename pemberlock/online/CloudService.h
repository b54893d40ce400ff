#pragma once

#include "engine/lang/Object.h"

// A service of the cloud manager. Until the cloud client is built no
// service exists; the types below are what the game looks them up by.
class CloudService : public lang::Object {
public:
    virtual bool isBusy() const { return false; }
};
