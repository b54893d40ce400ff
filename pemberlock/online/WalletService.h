#pragma once

#include "pemberlock/online/OfflineCloudService.h"

// The wallet service ("wallet"); not in this build yet: registered, never available.
class WalletService : public OfflineCloudService {
public:
    WalletService() : OfflineCloudService("wallet") {}
};
