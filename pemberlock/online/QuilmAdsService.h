#pragma once

#include "pemberlock/online/OfflineCloudService.h"

// The ads service ("ads"); not in this build yet: registered, never available.
class QuilmAdsService : public OfflineCloudService {
public:
    QuilmAdsService() : OfflineCloudService("ads") {}
};
