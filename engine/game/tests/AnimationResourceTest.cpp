// Animation documents: reading (the reported failures with their log lines,
// the util::JSON exceptions), writing, and saving what was read so that a
// reload plays the same and saves the same.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/game/Animation.h"
#include "engine/game/AnimationInterface.h"
#include "engine/game/AnimationResource.h"
#include "engine/game/AnimationSystemComponent.h"
#include "engine/game/Entity.h"
#include "engine/game/Host.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteComponent.h"
#include "engine/game/SpriteProvider.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/AnimationTestSupport.h"
#include "engine/game/tests/SceneTestSupport.h"

namespace game {
namespace {

using animation::Control;
using mockup::AnimationResource;
using testing::parse;

// The document of the walk: hero moves 120 units in 1.5 s and switches its
// sprite at 0 and 0.25 s.
const char* const walk = R"({"version": "0.8", "actions": {"walk": {"clips": {"main": {"targets": {"hero": {
    "translation": {"type": "CurveFloat2", "keyframes": [[0, [0, 0]], [1.5, [120, 0]]]},
    "sprite": {"type": "DiscreteSprite", "keyframes": [[0, "s0"], [0.25, "s1"]]}}}}}}}})";

// What the walk saves as. Members come out in name order, so "sprite" precedes "translation"; the
// default CLAMP is written for both ends, and each curve key gets its tangent as a third entry.
const char* const walkSaved =
    R"({"actions":{"walk":{"clips":{"main":{"targets":{"hero":{"sprite":{"after":"CLAMP","before":"CLAMP",)"
    R"("keyframes":[[0,"s0"],[0.25,"s1"]],"type":"DiscreteSprite"},"translation":{"after":"CLAMP",)"
    R"("before":"CLAMP","keyframes":[[0,[0,0],[0,0]],[1.5,[120,0],[0,0]]],"type":"CurveFloat2"}}}}}}},)"
    R"("version":"0.8"})";

// Log lines with the addresses they print made comparable.
std::vector<std::string> withoutAddresses(const std::vector<std::string>& lines) {
    // Matches a bracketed hexadecimal address or "(nil)", the form glibc prints for a null
    // pointer. The replacement text is literal, since only $ is special in it.
    static const std::regex address(R"(\[(0x[0-9a-f]+|\(nil\))\])");
    std::vector<std::string> r;
    for (const auto& l : lines) r.push_back(std::regex_replace(l, address, "[%p]"));
    return r;
}

// Saves a bare player without a component around it, as text, so that two players can be compared
// whole.
std::string save(const AnimationInterface& player) {
    util::JSON doc;
    mockup::saveAnimationJSON(doc, player);
    return doc.toString();
}

// Clears the sprite resolver around each test. The binding is static, so one left behind by a test
// would decide whether the next test's documents are read at once or kept pending, and which
// sprites their keys find.
class Documents : public testing::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        AnimationResource::setSpriteProvider(nullptr);
    }
    void TearDown() override {
        AnimationResource::setSpriteProvider(nullptr);
        SceneTest::TearDown();
    }
};

// A scope with the sprites s0 and s1 on a sheet without image.
lang::Ptr<ResourceScope> spriteScope() {
    // The names are the ones the walk's sprite keys use, so with this scope bound both keys find a
    // sprite.
    lang::Ptr<ResourceScope> scope(new ResourceScope());
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
    sheet->addSprite("s0", 0, 0, 8, 8, 0, 0);
    sheet->addSprite("s1", 8, 0, 8, 8, 0, 0);
    scope->addSheet("sheet", sheet);
    return scope;
}

