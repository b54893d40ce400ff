// Level files as the scripts use them: the editor's save, the packer, the
// loader's clearing and checks, and the removal of temporary levels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/game/tests/AssetFixtures.h"
#include "pemberlock/core/DataPack.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/core/tests/ProgramRun.h"
#include "pemberlock/presentation/Particles.h"
#include "testing/TempDir.h"

namespace {

// lstat looks at the path itself, so a symbolic link counts as existing even when its target is
// gone. Each failure of the call, not just a missing file, reads as false.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Deep equality of two script values, for comparing what was saved with
// what came back.
const char* const kSame =
    "function same(a, b)\n"
    "  if _G.type(a) ~= _G.type(b) then return false end\n"
    "  if _G.type(a) ~= 'table' then return a == b end\n"
    "  for k, v in _G.pairs(a) do if not same(v, b[k]) then return false end end\n"
    "  for k in _G.pairs(b) do if a[k] == nil then return false end end\n"
    "  return true\n"
    "end\n"
    "function applyForcesAtPhysicsStep() end\n"
    "function updatePhysicsStep(dt) end\n"
    "function clearLuaForceFunctions() end\n"
    "function updateObjectProperties() end\n"
    "function removeBlocks() end\n"
    "particleCalls = {}\n"
    "function loadParticles(flag) particleCalls[#particleCalls + 1] = _G.tostring(flag) end\n";

// Gives each test its own folders and its own running game. Tests reach the level code through
// script calls, then look at the script variables, the physics state, the log and the files on
// disk.
class LevelFiles : public ::testing::Test {
protected:
    // The folders must be filled before the game is made, since the game starts on the scripts
    // found there.
    LevelFiles() {
        // Besides same, kSame brings a loadParticles that records its argument in particleCalls,
        // which LoadingResetsTheLevelsState reads.
        folders.addStartScripts(kSame);
        // The file is there only so that data/levels exists: saveLevel does not make a missing
        // folder.
        folders.addBundleFile("data/levels/readme.txt", "");
        game = std::make_unique<gametest::Game>();
    }
    std::string levels() const { return folders.bundle() + "/data/levels"; }
    // A level file packed as the packer packs one.
    void addLevel(const std::string& relative, const std::string& text, const std::vector<uint8_t>& key) {
        // The entry inside the archive is called level.lua whatever the file on disk is called.
        // The loader's name check goes by the filename variable in the level's text, so a test can
        // get that wrong on purpose.
        const std::vector<uint8_t> packed = DataPack::dataFile("level.lua", text, key);
        folders.addBundleFile("data/" + relative, std::string(packed.begin(), packed.end()));
    }
    // Three objects of an old level, a joint between two of them.
    void oldLevel() {
        // The marker in loadedObjects shows later whether a load replaced the table or left it
        // alone.
        game->run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                  "createBox('b', '', 3, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                  "createCircle('c', '', 6, 0, 0.5, 1, 0, 0, true, 0)\n"
                  "createJoint({ type = 3, name = 'hinge', end1 = 'a', end2 = 'b' })\n"
                  "loadedObjects = 'before'");
        // Counting exactly three also proves that nothing is left of an earlier round when a test
        // calls this in a loop. A failed ASSERT here returns from this helper only, not from the
        // test that called it.
        ASSERT_EQ(game->lua().getPhysics().gameObjects.size(), 3u);
    }
    // Declared before the game, so destroyed after it: the files stay in place while the game
    // shuts down.
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

}  // namespace

