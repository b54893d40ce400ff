/*
 * Turns a script table into settings text, stores it in the cloud and reads it back, reporting
 * each outcome to the scripts as an event. saveSettings and loadSettings raise m_inFlight and
 * return at once; the storage's callback later reaches one of the four handlers, which lowers it
 * and notifies the game. Text from the server goes through readText, which salvages what it can of
 * a damaged copy and has keepAside write the original to a file. The callbacks hold m_self weakly,
 * so they do nothing once the object is gone.
 */
#include "pemberlock/online/CloudSync.h"

#include "cloud/core/HttpClient.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/storage/Storage.h"
#include <sys/stat.h>

#include <functional>

#include "engine/io/AppDataOutputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/lua/LuaKeywordChecker.h"
#include "engine/lua/LuaStackGuard.h"
#include "pemberlock/online/CloudConfiguration.h"
#include "pemberlock/online/SettingsTextReader.h"

// The identity is used at once and must not be null, which CloudConfiguration::getHalvernIdentity
// returns when offline.
CloudSync::CloudSync(OnlineGame* game, qcs::HalvernIdentity* identity)
    : m_game(game), m_self(std::make_shared<CloudSync*>(this)) {
    m_storage = std::make_unique<qcs::Storage>(identity->getIdentityLevel2(), qcs::Storage::KEY_SCOPE_CLIENT);
    m_errorNames = {{0, "ERROR_NO_ERROR"},
                    {1, "ERROR_MALFORMED_REQUEST"},
                    {2, "ERROR_NO_SUCH_KEY"},
                    {3, "ERROR_CONFLICT"},
                    {4, "ERROR_SERVICE_NOT_AVAILABLE"},
                    {5, "ERROR_NETWORK_FAILURE"}};
    m_game->getScriptObject().set("g_cloudsync_available", true);
}

CloudSync::~CloudSync() = default;

std::string CloudSync::settingsKey() {
    return lang::Format("{0}State", CloudConfiguration::CLIENT_ID).format();
}

std::string CloudSync::errorName(int code) const {
    const auto name = m_errorNames.find(code);
    return name == m_errorNames.end() ? std::string("ERROR_UNKNOWN") : name->second;
}

// Works in two passes: writeLua writes the entries whose keys are names, then a walk over the raw
// table adds the others. For a table with gold = 5 and "my-key" = true, the walk skips gold and
// appends ["my-key"] = true.
std::string CloudSync::settingsText(const lua::LuaTable& table) {
    io::ByteArrayOutputStream out;
    table.writeLua(&out, 0, false);
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    // An absolute index, since the walk pushes keys and values above the table.
    const int t = lua_gettop(L);
    // A nil key starts lua_next at the first entry.
    lua_pushnil(L);
    while (lua_next(L, t) != 0) {
        const int k = lua_gettop(L) - 1;
        const int kt = lua_type(L, k);
        const int vt = lua_type(L, k + 1);
        bool name = false;
        // The type is tested first because lua_tolstring turns a number key into a string in
        // place, which would confuse the next lua_next.
        if (kt == LUA_TSTRING) {
            size_t length = 0;
            const char* key = lua_tolstring(L, k, &length);
            // The checker takes a C string and would see only the part before an embedded zero. A
            // key of 4 bytes with a zero as its third has strlen 2, so it is not a name and goes
            // out in brackets.
            name = std::strlen(key) == length && lua::LuaKeywordChecker::isValidKeyName(key);
        }
        // Values of other types, such as functions, are left out, and so are entries whose key is
        // a table or another unlisted type.
        const bool writable = vt == LUA_TBOOLEAN || vt == LUA_TNUMBER || vt == LUA_TSTRING || vt == LUA_TTABLE;
        const bool keyWritable = kt == LUA_TSTRING || kt == LUA_TBOOLEAN || kt == LUA_TNUMBER;
        if (!name && writable && keyWritable) {
            out.write("[", 1);
            table.writeLuaValue(&out, k, 0);
            out.write("] = ", 4);
            table.writeLuaValue(&out, k + 1, 0);
            out.write("\n", 1);
        }
        // Drops the value but leaves the key, from which lua_next finds the following entry.
        lua_pop(L, 1);
    }
    const std::vector<unsigned char>& bytes = *out.getBuffer();
    return std::string(bytes.begin(), bytes.end());
}

// True only says that the request was handed over; the result comes as an event. The text is made
// before the counter goes up, so a failed table lookup leaves m_inFlight unchanged.
bool CloudSync::saveSettings(const std::string& tableName) {
    const lua::LuaTable table = m_game->getScriptObject().get<lua::LuaTable>(tableName);
    const std::string text = settingsText(table);
    ++m_inFlight;
    std::weak_ptr<CloudSync*> self = m_self;
    m_storage->set(
        settingsKey(), text,
        [self](const std::string&) {
            if (auto alive = self.lock()) (*alive)->onSaveSuccess();
        },
        [self](const std::string&, qcs::Storage::ErrorCode code, const std::string&, const std::string& server) {
            if (auto alive = self.lock()) (*alive)->onSaveFailure(static_cast<int>(code), server);
        },
        qcs::Storage::UPLOAD_COMPRESSED);
    return true;
}

bool CloudSync::loadSettings() {
    ++m_inFlight;
    std::weak_ptr<CloudSync*> self = m_self;
    m_storage->get(
        settingsKey(),
        [self](const std::string&, const std::string& value) {
            if (auto alive = self.lock()) (*alive)->onLoadSuccess(value);
        },
        [self](const std::string&, qcs::Storage::ErrorCode code) {
            if (auto alive = self.lock()) (*alive)->onLoadFailure(static_cast<int>(code));
        });
    return true;
}

