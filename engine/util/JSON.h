#pragma once

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/lang/Exception.h"
#include "engine/lang/Object.h"
#include "engine/util/JSONObject.h"

namespace io {
class InputStream;
}

namespace util {

struct JSONParseNode;
class JSONArena;

// A JSON document value: a tagged union of the six JSON kinds with typed
// getters that throw on a kind mismatch. Copies are deep. Object members are
// kept in ascending unsigned byte order of their keys (JSONObject). Reading
// never changes a value, so const access may be shared between threads.
class JSON : public lang::Object {
public:
    enum Type : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    // Nesting deeper than this is refused by the parser (a ParseError) and by
    // the writer (a JSONException), so the recursive conversion, copy and
    // walk stay within the stack and every text written can be read back.
    static constexpr int MAX_DEPTH = 512;

    class JSONException : public lang::Exception {
    public:
        explicit JSONException(const lang::Format& message) : lang::Exception(message) {}
    };
    class BadType : public JSONException {
    public:
        explicit BadType(const lang::Format& message) : JSONException(message) {}
    };
    class IndexOutOfBounds : public JSONException {
    public:
        explicit IndexOutOfBounds(const lang::Format& message) : JSONException(message) {}
    };
    class KeyNotFound : public JSONException {
    public:
        explicit KeyNotFound(const lang::Format& message) : JSONException(message) {}
    };
    class ParseError : public JSONException {
    public:
        ParseError(const lang::Format& message, int32_t line, std::string reason, std::string input)
            : JSONException(message), line(line), reason(std::move(reason)), input(std::move(input)) {}
        int32_t line;
        std::string reason;
        std::string input;  // excerpt of the text at the error
    };

    // Walks a value without building text (JSON::accept). Keys are empty for
    // array elements and the root.
    class Visitor {
    public:
        virtual void visit(const std::string& key) = 0;
        virtual void visit(const std::string& key, bool value) = 0;
        virtual void visit(const std::string& key, double number, int64_t integer) = 0;
        virtual void visit(const std::string& key, const std::string& value) = 0;
        virtual void beginObject(const std::string& key) = 0;
        virtual void endObject() = 0;
        virtual void beginArray(const std::string& key) = 0;
        virtual void endArray() = 0;

    protected:
        ~Visitor() = default;
    };

    using ArrayType = std::vector<JSON>;
    using ObjectType = JSONObject;

    JSON() noexcept : m_number{0.0, 0} {}
    JSON(const JSON& other);
    // Every payload is a pointer or plain numbers: a move takes them over
    // as they are.
    JSON(JSON&& other) noexcept : lang::Object(), m_type(other.m_type), m_raw(other.m_raw) {
        other.m_type = Null;
        other.m_number = {0.0, 0};
    }
    explicit JSON(const std::string& value);
    explicit JSON(std::string&& value);
    explicit JSON(const ArrayType& value);
    explicit JSON(ArrayType&& value);
    explicit JSON(const ObjectType& value);
    explicit JSON(ObjectType&& value) noexcept;
    // Null for an empty map, else an Object of Strings.
    explicit JSON(const std::map<std::string, std::string>& values);
    // Reads the stream to its end and parses it (see parse).
    explicit JSON(io::InputStream& stream);
    ~JSON() override {
        if (m_type >= String) clear();
    }

    JSON& operator=(const JSON& other);
    JSON& operator=(JSON&& other) noexcept;
    JSON& operator=(bool value);
    JSON& operator=(double value);
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) JSON& operator=(T value) {
        clear();
        m_type = Number;
        m_number = {static_cast<double>(value), static_cast<int64_t>(value)};
        return *this;
    }
    JSON& operator=(const char* value);
    JSON& operator=(const std::string& value);
    JSON& operator=(std::string&& value);
    JSON& operator=(const ArrayType& value);
    JSON& operator=(ArrayType&& value);
    JSON& operator=(const ObjectType& value);
    JSON& operator=(ObjectType&& value);

    int32_t getType() const { return m_type; }
    bool isNull() const { return m_type == Null; }
    bool isBool() const { return m_type == Bool; }
    bool isNumber() const { return m_type == Number; }
    bool isString() const { return m_type == String; }
    bool isArray() const { return m_type == Array; }
    bool isObject() const { return m_type == Object; }

    bool hasKey(const std::string& key) const;
    bool hasBool(const std::string& key) const;
    bool hasNumber(const std::string& key) const;
    bool hasString(const std::string& key) const;
    bool hasArray(const std::string& key) const;
    bool hasObject(const std::string& key) const;

