/*
 * Turns JSON values into property values, with the conversion chosen by the type name in the
 * property's record. The assign function looks up each JSON member in the object's property table,
 * finds a converter for the recorded type, and passes it the record's offset. The converter reads
 * the JSON into a typed value, then hands it to the property's set. All lookups share one table
 * that starts with the built-in types, so a converter for another type must be added before assign
 * meets such a property, or the member is skipped.
 */
#include "engine/game/PropertyConverters.h"

#include <map>
#include <vector>

#include "engine/game/GamePropertyTypes.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Identifier.h"
#include "engine/lang/PropertyObject.h"
#include "engine/util/JSON.h"

namespace game {

namespace {

// The offset counts bytes from the PropertyObject part of the object. Nothing here checks T: the
// cast is right only if the record's type name led to the converter of that same T.
template <class T>
lang::Property<T>& propertyAt(lang::PropertyObject& object, int32_t offset) {
    return *reinterpret_cast<lang::Property<T>*>(reinterpret_cast<char*>(&object) + offset);
}

[[noreturn]] void badValue(const std::string& name, const char* expected) {
    throw lang::Exception(lang::Format("Property \"{0}\" needs {1}", name, expected));
}

// Left without a general body, so a type entered in the table without its own read fails the
// build.
template <class T>
T read(const util::JSON& v, const std::string& name);

template <>
bool read<bool>(const util::JSON& v, const std::string&) {
    return v.getBool();
}
template <>
int read<int>(const util::JSON& v, const std::string&) {
    return v.getInt();
}
template <>
float read<float>(const util::JSON& v, const std::string&) {
    return v.getFloat();
}
template <>
double read<double>(const util::JSON& v, const std::string&) {
    return v.getDouble();
}
template <>
std::string read<std::string>(const util::JSON& v, const std::string&) {
    return v.getString();
}
template <>
lang::Identifier read<lang::Identifier>(const util::JSON& v, const std::string&) {
    return lang::Identifier(v.getString());
}
template <>
std::vector<std::string> read<std::vector<std::string>>(const util::JSON& v, const std::string&) {
    std::vector<std::string> r;
    for (const util::JSON& e : v.getArray()) r.push_back(e.getString());
    return r;
}
template <>
std::vector<lang::Identifier> read<std::vector<lang::Identifier>>(const util::JSON& v, const std::string&) {
    std::vector<lang::Identifier> r;
    for (const util::JSON& e : v.getArray()) r.emplace_back(e.getString());
    return r;
}
// Sixteen numbers, row by row.
template <>
math::float4x4 read<math::float4x4>(const util::JSON& v, const std::string& name) {
    const util::JSON::ArrayType& a = v.getArray();
    // The loop below indexes up to 15, so the size is settled first.
    if (a.size() != 16) badValue(name, "an array of 16 numbers");
    math::float4x4 m;
    for (int i = 0; i < 16; ++i) m[i] = a[static_cast<size_t>(i)].getFloat();
    return m;
}
// Anchor words, as one string separated by blanks or as an array of strings.
template <>
Anchor read<Anchor>(const util::JSON& v, const std::string&) {
    Anchor a;
    if (v.isArray()) {
        // Each word is applied to the same anchor, so words combine; an empty array gives the
        // default Anchor.
        for (const util::JSON& e : v.getArray()) parseAnchor(a, e.getString());
        return a;
    }
    const std::string& text = v.getString();
    // "top, left" yields "top" (i 0, j 3), an empty word between comma and blank (i 4, j 4), then
    // "left" (i 5, j 9).
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of(" \t,|", i);
        // Without this, j + 1 would wrap from npos to 0 and the loop would start over for ever.
        if (j == std::string::npos) j = text.size();
        parseAnchor(a, text.substr(i, j - i));
        i = j + 1;
    }
    return a;
}

// The value is read completely before set is called, so one that throws leaves the property as it
// was.
template <class T>
void convert(lang::PropertyObject& object, int32_t offset, const util::JSON& value, const std::string& name) {
    propertyAt<T>(object, offset).set(read<T>(value, name));
}

// Built on the first call, so it is ready even for an add made during static initialisation. The
// keys must equal the type strings in the property records.
std::map<std::string, PropertyConverters::Converter>& table() {
    static std::map<std::string, PropertyConverters::Converter> converters = {
        {lang::PropertyTypeName<bool>::value, &convert<bool>},
        {lang::PropertyTypeName<int>::value, &convert<int>},
        {lang::PropertyTypeName<float>::value, &convert<float>},
        {lang::PropertyTypeName<double>::value, &convert<double>},
        {lang::PropertyTypeName<std::string>::value, &convert<std::string>},
        {lang::PropertyTypeName<lang::Identifier>::value, &convert<lang::Identifier>},
        {lang::PropertyTypeName<std::vector<std::string>>::value, &convert<std::vector<std::string>>},
        {lang::PropertyTypeName<std::vector<lang::Identifier>>::value, &convert<std::vector<lang::Identifier>>},
        {lang::PropertyTypeName<math::float4x4>::value, &convert<math::float4x4>},
        {lang::PropertyTypeName<Anchor>::value, &convert<Anchor>},
    };
    return converters;
}

}  // namespace

void PropertyConverters::add(const std::string& typeName, Converter converter) {
    table()[typeName] = converter;
}

PropertyConverters::Converter PropertyConverters::find(const std::string& typeName) {
    auto& t = table();
    auto it = t.find(typeName);
    return it == t.end() ? nullptr : it->second;
}

void PropertyConverters::assign(lang::PropertyObject& object, const util::JSON& json) {
    const lang::PropertyObject::PropertyTable& properties = object.getPropertiesImpl();
    // An exception from a converter ends the loop: members already handled stay set, the rest are
    // not reached.
    for (const auto& member : json.getObject()) {
        auto record = properties.find(member.first);
        if (record == properties.end()) continue;
        Converter c = find(record->second.type);
        if (c) c(object, record->second.offset, member.second, member.first);
    }
}

}  // namespace game
