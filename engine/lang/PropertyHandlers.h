#pragma once

#include <map>
#include <string>

#include "engine/lang/PropertyObject.h"

namespace lang {

// Handlers run for every property of a given type name when a property object
// begins and ends an update and when it is destroyed. The registry is the hook
// for switching notification on per type; nothing is registered by default.
struct PropertyHandlers {
    using Handler = void (*)(PropertyObject& object, const PropertyObject::PropertyTable::value_type& entry);

    Handler begin = nullptr;
    Handler end = nullptr;
    Handler destroy = nullptr;

    // Type name -> handlers; process-wide, made on first use.
    static std::map<std::string, PropertyHandlers>& registry();
};

}  // namespace lang
