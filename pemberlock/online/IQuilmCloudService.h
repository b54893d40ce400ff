#pragma once

#include <string>

// A cloud service of the game, owned by the cloud services manager by shared
// pointer. Every call comes on the main thread.
class IQuilmCloudService {
public:
    virtual ~IQuilmCloudService() = default;
    // Wakes the service; its network work starts here, never at construction.
    // Called at most once, from "native_initializeCloudServices".
    virtual void initialize() = 0;
    virtual bool requiresIdentity() = 0;
    virtual void setActive(bool active) = 0;
    virtual bool isBusy() = 0;
    virtual std::string getName() = 0;
    // Whether the service can work at all (a cloud identity, its platform
    // parts): what the scripts are told in the availability events.
    virtual bool isAvailable() { return true; }
};
