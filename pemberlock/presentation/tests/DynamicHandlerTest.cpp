/*
 * Drives a DynamicHandler through the Lua table h, as scripts do, and checks which files it loads
 * and releases and what texture memory it reports. A name given to h.load stands for a set; addreq
 * maps sets to load groups, and the script-side lists map a group to its files. Files carry
 * counts, so one shared by two groups goes only when both have let go. Loads and releases end in
 * the counting assets, whose log and sum are compared with the handler's figures. A handler
 * releases through its assets when destroyed, so it must go before them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "pemberlock/presentation/DynamicHandler.h"
#include "testing/LogCapture.h"

namespace {

// Resources that count: a load of what is not loaded adds its size, a
// release of what is loaded takes it away; only those changes are recorded
// ("+path", "-path", composite sets with a trailing "*").
class CountingAssets : public DynamicAssets {
public:
    void loadSpriteSheet(const std::string& path) override { load(path, ""); }
    void releaseSpriteSheet(const std::string& path) override { release(path, ""); }
    void loadCompoSpriteSet(const std::string& path) override { load(path, "*"); }
    void releaseCompoSpriteSet(const std::string& path) override { release(path, "*"); }
    int32_t getTextureMemory() const override { return memory; }

    std::string events() const {
        std::string s;
        for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
        return s;
    }

    std::map<std::string, int32_t> sizes = {{"img/sd/menu", 100}, {"img/sd/shared", 20}, {"img/sd/level", 3000},
                                            {"img/sd/blocks", 400}, {"img/hd/menu", 5000}};
    std::map<std::string, bool> loaded;
    std::vector<std::string> log;
    int32_t memory = 0;
    int releaseCalls = 0;

private:
    void load(const std::string& path, const char* kind) {
        // operator[] enters an unknown path as not loaded, so the first load passes and a repeat
        // returns before its size could be added again.
        if (loaded[path]) return;
        loaded[path] = true;
        // A path that sizes does not list weighs 0, because operator[] creates the entry.
        memory += sizes[path];
        // Cuts the leading "img/", so img/sd/menu is logged as +sd/menu. A path shorter than four
        // characters would make substr throw.
        log.push_back("+" + path.substr(4) + kind);
    }
    void release(const std::string& path, const char* kind) {
        ++releaseCalls;
        if (!loaded[path]) return;
        loaded[path] = false;
        memory -= sizes[path];
        log.push_back("-" + path.substr(4) + kind);
    }
};

class DynamicHandlerTest : public ::testing::Test {
protected:
    DynamicHandlerTest() : gameLua(&state) {
        state.getGlobals()->set("gamelua", static_cast<const lua::LuaTable&>(gameLua));
        // The lists reach gamelua.loadlist only when loadLoadList runs, so a lookup made without
        // asking first would find nothing. Each request is kept in asked. The second value of an
        // entry is the file type: fractions are cut, and the 3 of 'odd' is refused.
        run("platform = { Profiles = { selectAssetProfile = function(group)\n"
            "  return group == 'big' and 'hd' or 'sd' end } }\n"
            "lists = { sd = {\n"
            "  menu = { { 'menu', 0 }, { 'shared', 2 } },\n"
            "  level = { { 'level', 0 }, { 'shared', 0.9 }, { 'blocks', 1.7 } },\n"
            "  bad = { { 'level', 0 }, { 'odd', 3 } },\n"
            "}, hd = { big = { { 'menu', 0 } } } }\n"
            "asked = {}\n"
            "gamelua.loadlist = {}\n"
            "gamelua.loadLoadList = function(profile)\n"
            "  asked[#asked + 1] = profile\n"
            "  gamelua.loadlist[profile] = lists[profile]\n"
            "end\n");
        handler = std::make_unique<DynamicHandler>(gameLua, &assets, "img");
        state.getGlobals()->set("h", static_cast<const lua::LuaTable&>(*handler));
        // The set broken names a good group before the bad one, so counting group by group without
        // a check up front would leave menu raised. The set ghost names a group that no list has.
        run("h.addreq({ menu = { 'menu' }, level = { 'level' }, both = { 'menu', 'level' },\n"
            "           broken = { 'menu', 'bad' }, ghost = { 'nowhere' }, big = { 'big' } })");
    }
    void run(const std::string& chunk) { state.executeBuffer(chunk.data(), int(chunk.size()), "test", nullptr); }
    // Goes through the global result because run returns nothing. A float holds whole numbers
    // exactly up to 16,777,216, so totals such as 5120 compare without rounding.
    float number(const std::string& expression) {
        run("result = " + expression);
        return state.getGlobals()->get<float>("result");
    }

    // Members die in reverse order: the handler first, while the assets it releases through and
    // the interpreter it is bound to still exist. Keep the handler last.
    lua::LuaState state;
    lua::LuaTable gameLua;
    CountingAssets assets;
    std::unique_ptr<DynamicHandler> handler;
};

// In the first case shared has count 2 after both loads, so releasing menu drops only img/sd/menu
// and 20 + 3000 + 400 = 3420 remains. Releasing level as well brings shared to 0, and it goes too.
TEST_F(DynamicHandlerTest, SequencesOfSetsLoadAndReleaseFilesByTheirCounts) {
    // Delayed and queued work waits for a later call. After delayrelease('menu'), loading both
    // needs the same files again and nothing is released, while loading level lets menu go and
    // keeps shared. After queueload and release, one load({}) still leaves the files in; the
    // second takes them out.
    struct Case {
        const char* name;
        const char* script;
        // The order is part of the check: releasing a set follows its file list (level, shared,
        // blocks), whereas clear and reload go through the files by path (blocks, level, menu,
        // shared).
        const char* events;
        int32_t memory;
    } cases[] = {
        {"shared file", "h.load('menu') h.load('level') h.release('menu')",
         "+sd/menu +sd/shared +sd/level +sd/blocks* -sd/menu", 3420},
        {"shared file, both released", "h.load('menu') h.load('level') h.release('menu') h.release({ 'level' })",
         "+sd/menu +sd/shared +sd/level +sd/blocks* -sd/menu -sd/level -sd/shared -sd/blocks*", 0},
        {"delayed release then load", "h.load('menu') h.delayrelease('menu') h.load('both')",
         "+sd/menu +sd/shared +sd/level +sd/blocks*", 3520},
        {"delayed release then load of another set", "h.load('menu') h.delayrelease('menu') h.load('level')",
         "+sd/menu +sd/shared -sd/menu +sd/level +sd/blocks*", 3420},
        {"queued load then release", "h.queueload('menu') h.release('menu') h.load({})", "+sd/menu +sd/shared",
         120},
        {"queued load then release, twice", "h.queueload('menu') h.release('menu') h.load({}) h.load({})",
         "+sd/menu +sd/shared -sd/menu -sd/shared", 0},
        {"clear then load", "h.load('menu') h.clear() h.load('menu')",
         "+sd/menu +sd/shared -sd/menu -sd/shared +sd/menu +sd/shared", 120},
        {"clear", "h.load('both') h.clear()",
         "+sd/menu +sd/shared +sd/level +sd/blocks* -sd/blocks* -sd/level -sd/menu -sd/shared", 0},
        {"delayed clear then queued load", "h.load('menu') h.delayclear() h.queueload('level')",
         "+sd/menu +sd/shared -sd/menu", 20},
        {"reload takes files without a count too", "h.load('both') h.delayrelease('level') h.reload()",
         "+sd/menu +sd/shared +sd/level +sd/blocks* -sd/blocks* -sd/level -sd/menu -sd/shared +sd/blocks* "
         "+sd/level +sd/menu +sd/shared",
         3520},
        {"a set without requirements still tidies up", "h.queueload('menu') h.load('unknown')",
         "+sd/menu +sd/shared", 120},
        {"an empty load group loads nothing", "h.load('ghost')", "", 0},
        {"the profile picks the folder", "h.load({ 'big', 'menu' })", "+hd/menu +sd/menu +sd/shared", 5120},
        {"a current set is not added twice", "h.load('menu') h.load('menu') h.release('menu')",
         "+sd/menu +sd/shared -sd/menu -sd/shared", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroying the old handler first sends its last releases to the old assets, so they
        // cannot touch the fresh ones. The assignment below keeps the address of assets, which the
        // next handler is given again.
        handler.reset();
        assets = CountingAssets();
        handler = std::make_unique<DynamicHandler>(gameLua, &assets, "img");
        state.getGlobals()->set("h", static_cast<const lua::LuaTable&>(*handler));
        run("h.addreq({ menu = { 'menu' }, level = { 'level' }, both = { 'menu', 'level' },\n"
            "           ghost = { 'nowhere' }, big = { 'big' } })");
        run(c.script);
        EXPECT_EQ(assets.events(), c.events);
        EXPECT_EQ(number("h.totalmemory()"), c.memory);
        EXPECT_EQ(assets.memory, c.memory);  // measured equals what the textures take
    }
}

TEST_F(DynamicHandlerTest, TheScriptsAreAskedForTheProfileBeforeEveryLookup) {
    run("h.load('both') h.release('both')");
    EXPECT_EQ(number("#asked"), 4);  // two groups added, two removed
    // A released file keeps its entry with count 0; at() would throw if the entry had been erased.
    EXPECT_EQ(handler->getFiles().at("img/sd/shared").count, 0);
    EXPECT_EQ(handler->getFiles().at("img/sd/blocks").type, 1);  // 1.7 truncated
    EXPECT_EQ(handler->getFiles().at("img/sd/shared").type, 0);  // the last listing wins: 0.9 truncated
}

TEST_F(DynamicHandlerTest, AnUnknownFileTypeChangesNoCount) {
    run("h.load('menu')");
    run("ok, message = pcall(h.load, 'broken')");
    EXPECT_EQ(state.getGlobals()->get<std::string>("ok"), "");
    EXPECT_NE(state.getGlobals()->get<std::string>("message").find(
                  "Unrecognized file type in load group bad in sd loadlist: [ odd, 3 ]"),
              std::string::npos)
        << state.getGlobals()->get<std::string>("message");
    // The failed set lists menu too, yet the count is still the 1 from the first load, so one
    // release is enough to empty everything below.
    EXPECT_EQ(handler->getFiles().at("img/sd/menu").count, 1);
    EXPECT_FALSE(handler->getCurrent().count("broken"));
    EXPECT_TRUE(handler->getQueue().empty());
    run("h.release('menu')");
    EXPECT_EQ(assets.events(), "+sd/menu +sd/shared -sd/menu -sd/shared");  // nothing left held
}

TEST_F(DynamicHandlerTest, WarningsAndArgumentForms) {
    testing_support::LogCapture log;
    run("h.load({ 'unknown', 7, true, 'menu' })");  // stops at the boolean
    EXPECT_TRUE(log.contains("DynamicHandler", 2, "Asset requirements missing for unknown"));
    // A number inside a list is taken as a set name, "7", while the boolean ends the list, so the
    // menu behind it is never loaded.
    EXPECT_TRUE(log.contains("DynamicHandler", 2, "Asset requirements missing for 7"));
    EXPECT_TRUE(assets.events().empty());
    run("h.release('nothing')");
    EXPECT_TRUE(log.contains("DynamicHandler", 2, "Asset requirements missing for nothing"));
    run("h.load('ghost')");
    EXPECT_TRUE(log.contains("DynamicHandler", 2, "Load group nowhere is empty for profile sd"));
    run("h.addreq({ { 'menu' }, more = { 'menu', 12, {}, 'level' } })");
    EXPECT_TRUE(log.contains("DynamicHandler", 2, "Invalid requirement id in dynamic asset profile, should be a string"));
    run("h.addreq({ more = { 'level' } })");  // appends
    run("h.load('more')");
    EXPECT_EQ(handler->getFiles().at("img/sd/menu").count, 1);
    // Both groups of more list shared, hence 2. The group level counts once although both addreq
    // calls name it.
    EXPECT_EQ(handler->getFiles().at("img/sd/shared").count, 2);
    EXPECT_EQ(handler->getFiles().at("img/sd/level").count, 1);
    // pcall returns false and a message, two values, when the call raises; a success without
    // results would return true alone.
    EXPECT_EQ(number("select('#', pcall(h.load, 5))"), 2);
    run("ok = pcall(h.load, 5)");
    EXPECT_EQ(state.getGlobals()->get<std::string>("ok"), "");  // a number alone is refused
    run("ok = pcall(h.addreq, 'x')");
    EXPECT_EQ(state.getGlobals()->get<std::string>("ok"), "");
}

TEST_F(DynamicHandlerTest, MissingScriptPiecesRaiseIntoTheScripts) {
    run("gamelua.loadLoadList = nil\nok, message = pcall(h.load, 'menu')");
    EXPECT_EQ(state.getGlobals()->get<std::string>("ok"), "");
    EXPECT_NE(state.getGlobals()->get<std::string>("message").find("loadLoadList"), std::string::npos);
    // The lookup failed before the set became current, so a later load of menu would not be
    // skipped as already present.
    EXPECT_TRUE(handler->getCurrent().empty());
    run("platform = nil\nok = pcall(h.load, 'menu')");
    EXPECT_EQ(state.getGlobals()->get<std::string>("ok"), "");
}

TEST_F(DynamicHandlerTest, AFailedLoadIsRetriedWithoutMeasuringTwice) {
    class Failing : public CountingAssets {
    public:
        void loadCompoSpriteSet(const std::string& path) override {
            // Throws before the base class is reached, so a failed file is neither logged nor
            // added to the memory.
            if (fail) throw lang::Exception(lang::Format("cannot read {0}", path));
            CountingAssets::loadCompoSpriteSet(path);
        }
        bool fail = true;
    } failing;
    handler.reset();
    handler = std::make_unique<DynamicHandler>(gameLua, &failing, "img");
    state.getGlobals()->set("h", static_cast<const lua::LuaTable&>(*handler));
    run("h.addreq({ level = { 'level' } })");
    run("ok, message = pcall(h.load, 'level')");
    EXPECT_NE(state.getGlobals()->get<std::string>("message").find("cannot read img/sd/blocks"), std::string::npos);
    // All three files of the group stay queued, including level and shared, which were loaded
    // before blocks failed.
    EXPECT_EQ(handler->getQueue().size(), 3u);
    failing.fail = false;
    run("h.load({})");
    EXPECT_EQ(failing.events(), "+sd/level +sd/shared +sd/blocks*");
    // 3000 + 20 + 400. On the retry level and shared add no memory, and their first measurement
    // must survive that: taking the new difference of 0 instead would leave only 400.
    EXPECT_EQ(number("h.totalmemory()"), 3420);
    handler.reset();  // before the assets it releases through
}

TEST_F(DynamicHandlerTest, DestructionReleasesEverything) {
    run("h.load('both')");
    handler.reset();
    EXPECT_EQ(assets.memory, 0);
}

}  // namespace