// The full path of a document: read by a component, played through the animation system in fixed
// steps, saved, read by a second component and saved again.
TEST_F(Documents, TheWalkPlaysSavesAndReloadsToTheSameDocument) {
    Host::addSystem("game::AnimationSystemComponent", new AnimationSystemComponent());
    Host::addSystem("game::GraphicsSystemComponent", new GraphicsSystemComponent());
    lang::Ptr<Entity> root(new Entity("root"));
    lang::Ptr<ResourceScope> scope = spriteScope();
    // The scope has to be on the entity before deserialize below. Without a resolver to be found
    // the component would keep the document pending, and the walk could not be started from it
    // yet.
    root->addComponent(scope.get());
    auto* anim = new Animation(root.get());
    root->addComponent(anim);
    anim->deserialize(parse(walk));
    EXPECT_FALSE(AnimationResource::hasSpriteResolver());  // bound for that load only
    // Bears the name of the clip's target, which is how the timelines reach this entity.
    lang::Ptr<Entity> hero(new Entity("hero"));
    auto* sprite = new SpriteComponent();
    hero->addComponent(sprite);
    hero->setParent(root.get());
    Host::setRoot(root.get());
    lang::event::process(0);

    Control* c = anim->player.start("walk", 1);
    ASSERT_NE(c, nullptr);
    // The end of the longer timeline: the translation's last key is at 1.5, the sprite's already
    // at 0.25.
    EXPECT_EQ(c->endTime, 1.5f);
    SystemComponent* system = Host::getSystem("game::AnimationSystemComponent");
    std::vector<float> xs;
    std::vector<std::string> sprites;
    auto sample = [&] {
        // Row 0, column 3 of the transform is the x translation.
        xs.push_back(hero->getTransform()(0, 3));
        sprites.push_back(sprite->getSprite() ? sprite->getSprite()->getName() : "-");
    };
    // Taken before any update, so it expects start itself to have applied time 0: x = 0 and sprite
    // s0.
    sample();
    // Six steps of 0.25 make exactly 1.5, as these numbers have no rounding error in binary. The
    // first step therefore lands right on the sprite key at 0.25 and the last one right on the
    // end.
    for (int i = 0; i < 6; ++i) {
        system->sendMessage<float>(SystemComponent::UPDATE_MESSAGE, 0.25f);
        sample();
    }
    ASSERT_EQ(xs.size(), 7u);
    for (size_t i = 0; i < xs.size(); ++i) {
        // The fraction of the single segment. With zero tangents the Hermite form shrinks to 3u^2
        // - 2u^3: step 1 has u = 1/6 and x near 8.89, step 3 has u = 0.5 and x = 60.
        const float u = 0.25f * static_cast<float>(i) / 1.5f;
        EXPECT_NEAR(xs[i], 120.0f * (3 * u * u - 2 * u * u * u), 1e-3f) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(xs[3], 60.0f);
    EXPECT_FLOAT_EQ(xs[6], 120.0f);
    EXPECT_EQ(sprites, (std::vector<std::string>{"s0", "s1", "s1", "s1", "s1", "s1", "s1"}));
    EXPECT_EQ(c->state, Control::FINISHED);
    // One more update after the end; by then the finished control must have left the active list.
    system->sendMessage<float>(SystemComponent::UPDATE_MESSAGE, 0.25f);
    EXPECT_TRUE(anim->player.activeControls.empty());

    const std::string a = anim->serialize().toString();
    EXPECT_EQ(a, walkSaved);
    lang::Ptr<Animation> again(new Animation());
    // This component has no entity and so no scope of its own to look in. The resolver is bound by
    // hand to have deserialize read the document at once, and is cleared again after it.
    AnimationResource::setResourceScope(scope.get());
    again->deserialize(parse(a));
    AnimationResource::setResourceScope(nullptr);
    EXPECT_EQ(again->serialize().toString(), a);
    // Takes the tree out of the host and runs the events this raises while the entities and the
    // scope still exist.
    Host::setRoot(nullptr);
    lang::event::process(0);
}

// A document against its result, its log lines (addresses as [%p]) and the
// exception it raises.
struct Malformed {
    // Shown with a failing check, to tell which row it was.
    const char* what;
    std::string document;
    // Compared only when no exception is expected, since a load that throws returns nothing.
    bool result;
    // The complete log in order. An empty list demands silence, also from a document that throws.
    std::vector<std::string> lines;
    const char* exception;  // the message; null for none
};

// Runs each row with no sprite resolver bound, through the SetUp of Documents.
class MalformedDocuments : public Documents, public ::testing::WithParamInterface<Malformed> {};

// Puts one timeline under action "walk", clip "main", target "hero". Both arguments are pasted in
// as they are: the timeline is raw JSON, so a row can pass a bare number, and the usage must need
// no escaping.
std::string timelineDoc(const std::string& usage, const std::string& timeline) {
    return R"({"actions": {"walk": {"clips": {"main": {"targets": {"hero": {")" + usage + R"(": )" + timeline +
           "}}}}}}}";
}

TEST_P(MalformedDocuments, ResultLinesAndException) {
    const Malformed& m = GetParam();
    // Capturing starts before the document is parsed, so a line logged by the parser would count
    // as well.
    testing::LogCapture log;
    AnimationInterface player;
    bool result = false;
    std::string thrown;
    try {
        result = mockup::loadAnimationJSON(player, parse(m.document));
    } catch (const util::JSON::JSONException& e) {
        thrown = e.what();
    }
    if (m.exception) {
        EXPECT_EQ(thrown, m.exception) << m.what;
    } else {
        EXPECT_EQ(thrown, "") << m.what;
        EXPECT_EQ(result, m.result) << m.what;
    }
    // Checked on both branches, because a document may log and then still throw.
    EXPECT_EQ(withoutAddresses(log.messages()), m.lines) << m.what;
}

// The reports of the outer readers. A timeline that fails yields three lines, from the inside out:
// its own cause, this one, then failedClip. Both strings must stay above the table, as objects at
// namespace scope are initialised in the order they are defined and the table copies them.
const std::string failedTimeline = "loadTimelineJSON( ., [%p] ) - Error: Failed to load animation::Timeline<>.\n";
const std::string failedClip = "loadAnimationJSON( [%p], ... ) - Error: Failed to load animation::Clip.\n";

// The rows show three outcomes. A member that is missing or of a type the reader did not test for
// throws; a fault the reader checks for itself returns false with a line from each level; and one
// it can work around, such as an unknown "before" or a bad curve key, logs a warning and still
// returns true. In the type messages the first name is the type the document holds and the second
// the one that was asked for.
const std::vector<Malformed> malformed = {
    {"actions is an array", R"({"actions": []})", false,
     {"loadAnimationJSON( [%p], ... ) - Error: Animation doesn't contain 'actions' array.\n"}, nullptr},
    {"no actions", R"({"version": "0.8"})", false, {}, "Key \"actions\" not found"},
    {"the document is an array", R"([1])", false, {}, "Expected type: Array, got: Object"},
    {"clips null", R"({"actions": {"walk": {"clips": null}}})", true,
     {"loadAnimationJSON( [%p], ... ) - Warning: Action doesn't contain any clips.\n"}, nullptr},
    {"clips a string", R"({"actions": {"walk": {"clips": "main"}}})", true,
     {"loadAnimationJSON( [%p], ... ) - Warning: Action doesn't contain any clips.\n"}, nullptr},
    {"no clips", R"({"actions": {"walk": {}}})", false, {}, "Key \"clips\" not found"},
    {"action a number", R"({"actions": {"walk": 3}})", false, {}, "Expected type: Number, got: Object"},
    {"clip a number", R"({"actions": {"walk": {"clips": {"main": 5}}}})", false,
     {"loadClipJSON( ., [%p] ) - Error: No valid source for loading animation::Clip found\n", failedClip}, nullptr},
    {"no targets", R"({"actions": {"walk": {"clips": {"main": {}}}}})", false, {}, "Key \"targets\" not found"},
    {"targets an array", R"({"actions": {"walk": {"clips": {"main": {"targets": []}}}}})", false, {},
     "Expected type: Array, got: Object"},
    {"target a number", R"({"actions": {"walk": {"clips": {"main": {"targets": {"hero": 1}}}}}})", false, {},
     "Expected type: Number, got: Object"},
    {"timeline a number", timelineDoc("x", "1"), false, {}, "Expected type: Number, got: Object"},
    {"no type", timelineDoc("x", R"({"keyframes": []})"), false, {}, "Key \"type\" not found"},
    {"type a number", timelineDoc("x", R"({"type": 1, "keyframes": []})"), false,
     {"loadTimelineJSON( local, [%p] ) - Error: No valid 'type' found for timeline 'x'. (load failed)\n", failedTimeline,
      failedClip},
     nullptr},
    {"unknown type", timelineDoc("x", R"({"type": "Bezier", "keyframes": []})"), false,
     {"loadTimelineJSON( local, [%p] ) - Error: Could not create timeline of type 'Bezier'. (load failed)\n",
      failedTimeline, failedClip},
     nullptr},
    {"no keyframes", timelineDoc("x", R"({"type": "CurveFloat"})"), false, {}, "Key \"keyframes\" not found"},
    {"keyframes null", timelineDoc("x", R"({"type": "CurveFloat", "keyframes": null})"), false,
     {"loadTimelineJSON( local, [%p] ) - Error: No valid keyframes array found for timeline 'x'. (load failed)\n",
      failedTimeline, failedClip},
     nullptr},
    {"before in lower case", timelineDoc("x", R"({"type": "CurveFloat", "before": "clamp", "keyframes": []})"),
     true,
     {"loadTimelineJSON( local, [%p] ) - Warning: 'before' found for timeline 'x', but it doesn't contain a valid "
      "value. ('clamp') (using default instead)\n"},
     nullptr},
    {"before a number", timelineDoc("x", R"({"type": "CurveFloat", "before": 1, "keyframes": []})"), true,
     {"loadTimelineJSON( local, [%p] ) - Warning: 'before' found for timeline 'x', but it's value is not a string. "
      "(using default instead)\n"},
     nullptr},
    {"after unknown", timelineDoc("x", R"({"type": "CurveFloat", "after": "SIDEWAYS", "keyframes": []})"), true,
     {"loadTimelineJSON( local, [%p] ) - Warning: 'after' found for timeline 'x', but it doesn't contain a valid "
      "value. ('SIDEWAYS') (using default instead)\n"},
     nullptr},
    {"after null", timelineDoc("x", R"({"type": "CurveFloat", "after": null, "keyframes": []})"), true,
     {"loadTimelineJSON( local, [%p] ) - Warning: 'after' found for timeline 'x', but it's value is not a string. "
      "(using default instead)\n"},
     nullptr},
    {"a curve key without value", timelineDoc("x", R"({"type": "CurveFloat", "keyframes": [[0, 1], [1.0]]})"),
     true, {"Warning: Loading usage 'x', type 'CurveFloat' keyframe no.1 contains invalid data."}, nullptr},
    {"a bad tangent", timelineDoc("x", R"({"type": "CurveFloat2", "keyframes": [[0, [1, 2], 3]]})"), true,
     {"Warning: Loading usage 'x', type 'CurveFloat2' keyframe no.0 contains invalid data."}, nullptr},
    {"a value beyond float", timelineDoc("x", R"({"type": "CurveFloat", "keyframes": [[0, 1e39]]})"), true,
     {"Warning: Loading usage 'x', type 'CurveFloat' keyframe no.0 contains invalid data."}, nullptr},
    {"a short vector", timelineDoc("x", R"({"type": "CurveFloat2", "keyframes": [[0, [1]]]})"), false, {},
     "Index 1 out of bounds, size: 1"},
    {"an empty position", timelineDoc("x", R"({"type": "CurveFloat", "keyframes": [[[], 1]]})"), false, {},
     "Index 0 out of bounds, size: 0"},
    {"an object key without value", timelineDoc("x", R"({"type": "CurveFloat", "keyframes": [{"position": 1}]})"),
     false, {}, "Key \"value\" not found"},
    {"a key that is a number", timelineDoc("x", R"({"type": "CurveFloat", "keyframes": [7]})"), false, {},
     "Expected type: Number, got: Object"},
    {"an int key with a string", timelineDoc("n", R"({"type": "DiscreteInt", "keyframes": [[0, "a"]]})"), false,
     {}, "Expected type: String, got: Number"},
    {"an int key without value", timelineDoc("n", R"({"type": "DiscreteInt", "keyframes": [[0]]})"), false, {},
     "Expected type: Null, got: Number"},
    {"a string key with a number", timelineDoc("s", R"({"type": "DiscreteString", "keyframes": [[0, 5]]})"),
     false, {}, "Expected type: Number, got: String"},
    {"a sprite timeline under another usage",
     timelineDoc("icon", R"({"type": "DiscreteSprite", "keyframes": [[0, "s0"], [1, "s1"]]})"), true,
     {"loadKeyframesJSON( ., [%p] ) - Warning: No keyframe reader for usage 'icon' of type 'DiscreteSprite'; 2 "
      "keyframes skipped.\n"},
     nullptr},
    {"a second clip fails after the first", R"({"actions": {"a": {"clips": {"c1": {"targets": {}}, "c2": 1}}}})", false,
     {"loadClipJSON( ., [%p] ) - Error: No valid source for loading animation::Clip found\n", failedClip}, nullptr},
};

// Test names allow no spaces, which rules out the row's own label. The index is used instead, so a
// row inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Table, MalformedDocuments, ::testing::ValuesIn(malformed),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Documents, WhatWasReadBeforeAFailureStaysWithTheReader) {
    AnimationInterface player;
    // Action "a" is complete and "b" has a number for a clip. The plain reader does not roll back:
    // "a" keeps its clip, and "b" exists as a control without clips. The component behaves
    // otherwise, as the next test shows.
    EXPECT_FALSE(mockup::loadAnimationJSON(
        player, parse(R"({"actions": {"a": {"clips": {"c1": {"targets": {}}}}, "b": {"clips": {"c": 1}}}})")));
    ASSERT_NE(player.findControl("a"), nullptr);
    EXPECT_EQ(player.findControl("a")->clips.size(), 1u);
    ASSERT_NE(player.findControl("b"), nullptr);
    EXPECT_TRUE(player.findControl("b")->clips.empty());
}