// Sets the default of the HTTP client that instance() returns, not a value of m_storage's own.
void CloudSync::setRequestTimeout(int milliseconds) {
    qcs::HttpClient::instance()->setDefaultTimeout(milliseconds);
}

// Tries the strict reader first, and only when that throws the tolerant one, which skips bad
// entries and reports how many and the first. If that throws too, out becomes an empty table, so
// the caller gets a usable table either way.
bool CloudSync::readText(const std::string& text, lua::LuaTable& out) {
    lua::LuaState* state = m_game->getScriptObject().getState();
    try {
        out = SettingsTextReader::read(state, text);
        return true;
    } catch (const SettingsTextReader::Error&) {
    }
    // The text is the player's data: its place is named, never its content.
    int skipped = 0;
    std::string first;
    try {
        out = SettingsTextReader::toLua(state, SettingsTextReader::parseReadable(text, skipped, first));
    } catch (const SettingsTextReader::Error& e) {
        first = e.what();
        out = lua::LuaTable(state);
    }
    lang::log::write("", __FILE__, "readSettingsText", __LINE__, lang::log::LEVEL_ERROR,
                     "Cloud settings unreadable in part (%d entries left out, the first: %s)", skipped,
                     first.c_str());
    keepAside(text);
    return false;
}

void CloudSync::keepAside(const std::string& text) {
    // A copy met again (a load tried again, a conflict) is kept once.
    const size_t digest = std::hash<std::string>{}(text);
    // m_keptAside is the digest of the last copy this object wrote. Text over the reader's size
    // limit is not kept.
    if (digest == m_keptAside || text.size() > SettingsTextReader::MAX_TEXT_BYTES) return;
    const std::string base = settingsKey() + ".corrupt";
    try {
        const std::string root = io::getAppDataRoot();
        std::string name = base;
        struct stat st;
        int n = 2;
        // lstat looks at the name itself, so a symbolic link counts as taken even when its target
        // is missing. With the plain name taken, the next one tried ends in ".corrupt.2".
        for (; ::lstat(io::rootPath(root, name).c_str(), &st) == 0 && n <= MAX_KEPT_ASIDE; ++n)
            name = base + "." + std::to_string(n);
        // A few are kept, never a folder full of them.
        if (n > MAX_KEPT_ASIDE) {
            lang::log::write("", __FILE__, "keepAside", __LINE__, lang::log::LEVEL_WARNING,
                             "The cloud's copy was not kept aside: %d are kept already", MAX_KEPT_ASIDE);
            return;
        }
        io::AppDataOutputStream out(name);
        if (!text.empty()) out.write(text.data(), static_cast<int>(text.size()));
        out.close();
        // Set only after the file is written and closed: an exception before this leaves the old
        // digest, and the same text is tried again next time.
        m_keptAside = digest;
        lang::log::write("", __FILE__, "keepAside", __LINE__, lang::log::LEVEL_WARNING,
                         "The cloud's copy was kept aside as %s", name.c_str());
    } catch (const std::exception& e) {
        // Only logged, so the load or save being handled still reports to the scripts.
        lang::log::write("", __FILE__, "keepAside", __LINE__, lang::log::LEVEL_ERROR,
                         "The cloud's copy could not be kept aside: %s", e.what());
    }
}

void CloudSync::onSaveSuccess() {
    // Lowered before the event, so a script that asks about progress in its handler no longer
    // finds this save counted.
    --m_inFlight;
    m_game->notifyEventManager("EID_SYNC_SAVE_SUCCESS", lua::LuaTable());
}

void CloudSync::onSaveFailure(int code, const std::string& serverValue) {
    --m_inFlight;
    lua::LuaState* state = m_game->getScriptObject().getState();
    lua::LuaTable remote(state);
    // A damaged server copy gives what of it reads, as on loading.
    const bool damaged = !serverValue.empty() && !readText(serverValue, remote);
    lua::LuaTable details(state);
    details.set("remoteSettings", remote);
    if (damaged) details.set("damaged", true);
    details.set("errorCode", static_cast<float>(code));
    details.set("error", errorName(code));
    m_game->notifyEventManager("EID_SYNC_SAVE_FAILURE", details);
}

void CloudSync::onLoadSuccess(const std::string& value) {
    lua::LuaTable loaded;
    // A copy that does not read whole is kept aside (in the app-data
    // folder) and loads as what of it reads, marked damaged: the scripts
    // merge it and save the merge over it. A failed load instead would stop
    // every later save for good.
    const bool damaged = !readText(value, loaded);
    --m_inFlight;
    lua::LuaTable details(m_game->getScriptObject().getState());
    details.set("loadedSettings", loaded);
    if (damaged) details.set("damaged", true);
    m_game->notifyEventManager("EID_SYNC_LOAD_SUCCESS", details);
}

void CloudSync::onLoadFailure(int code) {
    --m_inFlight;
    lua::LuaTable details(m_game->getScriptObject().getState());
    details.set("errorCode", static_cast<float>(code));
    m_game->notifyEventManager("EID_SYNC_LOAD_FAILURE", details);
    // A missing key sends two events, the failure first and then the first-time one; other codes
    // send only the failure.
    if (code == qcs::Storage::ERROR_NO_SUCH_KEY) m_game->notifyEventManager("EID_SYNC_FIRST_TIME", lua::LuaTable());
}
