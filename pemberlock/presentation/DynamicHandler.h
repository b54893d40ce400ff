#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/presentation/DynamicAssets.h"

// Loads and releases the game's sprite sheets and composite sets by named
// asset sets, counting per file how many current load groups list it, so
// that only what the current screens need stays in texture memory. The
// scripts declare each set's load groups (addreq) and switch sets on and off;
// which files a load group holds comes from the scripts per asset profile:
// _G.platform.Profiles.selectAssetProfile(group) names the profile, then
// gamelua.loadLoadList(profile) makes gamelua.loadlist[profile][group]
// available, an array of { file, type } (type 1 a composite set, 0 or 2 a
// sheet). Files are imagePath/profile/file. Main thread only.
class DynamicHandler : public lua::LuaObject {
public:
    struct FileEntry {
        int32_t count = 0;   // current load groups that list the file
        int32_t type = 0;    // 1 composite set, otherwise sprite sheet
        int32_t memory = 0;  // texture bytes measured at its last load
        bool loaded = false;
    };

    // gameLua is the table the profile lists are reached through (kept as
    // this table's "gamelua"); assets is not owned and must outlive this.
    DynamicHandler(const lua::LuaTable& gameLua, DynamicAssets* assets, const std::string& imagePath);
    // Releases every known file; failures of single releases are ignored.
    ~DynamicHandler() override;

    // The script methods. The name arguments are a string or an array of
    // names (numbers taken as their text).
    int load(lua::LuaState* state);
    int queueload(lua::LuaState* state);
    int release(lua::LuaState* state);
    int delayrelease(lua::LuaState* state);
    void clear();
    void delayclear();
    void reload();
    void printloaded();
    float totalmemory() const { return static_cast<float>(m_totalMemory); }
    int addreq(lua::LuaState* state);

    const std::map<std::string, FileEntry>& getFiles() const { return m_files; }
    const std::vector<std::string>& getQueue() const { return m_queue; }
    const std::set<std::string>& getCurrent() const { return m_current; }
    int32_t getTotalMemory() const { return m_totalMemory; }

private:
    struct GroupFile {
        std::string path;
        int32_t type;
    };

    static std::vector<std::string> readNames(lua::LuaState* state);
    void addToCurrent(const std::string& set);
    void removeFromCurrent(const std::string& set, bool delay);
    // The files of every load group of the set, all read (and checked)
    // before any count changes, so that a bad entry changes nothing.
    std::vector<GroupFile> collectFiles(const std::string& set);
    void getSheets(const std::string& group, std::vector<GroupFile>& out);
    std::string selectProfile(const std::string& group);
    void releaseFile(const std::string& path, FileEntry& entry);
    void loadFile(const std::string& path, FileEntry& entry);
    void releaseUnused();
    void loadQueued();

    DynamicAssets* m_assets;
    std::string m_imagePath;
    std::map<std::string, std::vector<std::string>> m_requirements;
    std::map<std::string, FileEntry> m_files;
    int32_t m_totalMemory = 0;
    std::set<std::string> m_current;
    std::vector<std::string> m_queue;
};
