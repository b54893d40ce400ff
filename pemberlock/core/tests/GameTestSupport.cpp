/*
 * Points the game at folders of a test's own and starts it there, on a recording or a GLES2
 * context. GameFolders swaps the process-wide io roots, so it has to exist before a game that
 * reads from them. Its add methods fill the folders, packing or encrypting text with the game's
 * own keys where the game expects that. Game and GLGame then own the app and clear the io mounts
 * when they go; Game also runs Lua chunks and hands results back as text.
 */
#include "pemberlock/core/tests/GameTestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/io/AppFolders.h"
#include "engine/io/FileSystem.h"
#include "engine/io/SchemeRegistry.h"
#include "engine/util/AES.h"
#include "pemberlock/core/DataPack.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/tests/ProgramRun.h"

namespace gametest {

namespace {

void makeParents(const std::string& path) {
    io::createParentDirectories(path);
}

// A recording context that can pretend to be another kind of renderer.
class PlatformContext : public gr::RecordingContext {
public:
    PlatformContext(PlatformType platform) : gr::RecordingContext(640, 1136, ORIENTATION_LANDSCAPE_RIGHT), m_platform(platform) {}
    PlatformType getPlatformType() const override { return m_platform; }

private:
    PlatformType m_platform;
};

}  // namespace

GameFolders::GameFolders()
    : m_oldBundle(io::getBundleRoot()), m_oldAppData(io::getAppDataRoot()), m_oldCache(io::getCacheRoot()) {
    ::mkdir(bundle().c_str(), 0700);
    ::mkdir(appData().c_str(), 0700);
    ::mkdir((m_dir.path() + "/cache").c_str(), 0700);
    // The roots end in a slash, while bundle() and appData() do not: the add and read methods put
    // in their own.
    io::setBundleRoot(bundle() + "/");
    io::setAppDataRoot(appData() + "/");
    io::setCacheRoot(m_dir.path() + "/cache/");
}

// The roots are global to the process, so the earlier ones are put back for whatever runs next.
GameFolders::~GameFolders() {
    io::setBundleRoot(m_oldBundle);
    io::setAppDataRoot(m_oldAppData);
    io::setCacheRoot(m_oldCache);
}

void GameFolders::addDataFile(const std::string& relative, const std::string& text) const {
    const std::vector<uint8_t> packed = DataPack::dataFile(relative, text, getDataFileKey());
    addBundleFile("data/" + relative, std::string(packed.begin(), packed.end()));
}

void GameFolders::addBundleFile(const std::string& relative, const std::string& bytes) const {
    const std::string path = bundle() + "/" + relative;
    makeParents(path);
    testing_support::writeFile(path, bytes);
}

// Saves use the save key, not the data file key; readSave() undoes this with the same key.
void GameFolders::addSave(const std::string& name, const std::string& text) const {
    const std::vector<uint8_t> cipher = DataPack::savedTable(text, getSaveDataKey());
    addAppDataFile(name, std::string(cipher.begin(), cipher.end()));
}

void GameFolders::addAppDataFile(const std::string& name, const std::string& bytes) const {
    const std::string path = appData() + "/" + name;
    makeParents(path);
    testing_support::writeFile(path, bytes);
}

bool GameFolders::hasAppDataFile(const std::string& name) const {
    return io::fileExists(appData() + "/" + name);
}

std::string GameFolders::readAppDataFile(const std::string& name) const {
    return testing_support::readFile(appData() + "/" + name);
}

std::string GameFolders::readSave(const std::string& name) const {
    const std::string cipher = readAppDataFile(name);
    std::vector<uint8_t> plain;
    util::AES aes(getSaveDataKey(), util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7);
    // A file under another key or with broken padding fails here by name, instead of giving the
    // test garbage to compare.
    if (!aes.decrypt(std::vector<uint8_t>(cipher.begin(), cipher.end()), plain))
        throw std::runtime_error(name + " does not decrypt");
    return std::string(plain.begin(), plain.end());
}

void GameFolders::addStartScripts(const std::string& extraGameLogic) const {
    addDataFile("scripts/commands.lua", "commandsRan = true\n");
    addDataFile("scripts/blocks.lua", "damageFactors = {}\nthemes = {}\n");
    // The first line lets names missing in the game's table fall back to _G, and spells out _G
    // because that fallback is not there yet. The stubs record their names in calls, in order. The
    // extra logic comes last in the same chunk, so it can redefine a stub and still use the local
    // note().
    addDataFile("scripts_common/gamelogic.lua",
                "_G.setmetatable(this, { __index = _G })\n"
                "calls = {}\n"
                "local function note(name) calls[#calls + 1] = name end\n"
                "function updateValues() note('updateValues') end\n"
                "function createStartUpAssets() note('createStartUpAssets') end\n"
                "function update(dt) note('update') end\n"
                "function gamePaused() note('gamePaused') end\n"
                "function gameResumed() note('gameResumed') end\n"
                "function onServerTimeFetched() end\n"
                "events = {}\n"
                "function notifyEventManager(name, details) events[#events + 1] = { name = name, details = details } end\n"
                "function calculatePlaytime() printWarning('calculatePlaytime ran') end\n" +
                    extraGameLogic);
}

void GameFolders::addBuiltBundle() const {
    using std::filesystem::copy_options;
    // Files already at the same path are replaced, so a test's own versions must be added after
    // this call.
    std::filesystem::copy(binFolder() + "/bundle", bundle(),
                          copy_options::recursive | copy_options::overwrite_existing);
}

void GameFolders::addLevel(const std::string& name, const std::string& text) const {
    const std::string file = name + ".lua";
    // The level is packed under its name without the folder: "Level1" is packed as "Level1.lua"
    // but stored at data/levels/Level1.lua.
    const std::vector<uint8_t> packed =
        DataPack::dataFile(file, DataPack::withFilename(text, file), getDataFileKey());
    addBundleFile("data/levels/" + file, std::string(packed.begin(), packed.end()));
}

Game::Game(gr::Context::PlatformType platform) : m_context(new PlatformContext(platform)) {
    framework::App::Configuration config;
    GameApp::configure(config);
    m_app.reset(static_cast<PemberlockClassic*>(createApp(&m_os, m_context.get())));
}

Game::~Game() {
    // The app goes before the mounts are cleared. A test may have called destroy() already; the
    // second reset does nothing.
    destroy();
    io::clearMountsForTesting();
}

GameLua& Game::lua() {
    return *m_app->getGameLua();
}

void Game::run(const std::string& chunk) {
    lua().getState()->executeBuffer(chunk.data(), static_cast<int>(chunk.size()), "test", &lua());
}

std::string Game::eval(const std::string& expression) {
    // The value comes back through the global __result, as text: nil gives "nil", the number 100
    // gives "100". Of several values tostring takes the first, so next(t) yields the key.
    run("__result = _G.tostring(" + expression + ")");
    return lua().get<std::string>("__result");
}

// Ends the app alone and keeps the context. After this lua(), run() and eval() must not be called,
// as they go through m_app.
void Game::destroy() {
    m_app.reset();
}

// The context takes the sides swapped: 1136 by 640 creates it as 640, 1136, the same portrait
// order PlatformContext passes.
GLGame::GLGame(int width, int height)
    : m_gl(width, height), m_context(gr::gles2::GL_Context::create(height, width, 1, nullptr)) {
    framework::App::Configuration config;
    GameApp::configure(config);
    m_app.reset(static_cast<PemberlockClassic*>(createApp(&m_os, m_context.get())));
}

GLGame::~GLGame() {
    // App first, then its context, both while m_gl still exists, since members are destroyed only
    // after this body.
    m_app.reset();
    m_context = nullptr;
    io::clearMountsForTesting();
}

GameLua& GLGame::lua() {
    return *m_app->getGameLua();
}

}  // namespace gametest
