/*
 * Builds string and number values and edits containers; a dictionary is two vectors paired by
 * index and searched linearly, so keys keep insertion order.
 */
#include "engine/util/PlatformValue.h"

#include <charconv>

namespace util {

PlatformValue PlatformValue::string(const std::string& text) {
    PlatformValue v(String);
    v.m_text = text;
    return v;
}

PlatformValue PlatformValue::number(double value) {
    PlatformValue v(Number);
    v.m_number = value;
    char buffer[32];
    // The shortest text that reads back as the same double, without a terminator, so result.ptr
    // marks its end.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    v.m_text.assign(buffer, result.ptr);
    return v;
}

PlatformValue PlatformValue::boolean(bool value) {
    PlatformValue v(Number);
    v.m_number = value ? 1.0 : 0.0;
    v.m_text = value ? "1" : "0";
    return v;
}

PlatformValue& PlatformValue::set(const std::string& key, const PlatformValue& value) {
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key) return m_values[i] = value;
    // A later insertion may reallocate m_values and invalidate the reference returned here.
    m_keys.push_back(key);
    m_values.push_back(value);
    return m_values.back();
}

const PlatformValue& PlatformValue::valueForKey(const std::string& key) const {
    // Static, so the reference returned for an absent key outlives the call.
    static const PlatformValue kNull;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key) return m_values[i];
    return kNull;
}

PlatformValue& PlatformValue::add(const PlatformValue& value) {
    m_values.push_back(value);
    return m_values.back();
}

}  // namespace util
