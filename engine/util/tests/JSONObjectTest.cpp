#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/util/JSON.h"

using util::JSON;

namespace {

// The keys of an object, in iteration order, joined with '|'.
std::string keysOf(const JSON::ObjectType& object) {
    std::string keys;
    bool first = true;
    for (const auto& [key, value] : object) {
        keys += (first ? "" : "|") + key;
        first = false;
    }
    return keys;
}

// Random inserts, overwrites and erasures against std::map: the same
// members in the same order after every step, references to members that
// stay are never moved, and a reused slot never shows through an old one.
TEST(JSONObjectTest, BehavesAsAMapAndNeverMovesItsMembers) {
    for (const char* start : {"{}", "{\"k3\":3,\"k1\":1,\"k7\":7,\"k5\":5}"}) {
        JSON doc;
        doc.parse(start);
        JSON::ObjectType& object = doc.getObject();
        std::map<std::string, int64_t> model;
        for (const auto& [key, value] : object) model[key] = value.getInt64();
        std::map<std::string, const JSON*> where;
        for (const auto& [key, value] : object) where[key] = &value;

        uint32_t x = 7;
        auto next = [&x] {
            x = x * 1664525u + 1013904223u;
            return x >> 8;
        };
        for (int step = 0; step < 3000; ++step) {
            const std::string key = "k" + std::to_string(next() % 40);
            switch (next() % 3) {
                case 0: {
                    JSON& value = object[key];
                    if (where.count(key)) {
                        EXPECT_EQ(&value, where[key]) << key;
                    }
                    value = static_cast<int64_t>(step);
                    model[key] = step;
                    where[key] = &value;
                    break;
                }
                case 1: {
                    auto [it, inserted] = object.insert({key, JSON()});
                    EXPECT_EQ(inserted, model.count(key) == 0u) << key;
                    if (inserted) {
                        it->second = static_cast<int64_t>(-step);
                        model[key] = -step;
                        where[key] = &it->second;
                    }
                    break;
                }
                default:
                    EXPECT_EQ(object.erase(key), model.erase(key)) << key;
                    where.erase(key);
                    break;
            }
            ASSERT_EQ(object.size(), model.size());
        }
        auto m = model.begin();
        for (const auto& [key, value] : object) {
            ASSERT_EQ(key, m->first);
            EXPECT_EQ(value.getInt64(), m->second);
            EXPECT_EQ(&value, where[key]);
            ++m;
        }
    }
}

TEST(JSONObjectTest, ReferencesStayValidAsTheObjectGrows) {
    JSON doc;
    doc.parse("{\"b\":{\"deep\":[1,2]},\"a\":\"x\"}");
    const JSON& b = doc.get("b");
    std::string& a = doc.getString("a");
    JSON::ArrayType& deep = doc["b"].getArray("deep");
    for (int i = 0; i < 1000; ++i) doc["n" + std::to_string(i)] = i;
    for (int i = 0; i < 1000; i += 2) doc.getObject().erase("n" + std::to_string(i));
    for (int i = 0; i < 500; ++i) doc["m" + std::to_string(i)] = i;  // into the erased slots
    a += "y";
    deep.push_back(JSON(std::string("3")));
    EXPECT_EQ(&b, &doc.get("b"));
    EXPECT_EQ(doc.getString("a"), "xy");
    EXPECT_EQ(b.toString(), "{\"deep\":[1,2,\"3\"]}");
    EXPECT_EQ(doc.getObject().size(), 2u + 500u + 500u);
}

// Iterators step both ways and erase hands back the next member, on a parsed
// object as read, after it has been changed, and on a copy of either.
TEST(JSONObjectTest, IteratorsOnParsedChangedAndCopiedObjects) {
    JSON doc;
    doc.parse("{\"k7\":7,\"k1\":1,\"k5\":5,\"k3\":3}");
    for (int round = 0; round < 4; ++round) {
        JSON value = round % 2 ? JSON(doc) : std::move(doc);
        JSON::ObjectType& object = value.getObject();
        EXPECT_EQ(keysOf(object), "k1|k3|k5|k7") << round;
        EXPECT_EQ(std::prev(object.end())->first, "k7");
        EXPECT_EQ(object.lower_bound("k4")->first, "k5");
        EXPECT_TRUE(object.lower_bound("k8") == object.end());
        auto it = object.find("k1");
        ASSERT_TRUE(it != object.end());
        EXPECT_EQ((++it)->first, "k3");
        EXPECT_EQ((--it)->first, "k1");
        JSON::ObjectType::const_iterator constIt = object.find("k5");
        EXPECT_EQ(constIt->second.getInt(), 5);
        it = object.erase(object.find("k3"));
        EXPECT_EQ(it->first, "k5");
        EXPECT_EQ(keysOf(object), "k1|k5|k7");
        object["k3"] = 3;
        EXPECT_EQ(keysOf(object), "k1|k3|k5|k7");
        doc = value;
    }
}

// Members are written in unsigned byte order of their keys, however they
// were added, and a parse keeps the last of a repeated key.
TEST(JSONObjectTest, WrittenInKeyOrder) {
    JSON v;
    for (const char* key : {"b", "\xC3\xA9", "B", "a", "10", "9", "", "ab", "a\x7F"}) v[key] = std::string(key);
    EXPECT_EQ(keysOf(v.getObject()), "|10|9|B|a|ab|a\x7F|b|\xC3\xA9");
    EXPECT_EQ(v.toString(),
              "{\"\":\"\",\"10\":\"10\",\"9\":\"9\",\"B\":\"B\",\"a\":\"a\",\"ab\":\"ab\",\"a\\u007F\":\"a\\u007F\","
              "\"b\":\"b\",\"\\u00E9\":\"\\u00E9\"}");

    // More than a few members out of order, repeated keys and keys with
    // escapes: the parser's sorting path.
    std::string text = "{";
    for (int i = 40; i > 0; --i) text += "\"k" + std::to_string(i % 20) + "\":" + std::to_string(i) + ",";
    text += "\"k\\u0041\":\"esc\",\"kA\":\"plain\",\"z\\u0000z\":1,\"z\":2}";
    JSON parsed;
    parsed.parse(text);
    const JSON::ObjectType& object = parsed.getObject();
    EXPECT_EQ(object.size(), 20u + 1u + 2u);
    EXPECT_EQ(parsed.getInt("k5"), 5);  // 25 came first, 5 last
    EXPECT_EQ(parsed.getInt("k0"), 20);
    EXPECT_EQ(parsed.getString("kA"), "plain");
    EXPECT_EQ(object.find("z")->first.size(), 1u);
    EXPECT_EQ(std::next(object.find("z"))->first, std::string("z\0z", 3));
    std::string previous;
    for (const auto& [key, value] : object) {
        EXPECT_LT(previous, key);
        previous = key;
    }
}

TEST(JSONObjectTest, MapOperations) {
    JSON::ObjectType object{{"b", JSON(std::string("1"))}, {"a", JSON()}, {"b", JSON(std::string("2"))}};
    EXPECT_EQ(keysOf(object), "a|b");
    EXPECT_EQ(object.at("b").getString(), "1");  // the first of a repeated key, as std::map
    EXPECT_THROW(object.at("c"), std::out_of_range);
    EXPECT_EQ(object.count("a"), 1u);
    EXPECT_FALSE(object.contains("c"));

    EXPECT_FALSE(object.emplace("a", JSON(std::string("x"))).second);
    EXPECT_TRUE(object.at("a").isNull());
    EXPECT_FALSE(object.insert_or_assign("a", JSON(std::string("x"))).second);
    EXPECT_EQ(object.at("a").getString(), "x");
    EXPECT_TRUE(object.try_emplace("c", std::string("3")).second);
    EXPECT_EQ(object.lower_bound("bb")->first, "c");

    // Erasing while walking, as with std::map.
    for (auto it = object.begin(); it != object.end();) it = it->first == "b" ? object.erase(it) : std::next(it);
    EXPECT_EQ(keysOf(object), "a|c");

    JSON::ObjectType copy(object);
    copy["a"] = 1;
    EXPECT_EQ(object.at("a").getString(), "x");
    const JSON::ObjectType& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.at("a").getInt(), 1);
    JSON::ObjectType moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(keysOf(moved), "a|c");
    copy["again"] = true;  // a moved-from object is usable
    EXPECT_EQ(keysOf(copy), "again");
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.begin(), moved.end());
}

// A member assigned a copy of its own object, and an object made a member
// of itself: the source is taken before anything is replaced.
TEST(JSONObjectTest, SelfReferencingAssignments) {
    JSON v;
    v.parse("{\"a\":{\"x\":1},\"b\":2}");
    v["a"]["self"] = v;  // the member exists (Null) when v is copied
    EXPECT_EQ(v.toString(), "{\"a\":{\"self\":{\"a\":{\"self\":null,\"x\":1},\"b\":2},\"x\":1},\"b\":2}");
    v.getObject().insert({"c", v.get("b")});
    EXPECT_EQ(v.getInt("c"), 2);
    v = v.get("a").get("self");
    EXPECT_EQ(v.toString(), "{\"a\":{\"self\":null,\"x\":1},\"b\":2}");
}

}  // namespace
