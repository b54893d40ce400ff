/*
 * Keeps the scene's process-wide state in one function-local object and serves it through free
 * functions. A change of root takes the old tree out of the world before the new one enters.
 * WalkScope counts the walks in progress; while the count is above zero setRoot and reset refuse
 * to run, and components given to releaseAfterWalk are held until it is back at zero.
 */
#include "engine/game/Host.h"

#include <utility>

#include "engine/game/Component.h"
#include "engine/game/ComponentFactory.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/EntityHierarchy.h"
#include "engine/game/SceneLog.h"
#include "engine/game/SystemComponent.h"

namespace game::Host {

namespace {

struct State {
    // Released at exit in reverse order: the tree first, then the systems.
    std::map<std::string, lang::Ptr<SystemComponent>> systems;
    // Declared before root, so the world order and the camera list still exist while the tree is
    // destroyed at exit.
    EntityHierarchy hierarchy;
    std::vector<CameraComponent*> cameras;
    gr::Context* context = nullptr;
    lang::Ptr<Entity> root;
    // A depth rather than a flag, because walks can nest: an inner one takes it from 1 to 2 and
    // back, and the outer walk is still marked.
    int walking = 0;
    std::vector<lang::Ptr<Component>> afterWalk;
    // getSystem's last answer, while the map is as it was then.
    std::string lastLookup;
    // Not owning, and null after a failed lookup; a miss is remembered too, so lastLookupValid has
    // to tell it from no answer.
    SystemComponent* lastFound = nullptr;
    bool lastLookupValid = false;
};

// Built on the first call, so static initialisers of other units can use the Host in any order.
State& state() {
    static State s;
    return s;
}

const bool reported = (reportLoadedComponents({}), true);

}  // namespace

WalkScope::WalkScope() {
    ++state().walking;
}

WalkScope::~WalkScope() {
    State& s = state();
    if (--s.walking > 0 || s.afterWalk.empty()) return;
    // Released outside the walk: a destructor may start another.
    std::vector<lang::Ptr<Component>> held;
    // The swap leaves the shared list empty before the first destructor runs, so a walk started
    // there collects into a list of its own.
    held.swap(s.afterWalk);
}

bool isWalking() {
    return state().walking > 0;
}

void releaseAfterWalk(lang::Ptr<Component> c) {
    State& s = state();
    if (s.walking > 0) s.afterWalk.push_back(std::move(c));
}

void setRoot(Entity* entity) {
    State& s = state();
    if (s.walking) {
        GAME_LOG("Host", lang::log::LEVEL_ERROR, "setRoot refused while entities enter or leave the world");
        return;
    }
    if (entity && entity->getParent()) {
        GAME_LOG("Host", lang::log::LEVEL_ERROR, "setRoot refused: entity \"%s\" has a parent",
                 entity->getName().c_str());
        return;
    }
    // Holds the new root while the old one leaves, which matters when both are the same entity or
    // the old tree had the last reference.
    lang::Ptr<Entity> keep(entity);
    if (s.root) Entity::leaveWorld(s.root.get());
    s.root = entity;
    if (s.root) Entity::enterWorld(s.root.get());
}

Entity* getRoot() {
    return state().root.get();
}

void reset() {
    State& s = state();
    if (s.walking) {
        GAME_LOG("Host", lang::log::LEVEL_ERROR, "reset refused while entities enter or leave the world");
        return;
    }
    if (s.root) {
        // Done while the systems are still registered, so components leaving the world can still
        // look them up.
        Entity::leaveWorld(s.root.get());
        s.root = nullptr;
    }
    // Emptied before the systems go, so a system's destructor sees a
    // consistent map.
    s.lastLookupValid = false;
    std::map<std::string, lang::Ptr<SystemComponent>> systems = std::exchange(s.systems, {});
    systems.clear();
}

void setContext(gr::Context* context) {
    state().context = context;
}

gr::Context* getContext() {
    return state().context;
}

void addSystem(const std::string& name, SystemComponent* system) {
    // A remembered miss for this name would otherwise hide the system about to be added.
    state().lastLookupValid = false;
    // The subscript creates an empty entry for a new name. Adding null leaves it empty, so
    // getSystem answers null and a later addSystem can still fill it.
    lang::Ptr<SystemComponent>& entry = state().systems[name];
    if (entry) {
        GAME_LOG("", lang::log::LEVEL_WARNING,
                 "System with a same name already exists, returning without modifying the existing system");
        return;
    }
    entry = system;
}

SystemComponent* getSystem(const std::string& name) {
    State& s = state();
    // Components entering the world look up the same few names one after
    // another: the last answer is kept until the map changes.
    if (s.lastLookupValid && name == s.lastLookup) return s.lastFound;
    auto it = s.systems.find(name);
    SystemComponent* found = it == s.systems.end() ? nullptr : it->second.get();
    s.lastLookup = name;
    s.lastFound = found;
    s.lastLookupValid = true;
    return found;
}

const std::map<std::string, lang::Ptr<SystemComponent>>& getSystems() {
    return state().systems;
}

std::vector<CameraComponent*>& getCameras() {
    return state().cameras;
}

EntityHierarchy& getHierarchyListeners() {
    return state().hierarchy;
}

ComponentFactory& getComponentFactory() {
    static ComponentFactory factory;
    return factory;
}

}  // namespace game::Host
