/*
 * Gives the scripts a table that controls the cross-promotion shelf and creates the shelf late,
 * once the cloud has an identity. The scripts' per-frame update first polls for that identity,
 * then advances the shelf it made. The setters store their values as well as passing them on, so
 * settings made early are not lost. Taps travel the other way, from the shelf's callback through
 * onGameOpened to the scripts.
 */
#include "pemberlock/online/QuilmShelfLuaObject.h"

#include "cloud/core/Identity.h"
#include "cloud/shelf/QuilmShelf.h"
#include "cloud/shelf/ShelfAdsAdapter.h"
#include "engine/lang/Log.h"
#include "engine/lang/WeakPtr.h"
#include "engine/lua/LuaStackGuard.h"

QuilmShelfLuaObject::QuilmShelfLuaObject(const lang::Ptr<gr::Context>& context,
                                         const lang::Ptr<QuilmCloudManager>& cloudManager, lua::LuaTable* table,
                                         lua::LuaState* state)
    : lua::LuaObject(state), m_context(context), m_cloudManager(cloudManager) {
    registerMethod("setAllowed", this, &QuilmShelfLuaObject::setAllowed);
    registerMethod("isCapturingInput", this, &QuilmShelfLuaObject::isCapturingInput);
    registerMethod("setInputCapturing", this, &QuilmShelfLuaObject::setInputCapturing);
    registerMethod("update", this, &QuilmShelfLuaObject::update);
    registerMethod("render", this, &QuilmShelfLuaObject::render);
    table->set("QuilmShelf", static_cast<const lua::LuaTable&>(*this));
}

// Defined here, where QuilmShelf is a complete type; the header only declares it.
QuilmShelfLuaObject::~QuilmShelfLuaObject() = default;

void QuilmShelfLuaObject::setAllowed(bool allowed) {
    m_allowed = allowed;
    if (m_shelf) m_shelf->setAllowed(allowed);
}

bool QuilmShelfLuaObject::isCapturingInput() {
    return m_shelf && m_shelf->isCapturingInput();
}

void QuilmShelfLuaObject::setInputCapturing(bool capturing) {
    m_inputCapturing = capturing;
    if (m_shelf) m_shelf->setInputCapturing(capturing);
}

void QuilmShelfLuaObject::update(float dt) {
    if (m_shelf) {
        m_shelf->update(dt);
        return;
    }
    if (!m_cloudManager) return;
    qcs::Identity* identity = m_cloudManager->getCloudConfiguration()->getIdentity();
    // Nothing has changed yet, so the next update simply tries again.
    if (!identity) return;
    // Its catalog comes through its own ads manager, made once the game's
    // cloud says its ads service is there; held weakly, so that the shelf
    // never keeps the game's cloud alive.
    quilmshelf::QuilmShelf::Options options;
    options.adsAvailable = [manager = lang::WeakPtr<QuilmCloudManager>(m_cloudManager)](qcs::Identity*) {
        lang::Ptr<QuilmCloudManager> held = manager.lock();
        return held && held->isServiceAvailable("ads");
    };
    options.createAdsManager = &quilmshelf::ShelfAdsAdapter::create;
    // The callback holds a plain pointer to this object, so the shelf must not outlive it.
    options.onActivated = [this](const std::string& name, bool opened) { onGameOpened(name, opened); };
    m_shelf = new quilmshelf::QuilmShelf(m_context.get(), identity, std::move(options));
    m_shelf->setInputCapturing(m_inputCapturing);
    m_shelf->setAllowed(m_allowed);
    // Both references were needed only to build the shelf. Dropping the manager here leaves just
    // the weak one in adsAvailable, which answers false once the manager is gone.
    m_context = nullptr;
    m_cloudManager = nullptr;
}

void QuilmShelfLuaObject::onGameOpened(const std::string& name, bool opened) {
    try {
        lua_State* L = getState()->getInterpreter();
        bool defined;
        {
            // The function is optional, so it is looked up before the call. The guard's block ends
            // first, so that the call starts with the stack as it was.
            lua::LuaStackGuard guard(L);
            push();
            lua_pushstring(L, "onGameOpened");
            lua_rawget(L, -2);
            defined = lua_isfunction(L, -1);
        }
        if (defined) call("onGameOpened", name, opened);
    } catch (const std::exception& e) {
        // A script error ends here as a log line instead of passing up into the shelf that
        // reported the tap.
        lang::log::write("", __FILE__, "onGameOpened", __LINE__, lang::log::LEVEL_ERROR, "onGameOpened failed: %s",
                         e.what());
    }
}

void QuilmShelfLuaObject::render() {
    if (m_shelf) m_shelf->render();
}