// The component takes a document whole or not at all, and never throws.
TEST_F(Documents, TheComponentSkipsABadDocumentWhole) {
    testing::LogCapture log;
    lang::Ptr<Entity> e(new Entity("stage"));
    auto* anim = new Animation(e.get());
    e->addComponent(anim);
    // Clears the static binding, so the sprites can only come from the scope added to the entity
    // below.
    AnimationResource::setResourceScope(nullptr);
    lang::Ptr<ResourceScope> scope = spriteScope();
    e->addComponent(scope.get());
    lang::event::process(0);
    anim->deserialize(parse(walk));
    ASSERT_NE(anim->player.findControl("walk"), nullptr);
    // The reference for the end of the test: after two refused documents the component must still
    // save exactly this.
    const std::string before = anim->serialize().toString();

    // Throws inside the reader: logged, nothing of it kept.
    EXPECT_NO_THROW(anim->deserialize(parse(
        R"({"actions": {"a": {"clips": {"c": {"targets": {}}}}, "walk": {"clips": {"main": {"targets": {"hero": {"x": {}}}}}}}})")));
    // Both bad documents begin with an action "a", read in order before the part that fails, so a
    // reader working directly on the component's player would leave it behind. Here the timeline
    // "x" is an empty object and lacks its type.
    EXPECT_EQ(log.count("game::Animation on entity \"stage\": animation document skipped: Key \"type\" not found"), 1);
    // Fails with a report: logged, nothing of it kept.
    EXPECT_NO_THROW(anim->deserialize(parse(R"({"actions": {"a": {"clips": {"c": 1}}}})")));
    // Two, because the earlier line, which goes on with the exception's text, contains this
    // shorter text too.
    EXPECT_EQ(log.count("game::Animation on entity \"stage\": animation document skipped"), 2);
    EXPECT_EQ(anim->player.findControl("a"), nullptr);
    EXPECT_EQ(anim->serialize().toString(), before);
}