// The editor's round trip: saveLevel writes plain text, the packer adds the
// file name, the cipher and the archive, and loadLevel reads back the same
// world and joints.
TEST_F(LevelFiles, SavedPackedAndLoadedAgainGivesTheSameWorldAndJoints) {
    // The saved table spells out what the writer does with each block. In b, missing x, y and
    // angle become 0, the missing definition becomes '', startNumber '3' becomes the number 3, and
    // owner 'abc' is dropped because it is no number. Block 7 keeps its numeric key, and its
    // definition 12 becomes the text '12'. The strength and hp of a and the entry skipped, which
    // is no table, are left out. joints() is called once for each side, so the two never share a
    // table.
    game->run("objects.theme = 'desert'\n"
              "objects.physicsToWorld = 20\n"
              "objects.worldGravity = '25'\n"  // a number as text converts
              "objects.waterLevel = 'high'\n"  // not a number: left out
              "objects.doNotWaitForMovingObjects = true\n"
              "objects.counts = { 3, 4 }\n"
              "objects.water = 'not a table'\n"
              "local function joints() return { rope = { type = 1, end1 = 'a', end2 = 'b', x1 = 0.25,\n"
              "                                        frequency = 1234567.5 },\n"
              "  ['with \"quotes\"\\n'] = { type = 3, end1 = 'b', end2 = 'a' } } end\n"
              "objects.joints = joints()\n"
              "objects.world = {\n"
              "  a = { x = 10.5, y = -3, angle = 0.1, name = 'a', definition = 'stone', owner = 2, startNumber = 7,\n"
              "        strength = 5, hp = {} },\n"
              "  b = { name = 'b', owner = 'abc', startNumber = '3' },\n"
              "  [7] = { x = 1, definition = 12 },\n"
              "  skipped = 5,\n"
              "}\n"
              "saved = { world = {\n"
              "  a = { x = 10.5, y = -3, angle = 0.1, name = 'a', definition = 'stone', owner = 2, startNumber = 7 },\n"
              "  b = { x = 0, y = 0, angle = 0, name = 'b', definition = '', startNumber = 3 },\n"
              "  [7] = { x = 1, y = 0, angle = 0, name = '', definition = '12' },\n"
              "}, joints = joints() }\n"
              "saveLevel('levels/edit1')");
    // Script names are relative to the data folder and carry no extension; saveLevel adds ".lua".
    const std::string file = levels() + "/edit1.lua";
    const std::string text = testing_support::readFile(file);
    EXPECT_EQ(text.find("filename"), std::string::npos);  // the packer adds it
    EXPECT_NE(text.find("theme"), std::string::npos);
    EXPECT_EQ(text.find("strength"), std::string::npos);
    EXPECT_EQ(text.find("waterLevel"), std::string::npos);
    EXPECT_EQ(text.find("skipped"), std::string::npos);

    // Input and output are the same path, so the plain text is replaced by its packed form where
    // the loader will look for it.
    const gametest::ProgramRun packed = gametest::runProgram("tessel", {"datapack", "level", file, file});
    ASSERT_EQ(packed.status, 0) << packed.out;

    // Puts objects and a joint into the world, without which the two checks for emptiness at the
    // end would prove nothing.
    oldLevel();
    gametest::LogRecorder log;
    game->run("loadLevel('levels/edit1', '')");
    EXPECT_FALSE(log.contains("Unable to load level."));
    // same compares types first and then walks the keys of both sides, so a number that came back
    // as text fails, and so does a field that was added or lost.
    EXPECT_EQ(game->eval("same(loadedObjects.world, saved.world)"), "true");
    EXPECT_EQ(game->eval("same(loadedObjects.joints, saved.joints)"), "true");
    // With "%g" and its six significant digits this would come back as 1.23457e+06, that is
    // 1234570.
    EXPECT_EQ(game->eval("loadedObjects.joints.rope.frequency"), "1234567.5");  // no "%g" rounding
    // The packer stores the bare file name, without the levels folder.
    EXPECT_EQ(game->eval("loadedObjects.filename"), "edit1.lua");
    // The theme 'desert', physicsToWorld 20 and worldGravity 25 joined as text.
    EXPECT_EQ(game->eval("loadedObjects.theme .. loadedObjects.physicsToWorld .. loadedObjects.worldGravity"),
              "desert2025");
    // The flag, then the length of counts, which had two entries.
    EXPECT_EQ(game->eval("_G.tostring(loadedObjects.doNotWaitForMovingObjects) .. #loadedObjects.counts"), "true2");
    // waterLevel was text that is no number and water was no table; both were left out, so both
    // read as nil.
    EXPECT_EQ(game->eval("_G.tostring(loadedObjects.waterLevel) .. _G.tostring(loadedObjects.water)"), "nilnil");
    EXPECT_TRUE(game->lua().getPhysics().gameObjects.empty());
    EXPECT_TRUE(game->lua().getPhysics().jointRecords.empty());
}

