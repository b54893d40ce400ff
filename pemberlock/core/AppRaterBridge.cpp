/*
 * Links a script call to the rater: the call copies the game's values into the rater's own
 * configuration, lets the rater count the use and say whether a prompt is due, and only then looks
 * up the texts. Without resources set beforehand, the text keys themselves stand in for the texts.
 */
#include "pemberlock/core/AppRaterBridge.h"

#include <exception>

#include "engine/lang/Format.h"
#include "engine/pf/apprater/Apprater.h"
#include "pemberlock/core/AppRaterConfig.h"
#include "pemberlock/core/AppVersion.h"
#include "pemberlock/core/LuaManager.h"

std::string AppRaterBridge::text(const char* key, bool withName) const {
    std::string t = key;
    if (m_resources) {
        try {
            t = m_resources->getString("TEXTS_APPRATER", key);
        } catch (const std::exception&) {
            // The current language is not loaded: the key stands in, as for a missing group.
        }
    }
    return withName ? lang::Format(t.c_str(), getAppDisplayName()).format() : t;
}

void AppRaterBridge::registerLuaObject(LuaManager* manager, lua::LuaState* state) {
    m_object = new lua::LuaObject(state);
    // The method is bound to this bridge, so the bridge must stay alive for as long as scripts can
    // reach the object.
    m_object->registerMethod("showAlert", this, &AppRaterBridge::showAlert);
    manager->set("apprater", static_cast<const lua::LuaTable&>(*m_object));
}

void AppRaterBridge::showAlert(bool flag, std::string message) {
    AppRaterConfig game;
    getAppRaterConfig(game);
    apprater::Apprater::Config config;
    config.appId = game.appId;
    config.daysUntilPrompt = game.daysUntilPrompt;
    config.daysBeforeReminding = game.daysBeforeReminding;
    config.usesUntilPrompt = game.usesUntilPrompt;
    config.usesBeforeReminding = game.usesBeforeReminding;
    // Counted first: every call is a use, with the flag or not.
    if (!apprater::Apprater::init(config) || !flag) return;
    // Title and rate button carry the game's name; the message comes from the script as it is,
    // with no lookup.
    apprater::Apprater::prompt(text("APPIRATER_MESSAGE_TITLE", true), text("APPIRATER_RATE_BUTTON", true),
                               text("APPIRATER_CANCEL_BUTTON", false), text("APPIRATER_RATE_LATER", false), nullptr,
                               message, nullptr);
}