// Documents kept for onAttach (no sprite resolver yet) are part of what the
// component saves, as they will be read: a later action replaces one of its
// name, a document the reader refuses is left out.
TEST_F(Documents, ADocumentStillPendingIsSaved) {
    // The entity has no scope and none is bound, so each deserialize below only stores its
    // document.
    lang::Ptr<Entity> e(new Entity("stage"));
    auto* anim = new Animation(e.get());
    e->addComponent(anim);
    anim->deserialize(parse(walk));
    ASSERT_EQ(anim->pending.size(), 1u);
    // Nothing has been read into the player yet; the saved text comes from the pending document
    // alone.
    EXPECT_EQ(anim->serialize().toString(), walkSaved);

    // Adds "hop" and gives "walk" a different clip. The saved "walk" then has only the clip
    // "short": an action that comes again replaces the earlier clips and is not merged with them.
    const char* const hop = R"({"actions": {"hop": {"clips": {"up": {"targets": {}}}},
                                             "walk": {"clips": {"short": {"targets": {}}}}}})";
    testing::LogCapture log;
    anim->deserialize(parse(hop));
    anim->deserialize(parse(R"({"actions": {"bad": {"clips": {"c": 1}}}})"));
    // The refused document is counted too. It is stored unread, and is dropped only from what is
    // saved.
    ASSERT_EQ(anim->pending.size(), 3u);
    const std::string saved = anim->serialize().toString();
    EXPECT_EQ(saved, R"({"actions":{"hop":{"clips":{"up":{"targets":{}}}},"walk":{"clips":{"short":{"targets":{}}}}},)"
                     R"("version":"0.8"})");
    EXPECT_EQ(anim->pending.size(), 3u) << "saving reads nothing into the component";
    EXPECT_EQ(anim->player.controls.size(), 0u);

    // Attached with its sprites, it holds and saves the same.
    lang::Ptr<ResourceScope> scope = spriteScope();
    // Supplies the resolver that was missing. Attaching the entity through setRoot and the event
    // run then reads the pending documents, in the same order as the save did.
    e->addComponent(scope.get());
    Host::addSystem("game::AnimationSystemComponent", new AnimationSystemComponent());
    Host::setRoot(e.get());
    lang::event::process(0);
    EXPECT_TRUE(anim->pending.empty());
    EXPECT_EQ(anim->serialize().toString(), saved);
    Host::setRoot(nullptr);
}

