#include "engine/util/JSONDynamicProperties.h"

#include "engine/lang/PropertyObject.h"
#include "engine/util/JSON.h"

namespace util {

void readDynamicProperties(lang::PropertyObject& object, const JSON& json) {
    (void)object;
    json.checkType(JSON::Object);
    if (!json.hasKey("DynamicProperties")) return;
    const JSON::ObjectType& entries = json.getObject("DynamicProperties");
    for (const auto& entry : entries) {
        entry.second.checkType(JSON::Object);
        entry.second.getString("type");
        // A converter for the type named here would read entry.second["data"];
        // there is none, so the value is left alone.
    }
}

}  // namespace util
