#pragma once

#include <string>
#include <vector>

namespace util {

// A value of the platform's collections as notification payloads and launch
// options carry them: a dictionary (keys in enumeration order), a string, a
// number with its decimal text (1 or 0 for a boolean), the null marker or an
// array. Other marks a value of a class the converter does not know.
class PlatformValue {
public:
    enum Kind { Dictionary, String, Number, Null, Array, Other };

    PlatformValue() : m_kind(Null) {}
    static PlatformValue dictionary() { return PlatformValue(Dictionary); }
    static PlatformValue array() { return PlatformValue(Array); }
    static PlatformValue string(const std::string& text);
    static PlatformValue number(double value);
    static PlatformValue boolean(bool value);
    static PlatformValue null() { return PlatformValue(Null); }
    static PlatformValue other() { return PlatformValue(Other); }

    Kind kind() const { return m_kind; }
    bool isKind(Kind kind) const { return m_kind == kind; }
    // A string's UTF-8 text.
    const std::string& utf8() const { return m_text; }
    // A number's decimal text, and its value.
    const std::string& decimalText() const { return m_text; }
    double numberValue() const { return m_number; }

    // Dictionary: sets (or replaces in place) the value of a key; new keys
    // enumerate last.
    PlatformValue& set(const std::string& key, const PlatformValue& value);
    const std::vector<std::string>& keys() const { return m_keys; }
    // The value of a key; null marker when absent.
    const PlatformValue& valueForKey(const std::string& key) const;

    // Array: appends an element.
    PlatformValue& add(const PlatformValue& value);
    const std::vector<PlatformValue>& elements() const { return m_values; }

private:
    explicit PlatformValue(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::string m_text;
    double m_number = 0.0;
    std::vector<std::string> m_keys;      // dictionary keys, parallel to m_values
    std::vector<PlatformValue> m_values;  // dictionary values or array elements
};

}  // namespace util
