#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/online/OnlineGame.h"

namespace qcs {
class HalvernIdentity;
class Storage;
}  // namespace qcs

// The cloud copy of one of the scripts' tables: saved as settings text under
// one key of the player's cloud storage and loaded back on request; every
// outcome reaches the scripts as an "EID_SYNC_" event. The text that comes
// back is read as data only (SettingsTextReader). Main thread only.
class CloudSync : public lang::Object {
public:
    CloudSync(OnlineGame* game, qcs::HalvernIdentity* identity);
    ~CloudSync() override;

    // Throws the table lookup's error when the field is missing or not a table.
    bool saveSettings(const std::string& tableName);
    bool loadSettings();
    // True while any save or load runs (overlapping ones are counted).
    bool isInProgress() const { return m_inFlight > 0; }
    void setRequestTimeout(int milliseconds);

    // "PemberlockClassicLightState".
    static std::string settingsKey();
    // The settings text of a table: the saved-table writer's "name = value"
    // lines, then "[key] = value" lines for the keys that are not names
    // (sequence entries, "my-key"), so that no entry is lost.
    static std::string settingsText(const lua::LuaTable& table);
    // The storage's name of an error code ("ERROR_UNKNOWN" for any other).
    std::string errorName(int code) const;

private:
    void onSaveSuccess();
    void onSaveFailure(int code, const std::string& serverValue);
    void onLoadSuccess(const std::string& value);
    void onLoadFailure(int code);
    // The settings text as a new table; false for one that does not read
    // whole, which gives what of it reads and is kept aside.
    bool readText(const std::string& text, lua::LuaTable& out);
    // An unreadable copy's text, as the app-data file "<key>.corrupt" (then
    // ".corrupt.2" and on, up to MAX_KEPT_ASIDE of them).
    void keepAside(const std::string& text);
    static constexpr int MAX_KEPT_ASIDE = 10;

    OnlineGame* m_game;
    std::unique_ptr<qcs::Storage> m_storage;
    std::map<int, std::string> m_errorNames;
    int m_inFlight = 0;
    size_t m_keptAside = 0;
    // Callbacks that arrive after this object is gone find it expired.
    std::shared_ptr<CloudSync*> m_self;
};
