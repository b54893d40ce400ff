/*
 * Checks how JSON values behave in memory, from single numbers and strings up to parsed documents
 * taken apart. Values are built by assignment and subscripts or parsed from text, then read back
 * through typed getters, a visitor walk or toString. Recorder flattens a walk into one string, so
 * order and nesting are compared in a single check, and badTypeMessage turns a thrown BadType into
 * its text. The parsing cases hold a parsed value to the behaviour of a hand-built one, even after
 * its document is gone. No state is shared between tests.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "engine/lang/PropertyObject.h"
#include "engine/util/JSON.h"
#include "engine/util/JSONDynamicProperties.h"

using util::JSON;

namespace {

// Records the visitor events as one line of text.
class Recorder : public JSON::Visitor {
public:
    // Events are appended with no separator, so an expected string fixes their exact order. Array
    // elements arrive with an empty key, as in "bool(,1)".
    std::string events;
    void visit(const std::string& key) override { events += "null(" + key + ")"; }
    void visit(const std::string& key, bool v) override {
        events += "bool(" + key + "," + (v ? "1" : "0") + ")";
    }
    // The double is dropped and only the integer form recorded, so a fraction would not show in
    // the events.
    void visit(const std::string& key, double, int64_t i) override {
        events += "num(" + key + "," + std::to_string(i) + ")";
    }
    void visit(const std::string& key, const std::string& v) override {
        events += "str(" + key + "," + v + ")";
    }
    void beginObject(const std::string& key) override { events += "{(" + key + ")"; }
    void endObject() override { events += "}"; }
    void beginArray(const std::string& key) override { events += "[(" + key + ")"; }
    void endArray() override { events += "]"; }
};

// Runs f and returns the message of the BadType it throws, or "no exception" if it returns
// normally. An exception of another kind passes through and fails the calling test.
template <typename F>
std::string badTypeMessage(F&& f) {
    try {
        f();
    } catch (const JSON::BadType& e) {
        return e.what();
    }
    return "no exception";
}

TEST(JSONTest, DefaultIsNullAndEveryGetterThrowsBadType) {
    JSON v;
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.getType(), JSON::Null);
    // The value's own kind stands after "Expected type" and the requested one after "got".
    EXPECT_EQ(badTypeMessage([&] { v.getString(); }), "Expected type: Null, got: String");
    EXPECT_THROW(v.getBool(), JSON::BadType);
    EXPECT_THROW(v.getInt(), JSON::BadType);
    EXPECT_THROW(v.getInt64(), JSON::BadType);
    EXPECT_THROW(v.getUInt64(), JSON::BadType);
    EXPECT_THROW(v.getFloat(), JSON::BadType);
    EXPECT_THROW(v.getDouble(), JSON::BadType);
    EXPECT_THROW(v.getArray(), JSON::BadType);
    EXPECT_THROW(v.getObject(), JSON::BadType);
    // BadType is a JSONException and a lang::Exception.
    EXPECT_THROW(v.getBool(), JSON::JSONException);
    EXPECT_THROW(v.getBool(), lang::Exception);
}

TEST(JSONTest, BadTypeNamesOwnKindFirst) {
    JSON b;
    b = true;
    EXPECT_EQ(badTypeMessage([&] { b.getInt(); }), "Expected type: Bool, got: Number");
    JSON n;
    n = 1;
    EXPECT_EQ(badTypeMessage([&] { n.getBool(); }), "Expected type: Number, got: Bool");
}

TEST(JSONTest, NumberFields) {
    JSON v;
    v = -3.9;
    // The integer forms truncate toward zero; rounding down would give -4.
    EXPECT_EQ(v.getInt(), -3);
    EXPECT_EQ(v.getInt64(), -3);
    EXPECT_DOUBLE_EQ(v.getDouble(), -3.9);
    EXPECT_FLOAT_EQ(v.getFloat(), -3.9f);

    v = 5000000000LL;
    // getInt keeps the low 32 bits: 5000000000 - 4294967296 = 705032704.
    EXPECT_EQ(v.getInt(), 705032704);
    EXPECT_EQ(v.getInt64(), 5000000000LL);
    EXPECT_EQ(v.getDouble(), 5e9);

    v = static_cast<uint64_t>(18446744073709551615ULL);
    EXPECT_EQ(v.getUInt64(), 18446744073709551615ULL);
    v = static_cast<short>(-7);
    EXPECT_EQ(v.getInt64(), -7);

    v = true;
    EXPECT_TRUE(v.getBool());
    EXPECT_TRUE(v.isBool());
    v = false;
    EXPECT_FALSE(v.getBool());
}

TEST(JSONTest, AssignmentReplacesTheWholeValue) {
    JSON v;
    v["a"] = 1;
    v = "text";
    EXPECT_TRUE(v.isString());
    EXPECT_EQ(v.getString(), "text");
    v = std::string("x");
    v = JSON::ArrayType{JSON("a"), JSON("b")};
    EXPECT_EQ(v.getArray().size(), 2u);
    EXPECT_FALSE(v.hasKey("a"));
    // Assigning a member of the value to the value itself.
    JSON nested;
    nested["inner"]["x"] = 2;
    // The right side lives inside the value being replaced, so the assignment must secure it
    // before the old members are destroyed.
    nested = nested["inner"];
    EXPECT_EQ(nested.getInt("x"), 2);
    JSON self;
    self = "s";
    self = *&self;
    EXPECT_EQ(self.getString(), "s");
}

TEST(JSONTest, IndexAccess) {
    JSON v;
    // Writing index 3 into a null makes it an array and fills 0 to 2 with nulls, hence the size of
    // 4.
    v[3] = 1;
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.getArray().size(), 4u);
    EXPECT_TRUE(v.getArray()[0].isNull());

    JSON s("abc");
    // A string does not turn into an array as a null does, and the failed access must leave its
    // text alone.
    EXPECT_THROW(s[2], JSON::BadType);
    EXPECT_EQ(s.getString(), "abc");

    JSON one;
    one[0] = 1;
    // The bare subscript is enough to grow the array: reading index 2 on a non-const value adds
    // elements 1 and 2.
    one[2];
    EXPECT_EQ(one.getArray().size(), 3u);

    JSON two;
    two[1] = 2;
    // The const reference selects the const subscript, which throws where the non-const one would
    // grow the array.
    const JSON& c = two;
    try {
        c[5];
        FAIL();
    } catch (const JSON::IndexOutOfBounds& e) {
        EXPECT_STREQ(e.what(), "Index 5 out of bounds, size: 2");
    }
    EXPECT_EQ(c[1].getInt(), 2);
}

TEST(JSONTest, KeyAccess) {
    JSON v;
    v["n"] = 1;
    v["s"] = "x";
    const JSON& c = v;
    try {
        c.get("missing");
        FAIL();
    } catch (const JSON::KeyNotFound& e) {
        EXPECT_STREQ(e.what(), "Key \"missing\" not found");
    }
    EXPECT_THROW(c["missing"], JSON::KeyNotFound);
    EXPECT_THROW(v.getInt("missing"), JSON::KeyNotFound);
    EXPECT_THROW(v.getInt("s"), JSON::BadType);
    EXPECT_EQ(v.getInt("n"), 1);
    EXPECT_FALSE(v.hasKey("missing"));
    // hasKey answers false on a value that is not an object, while the keyed getters below throw
    // BadType.
    EXPECT_FALSE(JSON(JSON::ArrayType{}).hasKey("n"));
    EXPECT_TRUE(v.hasNumber("n"));
    EXPECT_FALSE(v.hasNumber("s"));
    EXPECT_TRUE(v.hasString("s"));
    JSON s("x");
    EXPECT_THROW(s.getInt("n"), JSON::BadType);
    EXPECT_THROW(s["n"], JSON::BadType);
}

TEST(JSONTest, MembersInUnsignedByteOrder) {
    JSON v;
    // Keys compare byte by byte, so "10" precedes "9" ('1' is 0x31, '9' is 0x39) and "B" (0x42)
    // precedes "a" (0x61). The byte 0xC3 must sort last; compared as a signed char it would be
    // negative and come first.
    for (const char* key : {"b", "B", "a", "10", "9", "\xC3\xA9"}) v[key] = 0;
    Recorder r;
    v.accept("", r);
    EXPECT_EQ(r.events, "{()num(10,0)num(9,0)num(B,0)num(a,0)num(b,0)num(\xC3\xA9,0)}");
}

TEST(JSONTest, AcceptArrays) {
    JSON v;
    v[0] = true;
    v[1] = "s";
    // Naming a missing key on a non-const value creates it as null, which the walk reports as
    // null(k).
    v[2]["k"];
    Recorder r;
    v.accept("root", r);
    EXPECT_EQ(r.events, "[(root)bool(,1)str(,s){()null(k)}]");
    Recorder empty;
    JSON(JSON::ArrayType{}).accept("", empty);
    EXPECT_EQ(empty.events, "[()]");
}

TEST(JSONTest, CopiesAreDeep) {
    JSON a;
    a["list"][0] = 1;
    JSON b(a);
    b["list"][0] = 2;
    b["new"] = true;
    EXPECT_EQ(a.getArray("list")[0].getInt(), 1);
    EXPECT_FALSE(a.hasKey("new"));
    JSON c;
    c = a;
    c["list"][1] = 3;
    EXPECT_EQ(a.getArray("list").size(), 1u);
}

// A parsed object keeps its members in one block sorted by the parser; it
// must behave as one built member by member.
TEST(JSONTest, ParsedObjectsBehaveAsMaps) {
    JSON v;
    // "b" occurs twice and the later value wins, so it reads as 3 and is visited once.
    v.parse("{\"b\":1,\"B\":2,\"a\":{\"x\":true},\"10\":\"s\",\"9\":[1],\"b\":3}");
    EXPECT_TRUE(v.hasKey("a"));
    EXPECT_FALSE(v.hasKey("c"));
    EXPECT_TRUE(v.hasNumber("b"));
    EXPECT_FALSE(v.hasString("b"));
    EXPECT_TRUE(v.hasObject("a"));
    EXPECT_TRUE(v.hasArray("9"));
    EXPECT_EQ(v.getInt("b"), 3);
    EXPECT_EQ(v.getDouble("B"), 2.0);
    EXPECT_THROW(v.getInt("c"), JSON::KeyNotFound);
    EXPECT_THROW(v.getInt("10"), JSON::BadType);
    Recorder r;
    v.accept("", r);
    EXPECT_EQ(r.events, "{()str(10,s)[(9)num(,1)]num(B,2){(a)bool(x,1)}num(b,3)}");

    // References handed out stay valid while members are added.
    const JSON& a = v.get("a");
    std::string& s = v.getString("10");
    for (int i = 0; i < 100; ++i) v["k" + std::to_string(i)] = i;
    EXPECT_TRUE(a.getBool("x"));
    s += "t";
    EXPECT_EQ(v.getString("10"), "st");
    // Five distinct parsed keys plus k0 to k99 make 105.
    EXPECT_EQ(v.getObject().size(), 105u);
    Recorder again;
    JSON(v.get("a")).accept("", again);
    EXPECT_EQ(again.events, "{()bool(x,1)}");

    // The map a parsed object hands out is the value's own.
    JSON w;
    w.parse("{\"z\":1,\"y\":2}");
    JSON::ObjectType& map = w.getObject();
    EXPECT_EQ(map.begin()->first, "y");
    map.erase("z");
    map["w"] = 5;
    EXPECT_EQ(w.toString(), "{\"w\":5,\"y\":2}");

    // Copies of a parsed object are deep.
    JSON x;
    x.parse("{\"list\":[1],\"o\":{\"p\":1}}");
    JSON y(x);
    y["list"][0] = 2;
    y["o"]["q"] = 1;
    EXPECT_EQ(x.toString(), "{\"list\":[1],\"o\":{\"p\":1}}");
    EXPECT_EQ(y.toString(), "{\"list\":[2],\"o\":{\"p\":1,\"q\":1}}");
    JSON z;
    z = y;
    EXPECT_EQ(z.toString(), y.toString());

    // A member assigned to its own object.
    JSON n;
    n.parse("{\"inner\":{\"x\":2},\"other\":1}");
    n = n["inner"];
    EXPECT_EQ(n.toString(), "{\"x\":2}");
    JSON m;
    m.parse("{\"inner\":{\"x\":2}}");
    // The source of the move is a child of the target. It has to be detached before the target
    // releases its old members, or it would be destroyed along with them.
    m = std::move(m["inner"]);
    EXPECT_EQ(m.toString(), "{\"x\":2}");
}

TEST(JSONTest, ValuesStayCompact) {
    // Pins the object size, so a changed field layout that alters it fails here.
    EXPECT_EQ(sizeof(JSON), 48u);
}

// The parser's storage is shared by every part of the document: a part moved
// out lives on after the document, and changes to parsed parts (strings grown
// past their first storage, members added and erased, kinds replaced) behave
// as on values built by hand.
TEST(JSONTest, PartsOfAParsedDocumentOutliveIt) {
    // A hundred characters cannot fit inside a 48-byte JSON, so this text needs separate storage
    // that must outlive doc.
    const std::string longText(100, 'l');
    JSON s, a, o, deep, copy;
    {
        JSON doc;
        doc.parse("{\"s\":\"" + longText + "\",\"t\":\"x\",\"a\":[\"p\",[\"q\"],{\"k\":\"v\"}],"
                  "\"o\":{\"deep\":{\"n\":[1,2]},\"e\":\"f\"}}");
        s = std::move(doc["s"]);
        a = std::move(doc["a"]);
        // "deep" has to be taken before its parent. With "o" moved out first, doc["o"] would be
        // null and the subscript would only create a new null member. In this order "o" keeps the
        // key "deep" with a null left behind.
        deep = std::move(doc["o"]["deep"]);
        o = std::move(doc["o"]);
        // Copied after the moves and before the edits below, so it shows nulls for the moved
        // members, the short "t" and no "u".
        copy = doc;
        doc["t"].getString() += longText;
        doc["u"] = doc["t"];
    }
    EXPECT_EQ(s.getString(), longText);
    EXPECT_EQ(a.toString(), "[\"p\",[\"q\"],{\"k\":\"v\"}]");
    EXPECT_EQ(deep.toString(), "{\"n\":[1,2]}");
    EXPECT_EQ(o.toString(), "{\"deep\":null,\"e\":\"f\"}");
    EXPECT_EQ(copy.toString(), "{\"a\":null,\"o\":null,\"s\":null,\"t\":\"x\"}");

    JSON edited;
    edited.parse("{\"b\":\"short\",\"list\":[\"x\",{\"y\":1}],\"m\":{\"k\":\"v\"}}");
    edited["b"].getString() += longText;
    // The list already holds two elements, so these land at 2 to 51, which is why the expected
    // list is filled at i + 2.
    for (int i = 0; i < 50; ++i) edited["list"].getArray().push_back(JSON(std::to_string(i)));
    edited["list"][1u]["z"] = "zz";
    for (int i = 0; i < 50; ++i) edited["m"]["n" + std::to_string(i)] = i;
    // Erases the even-numbered members; the expected value adds just the odd ones.
    for (int i = 0; i < 50; i += 2) edited["m"].getObject().erase("n" + std::to_string(i));
    edited["m"]["k"] = JSON::ArrayType{JSON(std::string("w"))};
    // Built without the parser, to compare as text. Members are written in key order, so the order
    // of insertion does not matter.
    JSON expected;
    expected["b"] = "short" + longText;
    expected["list"][0u] = "x";
    expected["list"][1u]["y"] = 1;
    expected["list"][1u]["z"] = "zz";
    for (int i = 0; i < 50; ++i) expected["list"][static_cast<unsigned>(i + 2)] = std::to_string(i);
    expected["m"]["k"][0u] = "w";
    for (int i = 1; i < 50; i += 2) expected["m"]["n" + std::to_string(i)] = i;
    EXPECT_EQ(edited.toString(), expected.toString());
    JSON editedCopy(edited);
    // Replacing the original shows that the copy does not lean on its storage.
    edited = JSON();
    EXPECT_EQ(editedCopy.toString(), expected.toString());
}

// Parts of one document released on several threads at once.
TEST(JSONTest, PartsOfOneDocumentReleasedOnSeveralThreads) {
    std::string text = "[";
    for (int i = 0; i < 64; ++i) text += (i ? ",{\"s\":\"" : "{\"s\":\"") + std::to_string(i) + "\",\"a\":[\"x\",{}]}";
    text += "]";
    // Repeated because a race between releases would show up only under some thread timings.
    for (int round = 0; round < 20; ++round) {
        JSON doc;
        doc.parse(text);
        std::vector<JSON> parts;
        for (JSON& element : doc.getArray()) parts.push_back(std::move(element));
        // With the document dropped, the moved parts alone keep the parsed storage alive, so the
        // last release happens on one of the threads.
        doc = JSON();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&parts, t] {
                // Thread t takes elements t, t + 4, t + 8 and so on; thread 1 handles 1, 5, up to
                // 61. No element is touched by two threads and the vector is not resized, so what
                // they have in common is the document's storage.
                for (size_t i = t; i < parts.size(); i += 4) {
                    parts[i]["a"][0u].getString() += "y";
                    parts[i] = JSON();
                }
            });
        // Joining comes before parts leaves scope, since the threads hold it by reference, and
        // destroying an unjoined std::thread ends the program.
        for (std::thread& thread : threads) thread.join();
    }
}

TEST(JSONTest, MapOfStrings) {
    // An empty map becomes null, not an empty object.
    EXPECT_TRUE(JSON(std::map<std::string, std::string>{}).isNull());
    JSON v(std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(v.getString("b"), "2");
}

TEST(JSONTest, ReadDynamicProperties) {
    lang::PropertyObject object;
    EXPECT_THROW(util::readDynamicProperties(object, JSON(JSON::ArrayType{})), JSON::BadType);

    JSON noDynamic;
    // A missing "DynamicProperties" member is accepted, unlike one of the wrong kind.
    noDynamic["x"] = 1;
    EXPECT_NO_THROW(util::readDynamicProperties(object, noDynamic));

    JSON empty;
    empty["DynamicProperties"] = JSON::ObjectType{};
    EXPECT_NO_THROW(util::readDynamicProperties(object, empty));

    JSON withoutType;
    // Each entry is keyed by property name and must be an object with a string "type"; the cases
    // below break these conditions one at a time.
    withoutType["DynamicProperties"]["speed"]["data"] = 3;
    try {
        util::readDynamicProperties(object, withoutType);
        FAIL();
    } catch (const JSON::KeyNotFound& e) {
        EXPECT_STREQ(e.what(), "Key \"type\" not found");
    }

    JSON badEntry;
    badEntry["DynamicProperties"]["speed"] = 3;
    EXPECT_THROW(util::readDynamicProperties(object, badEntry), JSON::BadType);
    JSON badType;
    badType["DynamicProperties"]["speed"]["type"] = 3;
    EXPECT_THROW(util::readDynamicProperties(object, badType), JSON::BadType);
    JSON notObject;
    notObject["DynamicProperties"] = 1;
    EXPECT_THROW(util::readDynamicProperties(object, notObject), JSON::BadType);

    JSON good;
    good["DynamicProperties"]["speed"]["type"] = "float";
    good["DynamicProperties"]["speed"]["data"] = 3;
    EXPECT_NO_THROW(util::readDynamicProperties(object, good));
}

}  // namespace