// The loader wants a filename that matches the level's own name plus ".lua", and the packer takes
// that name from the output path. The three paths fail in different ways: no ".lua", ".lua" not at
// the end, and no name before it.
TEST_F(LevelFiles, ThePackerRefusesALevelNameTheLoaderCannotFind) {
    const std::string plain = folders.bundle() + "/level.txt";
    testing_support::writeFile(plain, "world = {}");
    for (const std::string& out : {levels() + "/edit1", levels() + "/edit1.lua.txt", levels() + "/.lua"}) {
        const gametest::ProgramRun run = gametest::runProgram("tessel", {"datapack", "level", plain, out});
        EXPECT_NE(run.status, 0) << out;
        EXPECT_NE(run.out.find("level name and \".lua\""), std::string::npos) << run.out;
        // The refusal must come before the output is created, or a useless file would be left
        // behind.
        EXPECT_FALSE(exists(out));
    }
}

// A world that is no table is not an error: the file gets an empty table, so scripts can still
// walk loadedObjects.world.
TEST_F(LevelFiles, SavingWithoutAWorldWritesAnEmptyOne) {
    game->run("objects.world = 'none'\nsaveLevel('levels/bare')");
    const std::string file = levels() + "/bare.lua";
    ASSERT_EQ(gametest::runProgram("tessel", {"datapack", "level", file, file}).status, 0);
    game->run("loadLevel('levels/bare', '')");
    // The type is "table" and next finds no first key, which gives "tablenil".
    EXPECT_EQ(game->eval("_G.type(loadedObjects.world) .. _G.tostring(_G.next(loadedObjects.world))"), "tablenil");
}

// Every refused level logs one line, keeps loadedObjects, and yet the old
// level is gone (it is cleared before the file is read).
TEST_F(LevelFiles, ARefusedLevelLogsAndLeavesNothingHalfLoaded) {
    // Each file below breaks one step of loading: the name check, the key, the run of the text, or
    // the unpacking before it.
    const std::vector<uint8_t>& dataKey = getDataFileKey();
    const std::vector<uint8_t> otherKey(32, 7);
    addLevel("levels/wrongname.lua", "filename = 'other.lua'\nworld = { a = {} }", dataKey);
    addLevel("levels/noname.lua", "world = { a = {} }", dataKey);
    addLevel("levels/numbername.lua", "filename = 5\nworld = { a = {} }", dataKey);
    addLevel("levels/otherkey.lua", "filename = 'otherkey.lua'", otherKey);
    // filename and world are already set when the error comes, so a loader that filled
    // loadedObjects while the text ran would leave half a level.
    addLevel("levels/raises.lua", "filename = 'raises.lua'\nworld = { a = {} }\nerror('broken level')", dataKey);
    // The name is right but the text never ends, so the loader has to stop it by itself; otherwise
    // this test would hang.
    addLevel("levels/loops.lua", "filename = 'loops.lua'\nwhile true do end", dataKey);
    // Starts with the signature of precompiled Lua chunks; a level must be source text.
    addLevel("levels/binary.lua", "\x1bLuaQ filename = 'binary.lua'", dataKey);
    // A level's text may not call the game's script functions.
    addLevel("levels/global.lua", "filename = 'global.lua'\nloadLevel('levels/x', '')", dataKey);
    folders.addBundleFile("data/levels/plain.lua", "filename = 'plain.lua'\n");
    folders.addBundleFile("data/levels/cut.lua", std::string(8, 'x'));
    // Encrypted with the right key but with no archive inside, so decryption alone is not enough
    // to pass.
    const std::vector<uint8_t> unarchived = DataPack::encrypt({'f', '=', '1'}, dataKey);
    folders.addBundleFile("data/levels/notarchive.lua", std::string(unarchived.begin(), unarchived.end()));
    // Lies in the bundle beside data, where "../outside" leads from the data folder. The file
    // exists, so those names do not merely repeat the case of levels/missing.
    folders.addBundleFile("outside.lua", "");
    for (const char* name : {"levels/wrongname", "levels/noname", "levels/numbername", "levels/otherkey",
                             "levels/raises", "levels/loops", "levels/binary", "levels/global", "levels/plain",
                             "levels/cut", "levels/notarchive", "levels/missing", "../outside", "/../outside"}) {
        SCOPED_TRACE(name);
        // Needed in every round, because each refused load clears the world before it fails.
        oldLevel();
        gametest::LogRecorder log;
        game->run(std::string("loadLevel('") + name + "', '')");
        // Exactly one warning: none would hide the failure from whoever reads the log, and two
        // would mean that it was reported at two places.
        int warnings = 0;
        for (const auto& line : log.lines())
            if (line.message == "Unable to load level." && line.level == lang::log::LEVEL_WARNING && line.tag.empty())
                ++warnings;
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(game->eval("loadedObjects"), "before");
        EXPECT_TRUE(game->lua().getPhysics().gameObjects.empty());
        // The flag must be down again on the failing paths too, not just after a load that worked.
        EXPECT_FALSE(game->lua().getPhysics().levelLoading);
    }
}

