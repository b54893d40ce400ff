#pragma once

namespace lang {
class PropertyObject;
}

namespace util {

class JSON;

// Checks the saved properties of a property object: json must be an Object,
// and its "DynamicProperties" member, when present, an Object of entries that
// are Objects with a String "type" (and the value under "data"). No converter
// exists for any property type, so nothing of the object changes. Throws
// JSON::BadType or JSON::KeyNotFound.
void readDynamicProperties(lang::PropertyObject& object, const JSON& json);

}  // namespace util
