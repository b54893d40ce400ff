#pragma once

#include "pemberlock/online/OfflineCloudService.h"

// The cloud asset service ("assets"); not in this build yet: registered, never available.
class QuilmAssetService : public OfflineCloudService {
public:
    QuilmAssetService() : OfflineCloudService("assets") {}
};
