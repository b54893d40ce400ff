/*
 * Replays a parsed cJSON tree as visitor calls in text order. Parsing finishes before the first
 * call, so a syntax error throws without the visitor having received anything. Containers are
 * walked by recursion, siblings by a loop.
 */
#include "engine/util/JSONTextVisit.h"

#include <memory>

#include "engine/lang/Exception.h"

namespace util {

void visitJSONText(const char* text, JSONVisitor& visitor) {
    if (!text) return;
    // The 0 passed below accepts trailing text: in `[1] x` the x goes unreported.
    const char* stop = nullptr;
    // The end pointer of this call is per call, unlike cJSON_GetErrorPtr.
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithOpts(text, &stop, 0), cJSON_Delete);
    if (!root) throw lang::Exception(lang::Format("JSON parsing failed here: {0}", stop ? stop : text));
    // A scalar root has no child, so nothing is reported for it.
    visitCJSONItems(root->child, visitor);
}

void visitCJSONItems(const cJSON* item, JSONVisitor& visitor) {
    for (; item; item = item->next) {
        const char* key = item->string;
        if (cJSON_IsFalse(item)) {
            visitor.visitBoolean(key, false);
        } else if (cJSON_IsTrue(item)) {
            visitor.visitBoolean(key, true);
        } else if (cJSON_IsNull(item)) {
            visitor.visitNull(key);
        } else if (cJSON_IsNumber(item)) {
            visitor.visitNumber(key, item->valuedouble);
        } else if (cJSON_IsString(item)) {
            visitor.visitString(key, item->valuestring);
        } else if (cJSON_IsArray(item)) {
            visitor.beginArray(key);
            // An empty container has a null child, so endArray follows beginArray directly.
            visitCJSONItems(item->child, visitor);
            visitor.endArray();
        } else if (cJSON_IsObject(item)) {
            visitor.beginObject(key);
            visitCJSONItems(item->child, visitor);
            visitor.endObject();
        }
    }
}

}  // namespace util