TEST_F(Documents, LoadingAnActionAgainReplacesItsClipsAndKeepsItsPlay) {
    lang::Ptr<Animation> anim(new Animation());
    AnimationResource::setSpriteProvider(nullptr);
    // load reads at once, resolver or not, while deserialize would have kept this document
    // pending.
    ASSERT_TRUE(anim->load(parse(walk)));
    Control* c = anim->player.findControl("walk");
    c->speed = 3.0f;
    // A receiver that does nothing; the test only asks whether the delegate is still bound after
    // the second load.
    struct End {
        void on(int32_t, Control*) {}
    } end;
    c->endDelegate = Control::EndDelegate(&end, &End::on);
    anim->player.start("walk", 1);
    ASSERT_TRUE(anim->load(parse(
        R"({"actions": {"walk": {"clips": {"other": {"targets": {"hero": {"x": {"type": "CurveFloat", "keyframes": [[0, 0], [1.5, 1]]}}}}}}}})")));
    ASSERT_EQ(anim->player.controls.size(), 1u);
    // The very same object, not an equal one, so a pointer to the control taken before the reload
    // stays good. Speed, state and end delegate survive with it and only the clips are exchanged.
    EXPECT_EQ(anim->player.findControl("walk"), c);
    ASSERT_EQ(c->clips.size(), 1u);
    EXPECT_EQ(c->clips[0]->name, "other");
    EXPECT_EQ(c->speed, 3.0f);
    EXPECT_EQ(c->state, Control::PLAYING_TO_END);
    EXPECT_TRUE(c->endDelegate);
}

// Saving what was read: after one save every document is a fixpoint, and
// the reload plays the same.
const std::vector<const char*> roundTrips = {
    walk,
    R"({"actions": {"a": {"clips": {"c": {"targets": {"hero": {
        "x": {"type": "LinearFloat", "after": "REPEAT", "keyframes": [[0, 1], [2, 5], [1, 3]]},
        "v": {"type": "LinearFloat2", "before": "REPEATMIRROR", "keyframes": [{"position": 0.1, "value": [1, 2]}, [1.2, [3, 4]]]},
        "h": {"type": "CurveFloat", "generateTangents": false, "keyframes": [[0, 0], [1, 4], [2, 1]]},
        "n": {"type": "DiscreteInt", "keyframes": [[0, 3.7], [1, -2]]},
        "s": {"type": "DiscreteString", "keyframes": [{"position": [0.5], "value": "é\"x"}]},
        "empty": {"type": "CurveFloat2", "keyframes": []},
        "icon": {"type": "DiscreteSprite", "keyframes": [[0, "s0"]]},
        "sprite": {"type": "DiscreteSprite", "keyframes": [[0, "unknown"], [1, 7], [2]]}}}}}}}})",
    R"({"actions": {"noclips": {"clips": null}, "notargets": {"clips": {"c": {"targets": {}}}}}})",
    R"({"actions": {}})",
    R"({"actions": {"a": {"clips": {"c": {"targets": {"hero": {
        "x": {"type": "CurveFloat", "keyframes": [[1e39, 1], [2, 1e39], [3, 2, 1e39], [-0.0, 4]]}}}}}}}})",
};

// The first save is the reference, not the source text, because reading and saving sorts the keys
// and members and fills in defaults. From then on nothing may change.
TEST_F(Documents, SaveLoadSaveIsAFixpointAndPlaysTheSame) {
    for (const char* text : roundTrips) {
        lang::Ptr<Animation> first(new Animation());
        first->load(parse(text));
        const std::string a = first->serialize().toString();
        lang::Ptr<Animation> second(new Animation());
        ASSERT_TRUE(second->load(parse(a))) << a;
        EXPECT_EQ(second->serialize().toString(), a);
        // The same motion: every curve sampled alike.
        for (const auto& control : first->player.controls) {
            // Controls are matched by name, but clips and timelines by index, which also requires
            // the reload to keep their order.
            Control* other = second->player.findControl(control->name);
            ASSERT_NE(other, nullptr);
            ASSERT_EQ(other->clips.size(), control->clips.size());
            for (size_t i = 0; i < control->clips.size(); ++i) {
                for (const auto& target : control->clips[i]->targets) {
                    const auto* reloaded = other->clips[i]->findTimelines(target.name);
                    ASSERT_NE(reloaded, nullptr);
                    for (size_t k = 0; k < target.timelines.size(); ++k) {
                        // Linear curves are the same class with another interpolation, so they are
                        // sampled too. Timelines of other types give null here and are skipped;
                        // for them the equal text has to do.
                        auto* x = dynamic_cast<animation::CurveFloat*>(target.timelines[k].get());
                        auto* y = dynamic_cast<animation::CurveFloat*>((*reloaded)[k].get());
                        if (!x) continue;
                        ASSERT_NE(y, nullptr);
                        // Runs from before the first key to beyond the last, so that "before" and
                        // "after" take part. The values must be equal to the bit, which holds only
                        // if the saved numbers read back as the same floats.
                        for (float t = -3.0f; t < 6.0f; t += 0.37f) EXPECT_EQ(x->getValue(t), y->getValue(t)) << t;
                    }
                }
            }
        }
    }
}

