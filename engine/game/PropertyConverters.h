#pragma once

#include <cstdint>
#include <string>

namespace lang {
class PropertyObject;
}
namespace util {
class JSON;
}

namespace game {

// Converters from JSON values to property values, by the property's type
// name: how scene data sets a component's registered properties.
class PropertyConverters {
public:
    // Reads value into the property at offset of object (the property's
    // record); throws util::JSON exceptions or lang::Exception for a value it
    // cannot take.
    using Converter = void (*)(lang::PropertyObject& object, int32_t offset, const util::JSON& value,
                               const std::string& name);

    // Enters (or replaces) the converter of a type name.
    static void add(const std::string& typeName, Converter converter);
    // The converter of a type name, or null.
    static Converter find(const std::string& typeName);

    // For each member of the object json that names a registered property
    // of object's class with a known converter, sets the property through
    // its converter (so its change handler runs). Other members are left.
    static void assign(lang::PropertyObject& object, const util::JSON& json);
};

}  // namespace game
