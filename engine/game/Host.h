#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/lang/Ptr.h"

namespace gr {
class Context;
}

namespace game {

class CameraComponent;
class Component;
class ComponentFactory;
class Entity;
class EntityHierarchy;
class SystemComponent;

// The scene's process-wide registry: the root entity that defines the world,
// the rendering context, the systems by name, the camera list, the world
// order and the component factory. Main thread only.
namespace Host {

// Makes entity the root of the world: the old root leaves, the new one
// enters. An entity that has a parent is refused (logged), and so is a
// change of root from inside a world walk.
void setRoot(Entity* entity);
Entity* getRoot();
// Leaves the world, drops the root and releases every system.
void reset();

void setContext(gr::Context* context);
gr::Context* getContext();

// Registers a system under a name; a name already holding a system keeps it
// (logged).
void addSystem(const std::string& name, SystemComponent* system);
// The system under exactly that name, or null.
SystemComponent* getSystem(const std::string& name);
const std::map<std::string, lang::Ptr<SystemComponent>>& getSystems();

// Attached cameras in ascending depth.
std::vector<CameraComponent*>& getCameras();
// The world order.
EntityHierarchy& getHierarchyListeners();
// Made on first use, so units may register into it in any order.
ComponentFactory& getComponentFactory();

// True while an entity subtree enters or leaves the world.
bool isWalking();
// Holds c until the outermost world walk ends (released at once outside
// one): a component taken off its entity during a walk stays valid for the
// walk, which goes through the components without counting each.
void releaseAfterWalk(lang::Ptr<Component> c);
// Marks a world walk for its lifetime.
struct WalkScope {
    WalkScope();
    ~WalkScope();
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
};

}  // namespace Host

}  // namespace game