TEST_F(Documents, SavedFormsOfWhatWasRead) {
    lang::Ptr<Animation> anim(new Animation());
    // The entries of roundTrips are picked by index in this test (1, 2 and 4), so a new one
    // belongs at the end of the list.
    ASSERT_TRUE(anim->load(parse(roundTrips[1])));
    const util::JSON saved = anim->serialize();
    const util::JSON& hero = saved["actions"]["a"]["clips"]["c"]["targets"]["hero"];
    // A linear curve keeps its type, so it reloads linear.
    EXPECT_EQ(hero["x"]["type"].getString(), "LinearFloat");
    // Differs from the default, so it shows that the value read was kept.
    EXPECT_EQ(hero["x"]["after"].getString(), "REPEAT");
    // Read in the order 0, 2, 1 and saved sorted by position. The third entry is the tangent, 0
    // for these keys.
    EXPECT_EQ(hero["x"]["keyframes"].toString(), "[[0,1,0],[1,3,0],[2,5,0]]");
    EXPECT_EQ(hero["v"]["type"].getString(), "LinearFloat2");
    // Positions are the stored floats widened, in the shortest text that
    // reads back as the same double.
    EXPECT_EQ(hero["v"]["keyframes"].toString(), "[[0.10000000149011612,[1,2],[0,0]],[1.2000000476837158,[3,4],[0,0]]]");
    // Tangents generated (whatever "generateTangents" says) are written out.
    EXPECT_EQ(hero["h"]["keyframes"].toString(), "[[0,0,1.5],[1,4,0.5],[2,1,-2]]");
    // The fraction of an int key is dropped: 3.7 becomes 3.
    EXPECT_EQ(hero["n"]["keyframes"].toString(), "[[0,3],[1,-2]]");
    // The position was given as the list [0.5], of which the first entry is taken.
    EXPECT_EQ(hero["s"]["keyframes"][0u][0u].getDouble(), 0.5);
    // The two bytes are the UTF-8 form of the accented letter. Together with the quote they show
    // that both survive escaping and reading.
    EXPECT_EQ(hero["s"]["keyframes"][0u][1u].getString(), std::string("\xc3\xa9\"x"));
    // No keys: an empty list, which reads back.
    EXPECT_EQ(hero["empty"]["keyframes"].toString(), "[]");
    // Sprite keys have a reader only under the usage "sprite". Under "icon" the timeline itself is
    // kept and its key skipped.
    EXPECT_EQ(hero["icon"]["keyframes"].toString(), "[]");
    // Sprites not found keep the names they were read under.
    EXPECT_EQ(hero["sprite"]["keyframes"].toString(), R"([[0,"unknown"],[1,""],[2,""]])");

    lang::Ptr<Animation> shapes(new Animation());
    ASSERT_TRUE(shapes->load(parse(roundTrips[2])));
    // An action without clips saves as null, not as an empty object. That form loads again, with a
    // warning.
    EXPECT_EQ(shapes->serialize().toString(),
              R"({"actions":{"noclips":{"clips":null},"notargets":{"clips":{"c":{"targets":{}}}}},"version":"0.8"})");
    // A component that has read nothing still writes both members, so its output is a document the
    // reader accepts.
    lang::Ptr<Animation> none(new Animation());
    EXPECT_EQ(none->serialize().toString(), R"({"actions":{},"version":"0.8"})");

    lang::Ptr<Animation> wide(new Animation());
    testing::LogCapture log;
    // The largest float is about 3.4e38, so 1e39 does not fit. The two keys that end up at
    // position 0 keep the order they were read in, value 1 before value 4. The curve does not
    // mention "generateTangents", so its tangents stay 0.
    ASSERT_TRUE(wide->load(parse(roundTrips[4])));
    // Numbers a float cannot hold read as missing (position 0, value 0);
    // -0 is written as 0, which is what "-0" reads back as.
    EXPECT_EQ(wide->serialize()["actions"]["a"]["clips"]["c"]["targets"]["hero"]["x"]["keyframes"].toString(),
              "[[0,1,0],[0,4,0],[2,0,0],[3,2,0]]");
}

