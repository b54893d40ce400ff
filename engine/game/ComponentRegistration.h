#pragma once

#include <initializer_list>

#include "engine/game/ComponentFactory.h"
#include "engine/lang/Ptr.h"

namespace game {

// How each component unit enters its class at start-up, in this order:
// log "Loading Component: NAME" at debug level for each class the unit
// refers to that an earlier unit has already registered, enter the creator
// in the Host's factory, then publish the class's type-name pointer (so a
// unit never reports itself).
void registerComponentClass(const char*& typeName, const char* className, const ComponentFactory::Creator& creator,
                            std::initializer_list<const char* const*> referenced);

// The report alone, for units that register no class.
void reportLoadedComponents(std::initializer_list<const char* const*> referenced);

// The report is debug logging (static initialisers run before any log sink
// is listening); a program can switch it off before any unit starts (from an
// initialiser of higher priority).
void setComponentLoadingReport(bool on);

// The creator of a class with a default constructor.
template <class T>
lang::Ptr<Component> createComponent() {
    return lang::Ptr<Component>(new T());
}

}  // namespace game
