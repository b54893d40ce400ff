#pragma once

#include <string>
#include <vector>

namespace game {

// A component class that scene documents may name.
struct SceneClass {
    const char* name;
    const char* registeredBy;  // the part of the system whose unit registers it
    bool pending;              // that part is not built yet
};

// Every class the scene's component factory is to know, as the Host's table
// lists them. A class is pending until the part that registers it is built;
// that part clears the flag.
const std::vector<SceneClass>& sceneClasses();

// The names of sceneClasses() that are not pending and that the component
// factory of this program does not resolve: empty when no registering unit
// was dropped at link time.
std::vector<std::string> missingSceneClasses();

}  // namespace game
