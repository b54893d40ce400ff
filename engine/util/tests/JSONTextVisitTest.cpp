/*
 * Drives two conversions and compares their results as plain strings. JSON text goes through
 * visitJSONText into a visitor that appends its callbacks to one string, which fixes both their
 * order and their arguments. PlatformValue trees go the other way, through toJSONString or
 * appendJSONValue, and the text is compared literally and in one test parsed back with util::JSON.
 * The failure tests also check what the visitor had been told by then and which exception reaches
 * the caller.
 */
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "engine/lang/Exception.h"
#include "engine/util/JSON.h"
#include "engine/util/JSONFromPlatform.h"
#include "engine/util/JSONTextVisit.h"
#include "engine/util/PlatformValue.h"

using util::PlatformValue;

namespace {

class Recorder : public util::JSONVisitor {
public:
    std::string events;
    // Array elements arrive with a null key. Writing it as ~ tells them apart from named members
    // and keeps a null pointer out of std::string.
    static std::string k(const char* key) { return key ? key : "~"; }
    void visitString(const char* key, const char* v) override { events += "s(" + k(key) + "," + v + ")"; }
    void visitNumber(const char* key, double v) override {
        char b[32];
        snprintf(b, sizeof b, "%g", v);
        events += "n(" + k(key) + "," + b + ")";
    }
    void visitBoolean(const char* key, bool v) override {
        events += "b(" + k(key) + "," + (v ? "1" : "0") + ")";
    }
    void visitNull(const char* key) override { events += "z(" + k(key) + ")"; }
    void beginObject(const char* key) override { events += "{(" + k(key) + ")"; }
    void endObject() override { events += "}"; }
    void beginArray(const char* key) override { events += "[(" + k(key) + ")"; }
    void endArray() override { events += "]"; }
};

TEST(JSONTextVisitTest, ReportsTheRootsContents) {
    Recorder r;
    util::visitJSONText("{\"a\":1,\"b\":[true]}", r);
    // The root's own braces give no event: the record starts at n(a,1), while the inner array
    // still gives its opening [(b) and its closing ].
    EXPECT_EQ(r.events, "n(a,1)[(b)b(~,1)]");
    Recorder all;
    util::visitJSONText("[\"x\",null,false,{\"o\":{}},-2.5]", all);
    EXPECT_EQ(all.events, "s(~,x)z(~)b(~,0){(~){(o)}}n(~,-2.5)");
}

TEST(JSONTextVisitTest, NullTextDoesNothing) {
    Recorder r;
    util::visitJSONText(nullptr, r);
    EXPECT_EQ(r.events, "");
}

TEST(JSONTextVisitTest, SyntaxErrorNamesTheRestOfTheText) {
    Recorder r;
    try {
        util::visitJSONText("{\"a\":1,,\"b\":2}", r);
        FAIL();
    } catch (const lang::Exception& e) {
        // cJSON stops after the second comma.
        EXPECT_STREQ(e.what(), "JSON parsing failed here: \"b\":2}");
    }
    // Member a stands before the error, yet nothing was recorded, so the whole text has to parse
    // before the first callback.
    EXPECT_EQ(r.events, "");
}

// The visitor's exception passes through; under the sanitizers the tree must
// not leak.
TEST(JSONTextVisitTest, VisitorExceptionPassesThrough) {
    // Throws at the innermost number, when the list and the object inside it are still open.
    class Thrower : public Recorder {
    public:
        void visitNumber(const char*, double) override { throw std::runtime_error("stop"); }
    } t;
    EXPECT_THROW(util::visitJSONText("{\"list\":[\"a\",\"b\",{\"n\":1}]}", t), std::runtime_error);
}

TEST(JSONFromPlatformTest, DictionaryInEnumerationOrder) {
    PlatformValue d = PlatformValue::dictionary();
    d.set("s", PlatformValue::string("text"));
    d.set("t", PlatformValue::boolean(true));
    d.set("n", PlatformValue::null());
    PlatformValue a = PlatformValue::array();
    a.add(PlatformValue::number(1));
    a.add(PlatformValue::number(2.5));
    d.set("a", a);
    // The boolean is expected as 1, not true, and members keep the order in which they were set
    // instead of being sorted.
    EXPECT_EQ(util::toJSONString(d), "{\"s\":\"text\",\"t\":1,\"n\":null,\"a\":[1,2.5]}");
    EXPECT_EQ(util::toJSONString(PlatformValue::dictionary()), "{}");
    std::string out;
    util::appendJSONValue(PlatformValue::array(), out);
    EXPECT_EQ(out, "[]");
}

TEST(JSONFromPlatformTest, OutsideTextCannotBreakTheDocument) {
    PlatformValue d = PlatformValue::dictionary();
    d.set("msg", PlatformValue::string("say \"hi\"\n\\ \xC3\xA9"));
    d.set("k\"ey", PlatformValue::string("v"));
    PlatformValue a = PlatformValue::array();
    // The other() value must still fill its place, as null, so that the 1 after it stays at index
    // 1.
    a.add(PlatformValue::other());
    a.add(PlatformValue::number(1));
    d.set("list", a);
    std::string text = util::toJSONString(d);
    EXPECT_EQ(text, "{\"msg\":\"say \\\"hi\\\"\\n\\\\ \\u00E9\",\"k\\\"ey\":\"v\",\"list\":[null,1]}");
    util::JSON back;
    back.parse(text);
    EXPECT_EQ(back.getString("msg"), "say \"hi\"\n\\ \xC3\xA9");
    EXPECT_EQ(back.getString("k\"ey"), "v");
}

TEST(JSONFromPlatformTest, ValueLookup) {
    PlatformValue d = PlatformValue::dictionary();
    d.set("a", PlatformValue::number(1));
    // Setting a key twice keeps one key with the later value, 2. Looking up an absent key gives a
    // Null value instead of failing.
    d.set("a", PlatformValue::number(2));
    EXPECT_EQ(d.keys().size(), 1u);
    EXPECT_EQ(d.valueForKey("a").decimalText(), "2");
    EXPECT_TRUE(d.valueForKey("missing").isKind(PlatformValue::Null));
}

}  // namespace