    // Throws BadType "Expected type: {0}, got: {1}" ({0} this value's kind,
    // {1} the kind asked for).
    void checkType(Type expected) const {
        if (m_type != expected) badType(expected);
    }

    // Inline, since a walk over a value calls them for every member.
    bool getBool() const {
        checkType(Bool);
        return m_number.integer != 0;
    }
    int32_t getInt() const {  // the low 32 bits of the integer form
        checkType(Number);
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(m_number.integer)));
    }
    int64_t getInt64() const {
        checkType(Number);
        return m_number.integer;
    }
    uint64_t getUInt64() const {
        checkType(Number);
        return static_cast<uint64_t>(m_number.integer);
    }
    float getFloat() const {
        checkType(Number);
        return static_cast<float>(m_number.number);
    }
    double getDouble() const {
        checkType(Number);
        return m_number.number;
    }
    const std::string& getString() const {
        checkType(String);
        return *m_string.item;
    }
    std::string& getString() {
        checkType(String);
        return *m_string.item;
    }
    const ArrayType& getArray() const {
        checkType(Array);
        return *m_array.item;
    }
    ArrayType& getArray() {
        checkType(Array);
        return *m_array.item;
    }
    const ObjectType& getObject() const {
        checkType(Object);
        return m_object;
    }
    ObjectType& getObject() {
        checkType(Object);
        return m_object;
    }

    bool getBool(const std::string& key) const;
    int32_t getInt(const std::string& key) const;
    int64_t getInt64(const std::string& key) const;
    float getFloat(const std::string& key) const;
    double getDouble(const std::string& key) const;
    const std::string& getString(const std::string& key) const;
    std::string& getString(const std::string& key);
    const ArrayType& getArray(const std::string& key) const;
    ArrayType& getArray(const std::string& key);
    const ObjectType& getObject(const std::string& key) const;
    ObjectType& getObject(const std::string& key);

    // Non-const forms turn a Null into an Array (Object) first and grow it.
    JSON& operator[](unsigned index);
    const JSON& operator[](unsigned index) const;
    JSON& operator[](const std::string& key);
    const JSON& operator[](const std::string& key) const;
    // Plain int literals land here (0 would be ambiguous with a key); a
    // negative index throws IndexOutOfBounds.
    JSON& operator[](int index);
    const JSON& operator[](int index) const;
    JSON& operator[](const char* key) { return (*this)[std::string(key)]; }
    const JSON& operator[](const char* key) const { return (*this)[std::string(key)]; }
    const JSON& get(const std::string& key) const;

    void accept(const std::string& key, Visitor& visitor) const;

    // Replaces the value with the parse of text; an empty text gives Null.
    // Throws ParseError and then leaves the value as it was.
    JSON& parse(const std::string& text);
    // Fills the value from a tree of util::tokenizeJSON; throws ParseError
    // for a member without key and then leaves the value as it was.
    void fromParseTree(const JSONParseNode& node);

    // Compact (pretty 0) or tab-indented text. Throws JSONException for a
    // value nested deeper than MAX_DEPTH, which the parser would refuse.
    std::string toString(int pretty = 0) const;

    // The kind names used in messages, by kind number.
    static const char* typeName(int32_t type);

    // The integer form of a double: truncated toward zero, 0 where the double
    // is out of the range of int64 or NaN.
    static int64_t truncated(double value) noexcept;

private:
    friend class JSONValueBuilder;
    friend class JSONWriter;
    friend class JSONObject;

    struct NumberFields {
        double number;
        int64_t integer;  // also a Bool's 0 or 1
    };
    // A string's or an array's storage: its own heap allocation, or, for
    // what the parser built, a place in the document's arena, of which the
    // value then holds a count.
    template <class T>
    struct Boxed {
        T* item;
        JSONArena* arena;
    };
    // The payload's words, whatever the kind, for moves.
    struct Raw {
        uint64_t words[2];
    };

    // Throws checkType's BadType.
    [[noreturn]] void badType(Type expected) const;
    // The member of key, or null.
    const JSON* findMember(const std::string& key) const;
    // The member of key (KeyNotFound otherwise); requires an Object.
    const JSON& member(const std::string& key) const;
    JSON& member(const std::string& key) {
        return const_cast<JSON&>(static_cast<const JSON&>(*this).member(key));
    }
    // Destroys the payload and leaves a Null.
    void clear() noexcept;
    // Deep copies build their strings, arrays and members in one arena of
    // the size arenaBytes gives, the way the parser does.
    static size_t arenaBytes(const JSON& value) noexcept;
    static size_t arenaBytes(const ObjectType& members) noexcept;
    // Copies other into this Null value.
    void copyFrom(const JSON& other, JSONArena& arena);
    // Copies the members of from into the empty to.
    static void copyMembers(ObjectType& to, const ObjectType& from, JSONArena& arena);
    // Moves other's payload into this Null value (the lang::Object part of
    // either is not touched) and leaves other Null.
    void takeFrom(JSON& other) noexcept {
        m_type = other.m_type;
        m_raw = other.m_raw;
        other.m_type = Null;
        other.m_number = {0.0, 0};
    }

    // The payload is a union of two words, so a value is 48 bytes, the
    // object part included.
    int32_t m_type = Null;
    union {
        Raw m_raw;
        NumberFields m_number;  // Null, Bool and Number
        Boxed<std::string> m_string;
        Boxed<ArrayType> m_array;
        ObjectType m_object;
    };
};

