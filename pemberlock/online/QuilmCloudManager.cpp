#include "pemberlock/online/QuilmCloudManager.h"

QuilmCloudManager::QuilmCloudManager(GameLua*, game::Resources*, const std::string&, const std::vector<uint8_t>&,
                                     lua::LuaState*, const std::string& customer)
    : m_customer(customer) {}

void QuilmCloudManager::handleOpenUrl(const std::string&, int, int) {}
