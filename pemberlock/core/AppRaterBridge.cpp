#include "pemberlock/core/AppRaterBridge.h"

#include "engine/lang/Format.h"
#include "pemberlock/core/AppRaterConfig.h"
#include "pemberlock/core/AppVersion.h"
#include "pemberlock/core/LuaManager.h"
#include "pemberlock/core/standin/Apprater.h"

namespace {

// Until the text groups land, a text is its key.
std::string text(const char* key, bool withName) {
    if (!withName) return key;
    return lang::Format(key, getAppDisplayName()).format();
}

}  // namespace

void AppRaterBridge::registerLuaObject(LuaManager* manager, lua::LuaState* state) {
    m_object = new lua::LuaObject(state);
    m_object->registerMethod("showAlert", this, &AppRaterBridge::showAlert);
    manager->set("apprater", static_cast<const lua::LuaTable&>(*m_object));
}

void AppRaterBridge::showAlert(bool flag, std::string message) {
    AppRaterConfig config;
    getAppRaterConfig(config);
    if (standin::Apprater::init(config) && flag) {
        standin::Apprater::prompt(text("APPIRATER_MESSAGE_TITLE", true), text("APPIRATER_RATE_BUTTON", true),
                                  text("APPIRATER_CANCEL_BUTTON", false), text("APPIRATER_RATE_LATER", false),
                                  nullptr, message, nullptr);
    }
}