static_assert(sizeof(JSON::ObjectType) == 16, "an object's members are reached through two words");

inline void* JSONObject::nextExactSlot() noexcept {
    return nodes() + m_size;
}

template <bool Const>
inline JSONObject::Iterator<Const>& JSONObject::Iterator<Const>::operator++() noexcept {
    if (m_node)
        ++m_node;
    else
        ++m_at;
    return *this;
}
template <bool Const>
inline JSONObject::Iterator<Const>& JSONObject::Iterator<Const>::operator--() noexcept {
    if (m_node)
        --m_node;
    else
        --m_at;
    return *this;
}
inline JSONObject::value_type* JSONObject::memberAt(size_t i) const noexcept {
    return sideBySide() ? nodes() + i : index()[i];
}
inline JSONObject::iterator JSONObject::iteratorAt(size_t i) const noexcept {
    return sideBySide() ? iterator(nodes() + i, true) : iterator(index() + i);
}
inline size_t JSONObject::positionOf(const_iterator it) const noexcept {
    return static_cast<size_t>(it.m_node ? it.m_node - nodes() : it.m_at - index());
}
inline JSONObject::iterator JSONObject::begin() noexcept {
    return iteratorAt(0);
}
inline JSONObject::iterator JSONObject::end() noexcept {
    return iteratorAt(m_size);
}
inline JSONObject::const_iterator JSONObject::begin() const noexcept {
    return iteratorAt(0);
}
inline JSONObject::const_iterator JSONObject::end() const noexcept {
    return iteratorAt(m_size);
}
inline JSONObject::iterator JSONObject::lower_bound(const std::string& key) noexcept {
    return iteratorAt(lowerBound(key));
}
inline JSONObject::const_iterator JSONObject::lower_bound(const std::string& key) const noexcept {
    return iteratorAt(lowerBound(key));
}

template <class K, class... Args>
std::pair<JSONObject::iterator, bool> JSONObject::tryEmplace(K&& key, Args&&... args) {
    size_t position = lowerBound(key);
    if (position != m_size && memberAt(position)->first == key) return {iteratorAt(position), false};
    makeIndex();
    reserveIndex(1);
    void* slot = takeSlot();
    value_type* node;
    try {
        // The arguments may be members of this object: nothing has moved.
        node = new (slot) value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                                     std::forward_as_tuple(std::forward<Args>(args)...));
    } catch (...) {
        giveBack(slot);
        throw;
    }
    return {link(position, node), true};
}

template <class... Args>
std::pair<JSONObject::iterator, bool> JSONObject::try_emplace(const std::string& key, Args&&... args) {
    return tryEmplace(key, std::forward<Args>(args)...);
}

template <class... Args>
std::pair<JSONObject::iterator, bool> JSONObject::try_emplace(std::string&& key, Args&&... args) {
    return tryEmplace(std::move(key), std::forward<Args>(args)...);
}

template <class K, class V>
std::pair<JSONObject::iterator, bool> JSONObject::emplace(K&& key, V&& value) {
    if constexpr (std::is_same_v<std::decay_t<K>, std::string>)
        return tryEmplace(std::forward<K>(key), std::forward<V>(value));
    else
        return tryEmplace(std::string(std::forward<K>(key)), std::forward<V>(value));
}

template <class V>
std::pair<JSONObject::iterator, bool> JSONObject::insert_or_assign(const std::string& key, V&& value) {
    auto result = tryEmplace(key, std::forward<V>(value));
    if (!result.second) result.first->second = std::forward<V>(value);
    return result;
}

}  // namespace util