// The sixteen characters are used as sixteen bytes. They also look like hexadecimal digits, but
// read that way they would give only eight.
TEST_F(LevelFiles, TheKeyArgumentsBytesAreTheKey) {
    const std::string key16 = "0123456789abcdef";
    addLevel("levels/keyed.lua", "filename = 'keyed.lua'\nworld = { a = { x = 4 } }",
             std::vector<uint8_t>(key16.begin(), key16.end()));
    gametest::LogRecorder log;
    game->run("loadedObjects = 'before'\nloadLevel('levels/keyed', '')");
    EXPECT_EQ(game->eval("loadedObjects"), "before");  // the data-file key does not open it
    // Twelve bytes: a key of a length that does not fit is refused like a wrong key, without an
    // error for the script.
    game->run("loadLevel('levels/keyed', 'wrong length')");
    EXPECT_EQ(game->eval("loadedObjects"), "before");
    game->run("loadLevel('levels/keyed', '" + key16 + "')");
    EXPECT_EQ(game->eval("loadedObjects.world.a.x"), "4");

    // The packer's --key-bytes makes the same file.
    const std::string plain = folders.bundle() + "/keyed.txt";
    // No filename in this text: the packer adds keyed.lua from the output path.
    testing_support::writeFile(plain, "world = { b = { y = 9 } }");
    ASSERT_EQ(gametest::runProgram("tessel", {"datapack", "level", "--key-bytes", key16, plain,
                                              levels() + "/keyed.lua"})
                  .status,
              0);
    game->run("loadLevel('levels/keyed', '" + key16 + "')");
    // Block b is only in the second file, so this cannot be the level loaded before.
    EXPECT_EQ(game->eval("loadedObjects.world.b.y"), "9");
}