TEST_F(Documents, ObjectAndArrayFormsPlayAlike) {
    // The lists and objects describe the same keys. Some leave the tangent out, several share
    // position 1, and one object gives its position as a list, so each of these has to read alike
    // in both forms.
    const char* arrays = R"({"actions": {"a": {"clips": {"c": {"targets": {"hero": {
        "v": {"type": "CurveFloat2", "after": "REPEATMIRROR", "keyframes": [[0, [0, 1], [2, 0]], [1, [5, 5], [0, 1]], [1, [6, 6]], [3, [0, 0]]]},
        "n": {"type": "DiscreteInt", "before": "REPEAT", "keyframes": [[0, 1], [1, 2], [1, 3]]}}}}}}}})";
    const char* objects = R"({"actions": {"a": {"clips": {"c": {"targets": {"hero": {
        "v": {"type": "CurveFloat2", "after": "REPEATMIRROR", "keyframes": [{"position": 0, "value": [0, 1], "tangent": [2, 0]},
             {"position": 1, "value": [5, 5], "tangent": [0, 1]}, {"position": 1, "value": [6, 6]}, {"position": 3, "value": [0, 0]}]},
        "n": {"type": "DiscreteInt", "before": "REPEAT", "keyframes": [{"position": 0, "value": 1}, {"position": [1], "value": 2},
             {"position": 1, "value": 3}]}}}}}}}})";
    AnimationInterface a, b;
    ASSERT_TRUE(mockup::loadAnimationJSON(a, parse(arrays)));
    ASSERT_TRUE(mockup::loadAnimationJSON(b, parse(objects)));
    EXPECT_EQ(save(a), save(b));
    // Timelines are held in the name order of the document's members, so "n" is at 0 and "v" at 1
    // although "v" is written first.
    const auto& ta = *a.controls[0]->clips[0]->findTimelines("hero");
    const auto& tb = *b.controls[0]->clips[0]->findTimelines("hero");
    auto* va = dynamic_cast<animation::CurveFloat2*>(ta[1].get());
    auto* vb = dynamic_cast<animation::CurveFloat2*>(tb[1].get());
    auto* na = dynamic_cast<animation::DiscreteInt*>(ta[0].get());
    auto* nb = dynamic_cast<animation::DiscreteInt*>(tb[0].get());
    ASSERT_TRUE(va && vb && na && nb);
    // Steps of 0.5 meet the keys at 0, 1 and 3 exactly, and the range goes past both ends into
    // REPEAT before and REPEATMIRROR after.
    for (float t = -2.0f; t < 8.0f; t += 0.5f) {
        EXPECT_EQ(va->getValue(t), vb->getValue(t)) << t;
        EXPECT_EQ(na->getValue(t), nb->getValue(t)) << t;
    }
    EXPECT_EQ(na->getValue(1.0f), 3);  // the later of the keys at 1
}

TEST_F(Documents, AnyVersionAndAGenerateTangentsValueOfFalse) {
    AnimationInterface a, b;
    // The version is not checked. The tangents of 9 in the keys must be overwritten, for the mere
    // presence of "generateTangents" has them computed, even when it is false.
    ASSERT_TRUE(mockup::loadAnimationJSON(
        a, parse(R"({"version": "7", "actions": {"a": {"clips": {"c": {"targets": {"h": {"x": {"type": "CurveFloat",
            "generateTangents": false, "keyframes": [[0, 0, 9], [1, 2, 9], [2, 6, 9]]}}}}}}}})")));
    auto* x = dynamic_cast<animation::CurveFloat*>((*a.controls[0]->clips[0]->findTimelines("h"))[0].get());
    ASSERT_NE(x, nullptr);
    // Half the difference of the neighbours, key 0's predecessor being the
    // last key.
    EXPECT_EQ(x->keyframes()[0].tangent, -2.0f);
    // The neighbours are 6 and 0, half of which is 3. The last key wraps round to the first: (0 -
    // 2) / 2 = -1.
    EXPECT_EQ(x->keyframes()[1].tangent, 3.0f);
    EXPECT_EQ(x->keyframes()[2].tangent, -1.0f);
}

TEST_F(Documents, KeysInReverseOrderLoadSorted) {
    std::string text = R"({"actions": {"a": {"clips": {"c": {"targets": {"h": {"x": {"type": "CurveFloat", "keyframes": [)";
    // Last key first is the worst order for inserting keys one by one into a sorted list: it would
    // move about n * n / 2, or 5 billion, keys. All positions are below 2^24, so each is exact as
    // a float.
    const int n = 100000;
    for (int i = n - 1; i >= 0; --i) text += "[" + std::to_string(i) + "," + std::to_string(i % 7) + "]" + (i ? "," : "");
    text += "]}}}}}}}}";
    AnimationInterface player;
    ASSERT_TRUE(mockup::loadAnimationJSON(player, parse(text)));
    auto* x = dynamic_cast<animation::CurveFloat*>((*player.controls[0]->clips[0]->findTimelines("h"))[0].get());
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->getKeyframeCount(), n);
    // The assertion leaves the test at the first wrong key, where an expectation could report up
    // to 100000 of them.
    for (int i = 0; i < n; ++i) ASSERT_EQ(x->keyframes()[static_cast<size_t>(i)].position, static_cast<float>(i));
}

// Handlers sit in one instance shared by the process, so a registration that went through here
// would remain for the tests that follow.
TEST_F(Documents, RegisteringAReaderThatAFallbackAlreadyAnswersIsRefused) {
    testing::LogCapture log;
    AnimationResource& r = AnimationResource::instance();
    // There is a reader for this pair although curves are registered under "default": the lookup
    // falls back from the usage to the default. The attempt below must be refused on that ground
    // and leave the answer as it was.
    const AnimationResource::Reader before = r.getLoadHandler("sprite", "CurveFloat");
    r.setLoadHandler("sprite", "CurveFloat", AnimationResource::Reader(&AnimationResource::handleLoadDiscreteInt));
    EXPECT_EQ(log.count("Animation::Resource::setLoader( sprite, CurveFloat, ? ) - Error: Loader for this type and usage "
                        "already exists.\n"),
              1);
    EXPECT_TRUE(r.getLoadHandler("sprite", "CurveFloat") == before);
    r.setSaveHandler("default", "DiscreteInt", AnimationResource::Writer(&AnimationResource::handleSaveCurveFloat));
    // Refusing a writer logs the same "setLoader" text as refusing a reader.
    EXPECT_EQ(log.count("Animation::Resource::setLoader( default, DiscreteInt, ? )"), 1);
    // Sprite keys have no default reader, only the one for the usage "sprite", which is why a
    // sprite timeline under another usage loses its keys.
    EXPECT_FALSE(r.getLoadHandler("default", "DiscreteSprite"));
    EXPECT_TRUE(r.getLoadHandler("sprite", "DiscreteSprite"));
    EXPECT_TRUE(r.getLoadHandler("default", "LinearFloat"));
    EXPECT_FALSE(r.getLoadHandler("default", "Unknown"));
}

