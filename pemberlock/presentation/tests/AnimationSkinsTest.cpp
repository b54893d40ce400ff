// Skins files as the cut-scene player reads them, and the two small text
// rules of the player: spine-event parts and the skins file's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/util/JSON.h"
#include "pemberlock/presentation/AnimationSkins.h"
#include "pemberlock/presentation/AnimationWrapper.h"
#include "testing/LogCapture.h"

namespace {

// Copies the characters without a closing zero, so "" becomes an empty vector, as the empty-file
// case below needs.
std::vector<uint8_t> bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The gaps are deliberate test data: "fist" has no scaleY, "open" has no keys at all, and "blue"
// covers just one attachment, so that both the default values and the fallback to the default skin
// can be seen.
const char* const twoSkins = R"({
  "default": {"arm": {"fist": {"name": "arm_red", "x": 4, "y": -2, "scaleX": 2, "rotation": 0.5},
                      "open": {}},
              "leg": {"boot": {"name": "leg_red"}}},
  "blue": {"arm": {"fist": {"name": "arm_blue"}}}
})";

TEST(AnimationSkins, TheCurrentSkinOverridesTheDefaultAttachmentByAttachment) {
    lang::Ptr<AnimationSkins> skins(new AnimationSkins());
    skins->load(bytes(twoSkins));
    ASSERT_TRUE(skins->isLoaded());

    const AnimationSkins::Attachment* fist = skins->lookup("arm", "fist");
    ASSERT_NE(fist, nullptr);
    EXPECT_EQ(fist->name, "arm_red");
    EXPECT_EQ(fist->x, 4.0f);
    EXPECT_EQ(fist->y, -2.0f);
    EXPECT_EQ(fist->scaleX, 2.0f);
    // Each scale has its own default: scaleX is 2 in the file, yet the absent scaleY is 1.
    EXPECT_EQ(fist->scaleY, 1.0f);
    EXPECT_EQ(fist->rotation, 0.5f);
    // Without "name" the attachment shows the sprite named like itself.
    ASSERT_NE(skins->lookup("arm", "open"), nullptr);
    EXPECT_EQ(skins->lookup("arm", "open")->name, "open");

    skins->setSkin("blue");
    EXPECT_EQ(skins->lookup("arm", "fist")->name, "arm_blue");
    // The current skin's attachment replaces the default's as a whole. "blue" gives no x, so it is
    // 0 and not the 4 of the default skin.
    EXPECT_EQ(skins->lookup("arm", "fist")->x, 0.0f);
    // Missing from the current skin: the default's.
    EXPECT_EQ(skins->lookup("leg", "boot")->name, "leg_red");
    EXPECT_EQ(skins->lookup("arm", "open")->name, "open");
    // An attachment name counts only within its slot: "fist" exists under "arm", but "tail" is in
    // neither skin.
    EXPECT_EQ(skins->lookup("tail", "fist"), nullptr);
}

// "blue" is chosen first so that the result tells two outcomes apart: after the failed switch
// "fist" is arm_red, so the player is back on the default skin and has not stayed on "blue".
TEST(AnimationSkins, AMissingSkinIsLoggedAndLeavesTheDefaultAlone) {
    lang::Ptr<AnimationSkins> skins(new AnimationSkins());
    skins->load(bytes(twoSkins));
    skins->setSkin("blue");
    testing_support::LogCapture log;
    skins->setSkin("green");
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], "AnimationSkins -- Missing skin: green");
    EXPECT_EQ(skins->lookup("arm", "fist")->name, "arm_red");
}

TEST(AnimationSkins, AFileWithoutDefaultGetsAnEmptyOne) {
    lang::Ptr<AnimationSkins> skins(new AnimationSkins());
    skins->load(bytes(R"({"red": {"arm": {"fist": {}}}})"));
    testing_support::LogCapture log;
    skins->setSkin("default");
    EXPECT_TRUE(log.messages().empty());
    // The added default skin can be selected without a message but holds nothing, and it does not
    // borrow from "red".
    EXPECT_EQ(skins->lookup("arm", "fist"), nullptr);
    skins->setSkin("red");
    EXPECT_NE(skins->lookup("arm", "fist"), nullptr);

    skins->load(bytes("{}"));
    EXPECT_TRUE(skins->isLoaded());
    // The one skin counted is the added default; "red" from the first load is gone, since a load
    // replaces the earlier skins.
    EXPECT_EQ(skins->getSkins().size(), 1u);
    EXPECT_EQ(skins->lookup("arm", "fist"), nullptr);
}