// Every value is first moved away from what a load should leave, so each check sees a real reset.
TEST_F(LevelFiles, LoadingResetsTheLevelsState) {
    addLevel("levels/one.lua", "filename = 'one.lua'", getDataFileKey());
    GameLua& lua = game->lua();
    oldLevel();
    game->run("setMaxTranslation(5)\nsetPhysicsEnabled(true)");
    // Three frames with physics enabled, 3/45 of a second in all, give the game timer and the
    // physics accumulator time to collect.
    for (int i = 0; i < 3; ++i) game->app().update(1.0f / 45, &game->context());
    // One entry in the first dots list and one in a later puffs list; the loop below then looks
    // through all lists of both kinds.
    lua.getTrajectories().dots[0].push_back(b2Vec2(1, 2));
    lua.getTrajectories().puffs[5].push_back(b2Vec2(1, 2));
    lua.getParticles()->setSoftLimit(3, 0.1f);
    lua.getParticles()->setHardLimit(4);
    lua.getRules().getJoints().timerJointRecords.resize(2);
    // A changed block table is read again and becomes the one kept.
    folders.addDataFile("scripts/blocks.lua", "damageFactors = {}\nthemes = {}\nreloaded = true\n");

    game->run("loadLevel('levels/one', '')");
    EXPECT_EQ(game->eval("loadedObjects.filename"), "one.lua");
    // The calls are joined with commas, so plain "false" means that loadParticles was called once,
    // with false.
    EXPECT_EQ(game->eval("table.concat(particleCalls, ',')"), "false");
    // The native side and the scripts must both see the table that was read again.
    EXPECT_TRUE(lua.getBlockTable().get<bool>("reloaded"));
    EXPECT_EQ(game->eval("_G.tostring(blockTable.reloaded)"), "true");
    EXPECT_FLOAT_EQ(GamePhysics::getMaxTranslation(), 2.0f);
    EXPECT_FLOAT_EQ(lua.getPhysicsUpdate().physicsAccumulator, 0);
    EXPECT_FLOAT_EQ(lua.getGameTimerSeconds(), 0);
    EXPECT_TRUE(lua.getPhysics().movingObjects.empty());
    EXPECT_TRUE(lua.getPhysics().drawOrder.empty());
    EXPECT_TRUE(lua.getRules().getJoints().timerJointRecords.empty());
    for (int i = 0; i < Trajectories::LISTS; ++i) {
        EXPECT_TRUE(lua.getTrajectories().dots[i].empty());
        EXPECT_TRUE(lua.getTrajectories().puffs[i].empty());
    }
    EXPECT_EQ(lua.getParticles()->getSoftLimit(), 40);
    EXPECT_FLOAT_EQ(lua.getParticles()->getSoftFactor(), 0.5f);
    EXPECT_EQ(lua.getParticles()->getHardLimit(), 125);
    // The world goes on: a new level's objects can be built.
    game->run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
    // The old level had an object 'a' as well, so its name must be free again.
    EXPECT_EQ(lua.getPhysics().gameObjects.size(), 1u);
}

// Errors in the level's text end as a warning, but loadParticles belongs to the game's scripts, so
// its error goes on to whoever called loadLevel. levelLoading must be lowered on that way out too.
TEST_F(LevelFiles, AnErrorOfTheScriptsParticleLoaderReachesTheCaller) {
    addLevel("levels/one.lua", "filename = 'one.lua'", getDataFileKey());
    game->run("function loadParticles() error('no particles') end");
    EXPECT_NE(game::testing::thrown([&] { game->run("loadLevel('levels/one', '')"); }).find("no particles"), std::string::npos);
    EXPECT_FALSE(game->lua().getPhysics().levelLoading);
}

