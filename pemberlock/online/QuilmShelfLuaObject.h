#pragma once

#include <memory>

#include "engine/gr/Context.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/online/QuilmCloudManager.h"

namespace quilmshelf {
class QuilmShelf;
}

// The scripts' "native.QuilmShelf": the cross-promotion shelf under the
// scripts' control. The shelf needs the cloud identity, so it is made in the
// first "update" that finds one; until then "setAllowed" and
// "setInputCapturing" only record their values (applied once the shelf
// exists, capturing first), "isCapturingInput" answers false and "render"
// does nothing. Offline the shelf is never made. A tap on a game calls the
// scripts' optional "onGameOpened"(name, opened) on this table, opened
// telling whether the system took the game or its store page. Main thread
// only.
class QuilmShelfLuaObject : public lua::LuaObject {
public:
    // Publishes the object as the field "QuilmShelf" of table.
    QuilmShelfLuaObject(const lang::Ptr<gr::Context>& context, const lang::Ptr<QuilmCloudManager>& cloudManager,
                        lua::LuaTable* table, lua::LuaState* state);
    ~QuilmShelfLuaObject() override;

    void setAllowed(bool allowed);
    bool isCapturingInput();
    void setInputCapturing(bool capturing);
    // Advances the shelf; without one, looks for the identity and makes it
    // (not advanced in that call).
    void update(float dt);
    void render();
    void onGameOpened(const std::string& name, bool opened);

    quilmshelf::QuilmShelf* getShelf() const { return m_shelf.get(); }

private:
    lang::Ptr<gr::Context> m_context;
    lang::Ptr<QuilmCloudManager> m_cloudManager;
    lang::Ptr<quilmshelf::QuilmShelf> m_shelf;
    bool m_inputCapturing = false;
    bool m_allowed = false;
};
