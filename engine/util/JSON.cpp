/*
 * Builds, deep copies, assigns, queries and walks a tagged JSON value. m_type says which union
 * member holds the payload, so code tests it before touching m_string, m_array or m_object.
 * Strings and arrays own either a heap allocation or a counted place in a JSONArena, and clear()
 * tells the two apart by the arena pointer. Assignments that allocate build a complete temporary
 * first and then move it in, so a throw while building leaves the old value intact. accept() walks
 * the value recursively for a Visitor, which toString() uses for indented text.
 */
#include "engine/util/JSON.h"

#include <algorithm>
#include <memory>
#include <new>
#include <tuple>
#include <utility>

#include "engine/io/Streams.h"
#include "engine/util/JSONArena.h"
#include "engine/util/JSONWriter.h"

namespace util {

namespace {
// Indexed by the numeric value of Type, so the order must match the enum.
const char* const kTypeNames[] = {"Null", "Bool", "Number", "String", "Array", "Object"};
}

const char* JSON::typeName(int32_t type) {
    return type >= 0 && type <= Object ? kTypeNames[type] : "Unknown";
}

// The range test comes first because casting a double that int64 cannot hold is undefined. The
// upper bound is exclusive, since 2^63 itself does not fit, and NaN fails both comparisons. So
// -2.7 gives -2, while 1e19 gives 0.
int64_t JSON::truncated(double value) noexcept {
    return (value >= -9223372036854775808.0 && value < 9223372036854775808.0) ? static_cast<int64_t>(value)
                                                                              : 0;
}

namespace {
template <class T>
void drop(T* item, JSONArena* arena) noexcept {
    // An arena item gets only its destructor call, since its bytes belong to a chunk. The count is
    // dropped last because release() may free the memory the item lies in.
    if (arena) {
        item->~T();
        arena->release();
    } else {
        delete item;
    }
}
}  // namespace

void JSON::clear() noexcept {
    switch (m_type) {
        case String:
            drop(m_string.item, m_string.arena);
            break;
        case Array:
            drop(m_array.item, m_array.arena);
            break;
        case Object:
            m_object.~JSONObject();
            break;
        default:
            break;
    }
    m_type = Null;
    m_number = {0.0, 0};
}

JSON::JSON(const JSON& other) : lang::Object(), m_type(Null), m_number{0.0, 0} {
    switch (other.m_type) {
        case String:
            m_string = {new std::string(*other.m_string.item), nullptr};
            m_type = String;
            return;
        case Array:
        case Object: {
            // The creator's count keeps the arena alive during the copy. Once it is released, only
            // the copied parts hold counts, and an arena that no part uses, as for an empty
            // object, goes away at once.
            JSONArena* arena = JSONArena::create(arenaBytes(other));
            try {
                copyFrom(other, *arena);
            } catch (...) {
                // The destructor does not run for a constructor that throws, so the half-built
                // payload has to be destroyed here.
                clear();
                arena->release();
                throw;
            }
            arena->release();
            return;
        }
        default:
            m_number = other.m_number;
            m_type = other.m_type;
            return;
    }
}

// Counts what copyFrom places in the arena: string objects, vector objects and member nodes, but
// not long character data or a vector's element buffer, which those types allocate themselves. An
// array of two strings and a number needs sizeof(ArrayType) + 2 * sizeof(std::string).
size_t JSON::arenaBytes(const JSON& value) noexcept {
    switch (value.m_type) {
        case String:
            return sizeof(std::string);
        case Array: {
            size_t bytes = sizeof(ArrayType);
            for (const JSON& element : *value.m_array.item) bytes += arenaBytes(element);
            return bytes;
        }
        case Object:
            return arenaBytes(value.m_object);
        default:
            return 0;
    }
}

size_t JSON::arenaBytes(const ObjectType& members) noexcept {
    if (members.empty()) return 0;
    size_t bytes = JSONObject::exactBytes(members.size());
    for (const auto& member : members) bytes += arenaBytes(member.second);
    return bytes;
}

void JSON::copyFrom(const JSON& other, JSONArena& arena) {
    switch (other.m_type) {
        case String: {
            std::string* item = new (arena.allocate(sizeof(std::string))) std::string(*other.m_string.item);
            // Counted only after the constructor succeeded, so a throwing string copy leaves no
            // count without an owner.
            arena.retainUnshared();
            m_string = {item, &arena};
            m_type = String;
            return;
        }
        case Array: {
            const ArrayType& from = *other.m_array.item;
            ArrayType* item = new (arena.allocate(sizeof(ArrayType))) ArrayType();
            arena.retainUnshared();
            m_array = {item, &arena};
            m_type = Array;
            // A failure leaves a valid Array for the owner to destroy.
            item->resize(from.size());
            for (size_t i = 0; i < from.size(); ++i) (*item)[i].copyFrom(from[i], arena);
            return;
        }
        case Object:
            // No object lives in the union yet, so one is constructed in place. m_type is set
            // before the members are copied so that clear() can destroy a partly filled object.
            new (&m_object) ObjectType();
            m_type = Object;
            copyMembers(m_object, other.m_object, arena);
            return;
        default:
            m_number = other.m_number;
            m_type = other.m_type;
            return;
    }
}

void JSON::copyMembers(ObjectType& to, const ObjectType& from, JSONArena& arena) {
    if (from.empty()) return;
    to.reserveExact(from.size(), arena);
    for (const auto& member : from) {
        auto* node = new (to.nextExactSlot())
            JSONObject::value_type(std::piecewise_construct, std::forward_as_tuple(member.first), std::forward_as_tuple());
        // The node is committed with a Null value before its contents are copied, so a throw in
        // copyFrom leaves it to be destroyed along with the object.
        to.commitExact(node);
        node->second.copyFrom(member.second, arena);
    }
}

// A null arena marks the item as a heap allocation, which drop() later deletes.
JSON::JSON(const std::string& value) : m_type(String), m_string{new std::string(value), nullptr} {}
JSON::JSON(std::string&& value) : m_type(String), m_string{new std::string(std::move(value)), nullptr} {}
JSON::JSON(const ArrayType& value) : m_type(Array), m_array{new ArrayType(value), nullptr} {}
JSON::JSON(ArrayType&& value) : m_type(Array), m_array{new ArrayType(std::move(value)), nullptr} {}
JSON::JSON(const ObjectType& value) : m_type(Object), m_object(value) {}
JSON::JSON(ObjectType&& value) noexcept : m_type(Object), m_object(std::move(value)) {}

// Delegating to JSON() completes construction first, so a throw in the loop still runs the
// destructor and frees the members added so far.
JSON::JSON(const std::map<std::string, std::string>& values) : JSON() {
    for (const auto& [key, value] : values) {
        if (m_type == Null) *this = ObjectType();
        m_object[key] = JSON(value);
    }
}

JSON::JSON(io::InputStream& stream) : JSON() {
    parse(io::readAllText(stream));
}

JSON& JSON::operator=(const JSON& other) {
    if (this == &other) return *this;
    // Copy first: the source may be a member of this value (v = v["inner"]).
    JSON copy(other);
    return *this = std::move(copy);
}

JSON& JSON::operator=(JSON&& other) noexcept {
    if (this == &other) return *this;
    // The source may be a member of this value: take it out before clearing.
    JSON taken(std::move(other));
    // takeFrom overwrites the payload without destroying it, so clear() has to run first.
    clear();
    takeFrom(taken);
    return *this;
}

JSON& JSON::operator=(bool value) {
    clear();
    m_type = Bool;
    m_number = {0.0, value ? 1 : 0};
    return *this;
}

// Both forms are stored, so getDouble() and getInt64() only read a field: 3.9 is kept as 3.9 and
// 3.
JSON& JSON::operator=(double value) {
    clear();
    m_type = Number;
    m_number = {value, truncated(value)};
    return *this;
}

// A null pointer becomes an empty String, not a Null. The temporary is complete before the old
// payload is cleared, so the pointer may refer to this value's own string.
JSON& JSON::operator=(const char* value) {
    return *this = JSON(std::string(value ? value : ""));
}
JSON& JSON::operator=(const std::string& value) {
    return *this = JSON(value);
}
JSON& JSON::operator=(std::string&& value) {
    return *this = JSON(std::move(value));
}
JSON& JSON::operator=(const ArrayType& value) {
    return *this = JSON(value);
}
JSON& JSON::operator=(ArrayType&& value) {
    return *this = JSON(std::move(value));
}
JSON& JSON::operator=(const ObjectType& value) {
    return *this = JSON(value);
}
JSON& JSON::operator=(ObjectType&& value) {
    return *this = JSON(std::move(value));
}

// Requires an Object: m_object is read without a check, so callers test m_type first.
const JSON* JSON::findMember(const std::string& key) const {
    auto it = m_object.find(key);
    return it == m_object.end() ? nullptr : &it->second;
}

bool JSON::hasKey(const std::string& key) const {
    return m_type == Object && findMember(key) != nullptr;
}

// A value that is not an Object, a missing key and a member of another kind all give false instead
// of throwing.
#define TESSEL_JSON_HAS(name, kind)                 \
    bool JSON::name(const std::string& key) const { \
        if (m_type != Object) return false;         \
        const JSON* found = findMember(key);        \
        return found && found->m_type == kind;      \
    }
TESSEL_JSON_HAS(hasBool, Bool)
TESSEL_JSON_HAS(hasNumber, Number)
TESSEL_JSON_HAS(hasString, String)
TESSEL_JSON_HAS(hasArray, Array)
TESSEL_JSON_HAS(hasObject, Object)
#undef TESSEL_JSON_HAS

void JSON::badType(Type expected) const {
    throw BadType(lang::Format("Expected type: {0}, got: {1}", typeName(m_type), typeName(expected)));
}

const JSON& JSON::member(const std::string& key) const {
    checkType(Object);
    const JSON* found = findMember(key);
    if (!found) throw KeyNotFound(lang::Format("Key \"{0}\" not found", key));
    return *found;
}

namespace {
// The caller looks up found and passes null for a non-Object, so m_object is not read under
// another kind. checkType then throws BadType before that null could be reported as a missing key.
// Results come back by value, so getters that return references use member() instead.
template <typename F>
auto byKey(const JSON& object, const std::string& key, const JSON* found, F get) {
    object.checkType(JSON::Object);
    if (!found) throw JSON::KeyNotFound(lang::Format("Key \"{0}\" not found", key));
    return get(*found);
}
}  // namespace

bool JSON::getBool(const std::string& key) const {
    return byKey(*this, key, m_type == Object ? findMember(key) : nullptr,
                 [](const JSON& v) { return v.getBool(); });
}
int32_t JSON::getInt(const std::string& key) const {
    return byKey(*this, key, m_type == Object ? findMember(key) : nullptr,
                 [](const JSON& v) { return v.getInt(); });
}
int64_t JSON::getInt64(const std::string& key) const {
    return byKey(*this, key, m_type == Object ? findMember(key) : nullptr,
                 [](const JSON& v) { return v.getInt64(); });
}
float JSON::getFloat(const std::string& key) const {
    return byKey(*this, key, m_type == Object ? findMember(key) : nullptr,
                 [](const JSON& v) { return v.getFloat(); });
}
double JSON::getDouble(const std::string& key) const {
    return byKey(*this, key, m_type == Object ? findMember(key) : nullptr,
                 [](const JSON& v) { return v.getDouble(); });
}
const std::string& JSON::getString(const std::string& key) const {
    return member(key).getString();
}
std::string& JSON::getString(const std::string& key) {
    return member(key).getString();
}
const JSON::ArrayType& JSON::getArray(const std::string& key) const {
    return member(key).getArray();
}
JSON::ArrayType& JSON::getArray(const std::string& key) {
    return member(key).getArray();
}
const JSON::ObjectType& JSON::getObject(const std::string& key) const {
    return member(key).getObject();
}
JSON::ObjectType& JSON::getObject(const std::string& key) {
    return member(key).getObject();
}

// Fills the gap with Nulls: index 3 on a one-element array appends three and returns the last.
// Growing may reallocate the vector, which invalidates references to its elements obtained
// earlier.
JSON& JSON::operator[](unsigned index) {
    if (m_type == Null) *this = ArrayType();
    checkType(Array);
    ArrayType& array = *m_array.item;
    while (index >= array.size()) array.emplace_back();
    return array[index];
}

const JSON& JSON::operator[](unsigned index) const {
    checkType(Array);
    const ArrayType& array = *m_array.item;
    if (index >= array.size())
        throw IndexOutOfBounds(lang::Format("Index {0} out of bounds, size: {1}", index, array.size()));
    return array[index];
}

// The sign is tested before the cast, since -1 would become 4294967295 and the unsigned form would
// try to grow the array that far. It is also tested before the kind, so a Null reports size 0 and
// stays a Null.
JSON& JSON::operator[](int index) {
    if (index < 0)
        throw IndexOutOfBounds(
            lang::Format("Index {0} out of bounds, size: {1}", index, m_type == Array ? m_array.item->size() : 0));
    return (*this)[static_cast<unsigned>(index)];
}

const JSON& JSON::operator[](int index) const {
    if (index < 0)
        throw IndexOutOfBounds(
            lang::Format("Index {0} out of bounds, size: {1}", index, m_type == Array ? m_array.item->size() : 0));
    return (*this)[static_cast<unsigned>(index)];
}

JSON& JSON::operator[](const std::string& key) {
    if (m_type == Null) *this = ObjectType();
    checkType(Object);
    return m_object[key];
}

const JSON& JSON::operator[](const std::string& key) const {
    return member(key);
}
const JSON& JSON::get(const std::string& key) const {
    return member(key);
}

// Visits depth first in stored order, with a container's content between its begin and end calls.
// An Object whose member a holds the array [1, 2] gives beginObject, beginArray with key a, two
// number visits, endArray, endObject.
void JSON::accept(const std::string& key, Visitor& visitor) const {
    switch (m_type) {
        case Null:
            visitor.visit(key);
            break;
        case Bool:
            visitor.visit(key, m_number.integer != 0);
            break;
        case Number:
            visitor.visit(key, m_number.number, m_number.integer);
            break;
        case String:
            visitor.visit(key, *m_string.item);
            break;
        case Array: {
            visitor.beginArray(key);
            static const std::string kNoKey;
            for (const JSON& element : *m_array.item) element.accept(kNoKey, visitor);
            visitor.endArray();
            break;
        }
        case Object:
            visitor.beginObject(key);
            for (const auto& [name, value] : m_object) value.accept(name, visitor);
            visitor.endObject();
            break;
    }
}

// Zero takes the writer's separate compact path; other values drive a JSONWriter through accept().
std::string JSON::toString(int pretty) const {
    if (pretty == 0) return JSONWriter::compact(*this);
    JSONWriter writer(pretty);
    accept(std::string(), writer);
    return std::move(writer).getString();
}

}  // namespace util