TEST_F(LevelFiles, SavedNamesStayInsideTheBundle) {
    testing_support::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim.lua");
    testing_support::writeFile(victim, "keep");
    // A link planted at the level's name is replaced, never written through.
    ASSERT_EQ(::symlink(victim.c_str(), (levels() + "/linked.lua").c_str()), 0);
    // Both checks below are needed: the link's target keeps its text, and the path in the bundle
    // now holds the level.
    game->run("objects.theme = 'x'\nsaveLevel('levels/linked')");
    EXPECT_EQ(testing_support::readFile(victim), "keep");
    EXPECT_NE(testing_support::readFile(levels() + "/linked.lua").find("theme"), std::string::npos);
    // A folder that leads outside the bundle is refused.
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), (levels() + "/out").c_str()), 0);
    // The name has no ".." in it, so checking the text of the name is not enough; the folder has
    // to be resolved first.
    EXPECT_NE(game::testing::thrown([&] { game->run("saveLevel('levels/out/x')"); }).find("outside the bundle"),
              std::string::npos);
    EXPECT_FALSE(exists(elsewhere.file("x.lua")));
    // From data, '../x' and 'levels/../../x' both lead to x.lua in the bundle's root. The second
    // passes through a real folder first, and the third starts with a slash.
    for (const char* name : {"../x", "levels/../../x", "/../x"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(game::testing::thrown([&] { game->run(std::string("saveLevel('") + name + "')"); }), "");
    }
    EXPECT_FALSE(exists(folders.bundle() + "/x.lua"));
    EXPECT_FALSE(exists(folders.bundle() + "/../x.lua"));
    // A table that cannot be written leaves the old file as it was.
    game->run("saveLevel('levels/keep')");
    const std::string before = testing_support::readFile(levels() + "/keep.lua");
    // A table that contains itself has no end when written out. The old file survives only if the
    // failure comes before it is touched.
    game->run("objects.counts = {}\nobjects.counts.self = objects.counts");
    EXPECT_NE(game::testing::thrown([&] { game->run("saveLevel('levels/keep')"); }), "");
    EXPECT_EQ(testing_support::readFile(levels() + "/keep.lua"), before);
    // A missing folder is the stream layer's error.
    game->run("objects.counts = nil");
    // counts had to be cleared first, or the table that contains itself would raise its error in
    // place of the missing folder.
    EXPECT_NE(game::testing::thrown([&] { game->run("saveLevel('levels/nofolder/x')"); }).find("Failed to open"),
              std::string::npos);
}

// A removal deletes the file and then its folder if nothing is left in it; the cases go from the
// refused name to the limits of that clean-up.
TEST_F(LevelFiles, RemovingTemporaryLevels) {
    auto add = [&](const std::string& relative) { folders.addBundleFile("data/" + relative, "level"); };
    add("levels/level1.lua");
    // levels/level1 is refused by its name although the file exists, and the message repeats the
    // name as the script gave it.
    EXPECT_EQ(game::testing::thrown([&] { game->run("removeTemporaryLevel('levels/level1')"); }),
              "Attempted to remove level levels/level1 that apparently isn't temporary.");
    EXPECT_TRUE(exists(levels() + "/level1.lua"));

    // The last file of its folder takes the folder with it.
    add("temp/level1.lua");
    game->run("removeTemporaryLevel('temp/level1')");
    EXPECT_FALSE(exists(folders.bundle() + "/data/temp"));

    // Another file (here in a subfolder) keeps it.
    add("temp/a.lua");
    add("temp/sub/b.lua");
    game->run("removeTemporaryLevel('temp/a')");
    EXPECT_FALSE(exists(folders.bundle() + "/data/temp/a.lua"));
    EXPECT_TRUE(exists(folders.bundle() + "/data/temp/sub/b.lua"));

    // A level straight in the resource folder never takes that folder.
    add("temp2.lua");
    // The name is accepted as temporary although the file lies in no temp folder.
    game->run("removeTemporaryLevel('temp2')");
    EXPECT_FALSE(exists(folders.bundle() + "/data/temp2.lua"));
    EXPECT_TRUE(exists(folders.bundle() + "/data"));

    // Names that leave the bundle, and folders named like a level, are refused.
    folders.addBundleFile("x.lua", "keep");
    ::mkdir((folders.bundle() + "/data/temp/dir.lua").c_str(), 0700);
    // The first name begins like a temporary level but leads from data/temp up to the bundle's
    // x.lua. The last one finds a folder called dir.lua, which must not be removed as if it were a
    // file.
    for (const char* name : {"temp/../../x", "/../temp/x", "temp/dir"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(game::testing::thrown([&] { game->run(std::string("removeTemporaryLevel('") + name + "')"); }),
                  "");
    }
    EXPECT_TRUE(exists(folders.bundle() + "/x.lua"));
    EXPECT_TRUE(exists(folders.bundle() + "/data/temp/dir.lua"));
    // data/temp still exists here, so it is the level file itself that is missing, and that is an
    // error rather than a silent success.
    EXPECT_NE(game::testing::thrown([&] { game->run("removeTemporaryLevel('temp/missing')"); }).find("Failed to remove"),
              std::string::npos);
}