TEST(AnimationSkins, NothingIsFoundBeforeALoad) {
    lang::Ptr<AnimationSkins> skins(new AnimationSkins());
    testing_support::LogCapture log;
    skins->setSkin("blue");
    // Before a load a skin name is not reported as missing, unlike the same call on loaded skins.
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(skins->lookup("arm", "fist"), nullptr);
}

TEST(AnimationSkins, ABadFileThrowsAndLeavesNothingLoaded) {
    struct Case {
        const char* what;
        const char* text;
        bool parseError;
    };
    // The wrong type moves one level deeper with each case, from the top level down to a single
    // key. An empty file counts as a wrong type, not as a parse error.
    const Case cases[] = {
        {"bad JSON", R"({"default": )", true},
        {"empty file", "", false},
        {"top level not an object", "[1, 2]", false},
        {"skin not an object", R"({"default": 3})", false},
        {"slot not an object", R"({"default": {"arm": "fist"}})", false},
        {"name not a string", R"({"default": {"arm": {"fist": {"name": 5}}}})", false},
        {"number key not a number", R"({"default": {"arm": {"fist": {"x": "4"}}}})", false},
    };
    for (const Case& c : cases) {
        lang::Ptr<AnimationSkins> skins(new AnimationSkins());
        // A good file goes in first, so the checks after the throw prove that the failed load also
        // drops what was there before.
        skins->load(bytes(twoSkins));
        if (c.parseError) {
            EXPECT_THROW(skins->load(bytes(c.text)), util::JSON::ParseError) << c.what;
        } else {
            EXPECT_THROW(skins->load(bytes(c.text)), util::JSON::BadType) << c.what;
        }
        EXPECT_FALSE(skins->isLoaded()) << c.what;
        EXPECT_EQ(skins->lookup("arm", "fist"), nullptr) << c.what;
    }
}

// An attachment is treated more leniently than a skin or a slot, where a wrong type throws: the 7
// is accepted, and the attachment takes its own key as its name and 1 for both scales.
TEST(AnimationSkins, AnAttachmentThatIsNoObjectTakesEveryDefault) {
    lang::Ptr<AnimationSkins> skins(new AnimationSkins());
    skins->load(bytes(R"({"default": {"arm": {"fist": 7}}})"));
    const AnimationSkins::Attachment* a = skins->lookup("arm", "fist");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "fist");
    EXPECT_EQ(a->scaleX, 1.0f);
    EXPECT_EQ(a->scaleY, 1.0f);
}

TEST(CutsceneText, SpineEventsSplitIntoFourParts) {
    struct Case {
        const char* value;
        const char* name;
        int integer;
        float number;
        const char* text;
    };
    // When parts are missing, the last one present stands in for them: "hit:7" gives 7, 7 and "7".
    // An empty part is present, so "a::2.5:" gives 0 and an empty text. Text that is no number
    // reads as 0, a fifth part is dropped, and an integer too large for int stops at 2147483647.
    const Case cases[] = {
        {"hit:3:0.5:big", "hit", 3, 0.5f, "big"},
        {"hit", "hit", 0, 0.0f, "hit"},
        {"hit:7", "hit", 7, 7.0f, "7"},
        {"a::2.5:", "a", 0, 2.5f, ""},
        {"step:-4:x:left:right", "step", -4, 0.0f, "left"},
        {"big:99999999999:1e3:z", "big", 2147483647, 1000.0f, "z"},
    };
    for (const Case& c : cases) {
        const AnimationWrapper::SpineEvent e = AnimationWrapper::parseSpineEvent(c.value);
        EXPECT_EQ(e.name, c.name) << c.value;
        EXPECT_EQ(e.integer, c.integer) << c.value;
        // Exact comparison works because the expected values, such as 0.5 and 1000, have exact
        // float forms.
        EXPECT_EQ(e.number, c.number) << c.value;
        EXPECT_EQ(e.text, c.text) << c.value;
    }
}

TEST(CutsceneText, TheSkinsFileReplacesTheLastTenCharacters) {
    // The name has 18 characters, so the first 8, "cut/hero", are kept and the new ending is
    // added.
    EXPECT_EQ(AnimationWrapper::skinsFileName("cut/hero.anim.json"), "cut/hero.skins.json");
    // Whatever the name ends with.
    EXPECT_EQ(AnimationWrapper::skinsFileName("hero.scene.txt"), "hero.skins.json");
    // The shortest name that is accepted: exactly ten characters, which leaves nothing in front of
    // the new ending.
    EXPECT_EQ(AnimationWrapper::skinsFileName(".anim.json"), ".skins.json");
    // Too short to drop ten characters: no skins file to read.
    EXPECT_EQ(AnimationWrapper::skinsFileName("a.json"), "");
}

}  // namespace
