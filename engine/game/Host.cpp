#include "engine/game/Host.h"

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
    EntityHierarchy hierarchy;
    std::vector<CameraComponent*> cameras;
    gr::Context* context = nullptr;
    lang::Ptr<Entity> root;
    int walking = 0;
};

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
    --state().walking;
}

bool isWalking() {
    return state().walking > 0;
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
        Entity::leaveWorld(s.root.get());
        s.root = nullptr;
    }
    // Emptied before the systems go, so a system's destructor sees a
    // consistent map.
    std::map<std::string, lang::Ptr<SystemComponent>> systems;
    systems.swap(s.systems);
    systems.clear();
}

void setContext(gr::Context* context) {
    state().context = context;
}

gr::Context* getContext() {
    return state().context;
}

void addSystem(const std::string& name, SystemComponent* system) {
    lang::Ptr<SystemComponent>& entry = state().systems[name];
    if (entry) {
        GAME_LOG("", lang::log::LEVEL_WARNING,
                 "System with a same name already exists, returning without modifying the existing system");
        return;
    }
    entry = system;
}

SystemComponent* getSystem(const std::string& name) {
    auto& systems = state().systems;
    auto it = systems.find(name);
    return it == systems.end() ? nullptr : it->second.get();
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