// Knows a single sprite and gives out a plain pointer to it, while its own counted reference keeps
// the sprite alive.
struct Provider : SpriteProvider {
    lang::Ptr<Sprite> sprite{new Sprite(nullptr, "p", 0, 0, 1, 1, 0, 0)};
    Sprite* getSprite(const std::string& name) override { return name == "p" ? sprite.get() : nullptr; }
};

TEST_F(Documents, TheResolverIsBoundForOneLoadAndClearedByNull) {
    Provider provider;
    AnimationResource::setSpriteProvider(&provider);
    EXPECT_TRUE(AnimationResource::hasSpriteResolver());
    EXPECT_EQ(AnimationResource::resolveSprite("p"), provider.sprite.get());
    {
        // Declared before the binding, so it is destroyed after it, and the binding never refers
        // to a scope that is gone.
        lang::Ptr<ResourceScope> scope = spriteScope();
        AnimationResource::ResolverScope bound(scope.get());
        EXPECT_NE(AnimationResource::resolveSprite("s0"), nullptr);
        // The scope takes the provider's place while it is bound; a name it lacks is not looked up
        // in the provider.
        EXPECT_EQ(AnimationResource::resolveSprite("p"), nullptr);
    }
    // The scope's binding ended with its load: the provider is back.
    EXPECT_EQ(AnimationResource::resolveSprite("p"), provider.sprite.get());
    {
        // Binding null changes nothing, so what was bound before goes on answering.
        AnimationResource::ResolverScope none(nullptr);
        EXPECT_EQ(AnimationResource::resolveSprite("p"), provider.sprite.get());
    }
    // Clears the provider too, though that was set through the other function: both set the one
    // resolver.
    AnimationResource::setResourceScope(nullptr);
    EXPECT_FALSE(AnimationResource::hasSpriteResolver());
    EXPECT_EQ(AnimationResource::resolveSprite("p"), nullptr);
}

TEST_F(Documents, WithoutAResolverSpriteKeysKeepNullSprites) {
    AnimationInterface player;
    // The plain reader does not wait for a resolver as the component does. It loads the keys
    // without sprites and keeps the names, from which they can still be saved.
    ASSERT_TRUE(mockup::loadAnimationJSON(player, parse(walk)));
    auto* s = dynamic_cast<animation::DiscreteSprite*>(
        (*player.controls[0]->clips[0]->findTimelines("hero"))[0].get());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getKeyframeCount(), 2);
    // An empty sprite, not a missing key: both keys are there and hold their positions.
    EXPECT_FALSE(s->keyframes()[0].value);
    EXPECT_EQ(s->keyframes()[1].name, "s1");
}

// A child's animation, read before its entity is linked under the scope,
// waits for attach and then finds the scope above it.
TEST_F(Documents, ADocumentWithoutResolverWaitsForAttach) {
    Host::addSystem("game::AnimationSystemComponent", new AnimationSystemComponent());
    Host::addSystem("game::GraphicsSystemComponent", new GraphicsSystemComponent());
    util::JSON scene = parse(R"({"name": "root", "comps": [{"type": "game::ResourceScope"}], "children": [
        {"name": "stage", "comps": [{"type": "game::Animation", "data": {}}],
         "children": [{"name": "hero", "comps": [{"type": "game::SpriteComponent"}]}]}]})");
    util::JSON doc = parse(walk);
    // Puts the walk in place of the empty data, which saves nesting its text in the scene's.
    scene["children"][0u]["comps"][0u]["data"] = doc;
    lang::Ptr<Entity> root(new Entity());
    root->deserialize(scene);
    lang::event::process(0);
    Entity* stage = root->findByName("stage");
    auto* anim = stage->findComponent<Animation>();
    ASSERT_NE(anim, nullptr);
    // Although the root above has a scope, the child was read before it was linked under it, so no
    // resolver was found.
    EXPECT_EQ(anim->pending.size(), 1u);
    EXPECT_TRUE(anim->player.controls.empty());
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
    // Only s0 is needed, as the test looks at the sprite shown at time 0 and never advances the
    // animation.
    sheet->addSprite("s0", 0, 0, 8, 8, 0, 0);
    root->findComponent<ResourceScope>()->addSheet("sheet", sheet);
    // The sheet is added before this, because attaching is what reads the pending document and
    // looks up its sprites.
    Host::setRoot(root.get());
    lang::event::process(0);
    EXPECT_TRUE(anim->pending.empty());
    // The resolver found on attach was bound for that reading only, as with a direct load.
    EXPECT_FALSE(AnimationResource::hasSpriteResolver());
    anim->player.start("walk", 1);
    auto* sprite = root->findByName("hero")->findComponent<SpriteComponent>();
    ASSERT_NE(sprite->getSprite(), nullptr);
    EXPECT_EQ(sprite->getSprite()->getName(), "s0");
    Host::setRoot(nullptr);
    lang::event::process(0);
}

}  // namespace
}  // namespace game
