#pragma once

#include "pemberlock/online/OfflineCloudService.h"

// The video channel service ("channel"); not in this build yet: registered, never available.
class QuilmChannelService : public OfflineCloudService {
public:
    QuilmChannelService() : OfflineCloudService("channel") {}
};
