// Resource scopes loaded from scene data, and the audio components that
// find their clips through them: the sections in order, the four warnings,
// sprites in key order, colour arrays, systems registered with the host,
// and the audio system following the application's focus on the null
// OpenAL device.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/BlockInputStream.h"
#include "engine/framework/Events.h"
#include "engine/game/AudioListenerComponent.h"
#include "engine/game/AudioSourceComponent.h"
#include "engine/game/AudioSystemComponent.h"
#include "engine/game/BitmapFont.h"
#include "engine/game/Entity.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/ComponentFactory.h"
#include "engine/game/Host.h"
#include "engine/game/LabelPool.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/SpriteComponent.h"
#include "engine/game/SystemFont.h"
#include "engine/game/TagComponent.h"
#include "engine/game/TagSystemComponent.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/FakeTextRasteriser.h"
#include "engine/game/tests/ResourceTestSupport.h"
#include "engine/game/tests/SceneTestSupport.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "testing/WavWriter.h"

namespace game {
namespace {

using testing::ZE3VWriter;

// The fixture writes a small bundle whose files overlap on purpose: two sheets hold a sprite named
// dup, and composites come both as JSON and as binary data. ResourceTest's SetUp must run first,
// since it empties the Host and gives it the context before a test loads anything. Registered
// systems live in the Host, so its cleanup before and after keeps one test's systems from the
// next.
class ResourceScopeTest : public testing::ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        std::filesystem::create_directories(dir.file("a"));
        png("a/x.png", 16, 16);
        png("z.png", 16, 16);
        png("b.png", 16, 16);
        png("font.png", 16, 16);
        // The sheet names its image as x.png while only a/x.png is written, so loading has to look
        // beside the sheet and not in the bundle's root.
        put("a/x.dat", ZE3VWriter().sprt("x.png", {{"cross", 0, 0, 4, 4, 0, 0}}).bytes());
        // The two dup sprites differ in size, 2x2 here and 5x5 in b.dat, so the width of a found
        // sprite tells which sheet answered.
        put("z.dat", ZE3VWriter().sprt("z.png", {{"dup", 0, 0, 2, 2, 0, 0}, {"zonly", 0, 0, 3, 3, 0, 0}}).bytes());
        put("b.dat", ZE3VWriter().sprt("b.png", {{"dup", 0, 0, 5, 5, 0, 0}}).bytes());
        // This JSON file holds one composite and empty.json holds none, which separates a file
        // that gives a document from one that is read without giving any.
        put("c.json", R"({"meta": {"app": "Sheetwright", "image": "b.png", "sheet": "b"},
                          "compo": [{"name": "pair", "sprites": [{"name": "dup", "x": 1, "y": 2}]}]})");
        put("empty.json", R"({"meta": {"app": "Sheetwright", "image": "b.png", "sheet": "b"}, "compo": []})");
        // The same composite in binary form, to show that such a file adds no entry to the
        // composite documents.
        put("c.dat", ZE3VWriter().comp({{"pair", {{"dup", 0, 0}}}}).bytes());
        put("font.dat", ZE3VWriter().font("font.png", 2, 1, {{'A', 0, 0, 4, 6, 5}}).bytes());
        put("beep.wav", testing_support::makeWav(1, 16000, 16, testing_support::sinePcm16(1, 16000, 440, 0.2, 0.5)));
    }
    static util::JSON parse(const std::string& text) { return testing::parse(text); }
};

// One scene that runs through every section of a scope, with a repeated name in sheets, compos,
// fonts and audioclips. Neither b/x.json nor missing.wav is written by the fixture, so a loader
// that opened the file before checking the name would fail instead of warning. The fractional
// sizes and the unknown font type outline are there for the checks on rounding and skipping. The
// components that use the resources sit two levels below the scope, which makes them search
// upwards.
const char* const SCENE = R"({"name": "root",
  "comps": [{"type": "game::ResourceScope", "data": {
    "systems": [{"type": "game::AudioSystemComponent", "data": {"channels": 2, "samplesPerSecond": 44100}},
                {"type": "game::GraphicsSystemComponent"},
                {"type": "game::TagSystemComponent", "name": "tags"}],
    "sheets": ["a/x.dat", "b/x.json", "z.dat", "b.dat"],
    "compos": ["c.json", "c.json", "c.dat", "empty.json"],
    "fonts": [{"type": "bitmap", "id": "bm", "filename": "font.dat"},
              {"type": "system", "id": "sys", "size": 12.7, "name": ["NoSuchFont", "Fake"], "color": [128, 255, 0, 0],
               "strokeSize": 1.9, "strokeColor": [0, 0, 255]},
              {"type": "system", "id": "sys", "size": 10},
              {"type": "outline", "id": "o"}],
    "audioclips": [{"id": "beep", "stream": true, "filename": "beep.wav"},
                   {"id": "beep", "stream": false, "filename": "missing.wav"},
                   {"id": "mem", "stream": false, "filename": "beep.wav"}]}}],
  "children": [{"name": "child", "children": [{"name": "grandchild", "comps": [
    {"type": "game::AudioSourceComponent", "data": {"audioClipName": "beep", "volume": 0.5, "loop": true, "track": 3}},
    {"type": "game::SpriteComponent", "data": {"sprite": "dup"}},
    {"type": "game::AudioListenerComponent"}]}]}]})";

// Loading and linking are checked apart: deserialising fills the scope and registers the systems,
// and only after the root is given to the Host and the queue is processed do the grandchild's
// components look up their clip and sprite.
TEST_F(ResourceScopeTest, ASceneScopeLoadsItsSectionsInOrderAndWarnsOfDuplicates) {
    testing::LogCapture log;
    lang::Ptr<Entity> root(new Entity());
    root->deserialize(parse(SCENE));
    lang::event::process(0);
    ResourceScope* scope = root->findComponent<ResourceScope>();
    ASSERT_NE(scope, nullptr);

    std::vector<std::string> sheets;
    // The sheets were listed as x, z, b, but iterating gives them sorted by name, and the sprite
    // search below depends on that order.
    for (const auto& s : scope->getSheets()) sheets.push_back(s.first);
    EXPECT_EQ(sheets, (std::vector<std::string>{"b", "x", "z"}));
    // In key order: b before z.
    ASSERT_NE(scope->findSprite("dup"), nullptr);
    // Width 5 is the dup of b.dat. The one in z.dat is 2 wide and was loaded earlier, so load
    // order does not decide.
    EXPECT_EQ(scope->findSprite("dup")->getWidth(), 5);
    EXPECT_EQ(scope->findSprite("zonly")->getWidth(), 3);
    EXPECT_EQ(scope->findSprite("none"), nullptr);
    // Only a JSON file with composites gives a document.
    ASSERT_EQ(scope->getCompoDocuments().size(), 1u);
    EXPECT_EQ(scope->getCompoDocuments().count("c.json"), 1u);
    // Fonts: the first listed name the platform has, the colour arrays.
    EXPECT_NE(dynamic_cast<BitmapFont*>(scope->findFont("bm")), nullptr);
    // Two entries share the id sys. The values below belong to the first, as the second gives size
    // 10 and is refused.
    auto* sys = dynamic_cast<SystemFont*>(scope->findFont("sys"));
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->getImpl()->name, "Fake");
    // Fractions are cut off, not rounded: 12.7 becomes 12, and the stroke size 1.9 below becomes
    // 1.
    EXPECT_EQ(sys->getImpl()->size, 12);
    EXPECT_EQ(sys->getImpl()->strokeWidth, 1);
    // Four numbers are read as alpha, red, green, blue, so 128, 255, 0, 0 gives 0x80FF0000. The
    // stroke colour has three numbers and gets full alpha.
    EXPECT_EQ(sys->getImpl()->color.toARGB(), 0x80FF0000u);
    EXPECT_EQ(sys->getImpl()->strokeColor.toARGB(), 0xFF0000FFu);
    // A font of an unknown type is passed over without an exception, and the audioclips section
    // after it still loads.
    EXPECT_EQ(scope->getFonts().count("o"), 0u);
    // Clips: the second beep was refused before its (missing) file was read.
    EXPECT_EQ(scope->getAudioClips().size(), 2u);
    // With stream set, the clip's source is not the in-memory block stream that mem gets from the
    // same wav file.
    EXPECT_EQ(dynamic_cast<audio::BlockInputStream*>(scope->findAudioClip("beep")->getSource().get()), nullptr)
        << "streamed from the file";
    EXPECT_NE(dynamic_cast<audio::BlockInputStream*>(scope->findAudioClip("mem")->getSource().get()), nullptr)
        << "decoded into memory";

    // The sheet warning carries the name x in brackets and so does not match the next message,
    // which comes from the compos section, where c.json is listed twice. Each count is exactly
    // one, so neither c.dat nor empty.json adds a warning.
    EXPECT_EQ(log.count("Sheet with a same name (x) already exists, preventing overwrite"), 1);
    EXPECT_EQ(log.count("Sheet with a same name already exists, preventing overwrite"), 1);
    EXPECT_EQ(log.count("Font with same ID already exists, preventing overwrite"), 1);
    EXPECT_EQ(log.count("Audio clip with same ID already exists, preventing overwrite"), 1);

    // Systems: registered under their type or their name; the audio system
    // read its data.
    auto* audioSystem = dynamic_cast<AudioSystemComponent*>(Host::getSystem("game::AudioSystemComponent"));
    ASSERT_NE(audioSystem, nullptr);
    // The scene gives no bits per sample, so the middle value is the default of 16.
    EXPECT_EQ(audioSystem->getConfiguration(), audio::AudioConfiguration(2, 16, 44100));
    // A name in the data replaces the type as the key, so looking this system up by its type finds
    // nothing.
    EXPECT_NE(Host::getSystem("tags"), nullptr);
    EXPECT_EQ(Host::getSystem("game::TagSystemComponent"), nullptr);

    // The grandchild's components find the scope two levels up once the
    // scene is linked and enters the world.
    Entity* grandchild = root->findByName("grandchild");
    // The component is fetched before the scene becomes the Host's root, and the same object is
    // checked for its clip afterwards.
    auto* source = grandchild->findComponent<AudioSourceComponent>();
    Host::setRoot(root.get());
    lang::event::process(0);
    EXPECT_EQ(source->getClip(), scope->findAudioClip("beep"));
    EXPECT_FLOAT_EQ(source->getVolume(), 0.5f);
    EXPECT_TRUE(source->getLoop());
    EXPECT_EQ(source->getTrack(), 3);
    EXPECT_EQ(grandchild->findComponent<SpriteComponent>()->getSprite(), scope->findSprite("dup"));
    // Entering the world also handed the source and the listener to the audio system, which the
    // scope had registered while loading.
    ASSERT_EQ(audioSystem->getSources().size(), 1u);
    EXPECT_EQ(audioSystem->getSources()[0].get(), source);
    EXPECT_EQ(audioSystem->getListener(), grandchild->findComponent<AudioListenerComponent>());
    // A later name resolves at once; one no clip has gives none.
    source->setAudioClipName("mem");
    EXPECT_EQ(source->getClip(), scope->findAudioClip("mem"));
    source->setAudioClipName("nothing");
    EXPECT_EQ(source->getClip(), nullptr);

    // The data comes back as it was given.
    EXPECT_EQ(scope->serialize().toString(), parse(SCENE).get("comps")[0].get("data").toString());
}

// An exception leaves the scope partly filled: sections and entries handled before the bad one
// stay loaded, and later ones are never reached.
TEST_F(ResourceScopeTest, BadDataStopsLoadingAndKeepsWhatCameBefore) {
    // The sheet count shows how far loading got. With z.dat followed by 7 it is 1, as z.dat was
    // already in. With an unknown system it is 0 although z.dat is listed, because systems come
    // before sheets. A bad font still leaves 1, because fonts come after sheets.
    struct Case {
        const char* data;
        const char* message;  // empty: any util::JSON exception
        size_t sheets;
    } cases[] = {
        {R"({"sheets": ["z.dat"], "fonts": [{"type": "bitmap"}]})", "", 1},
        {R"({"sheets": ["z.dat", 7]})", "", 1},
        {R"({"systems": [{"type": "game::Nope"}], "sheets": ["z.dat"]})", "Failed to find system: \"game::Nope\"", 0},
        {R"({"systems": [{"type": "game::TagComponent"}]})", "Failed to find system: \"game::TagComponent\"", 0},
        {R"({"sheets": ["z.dat", "y.png"]})", "No sheet loader for the file type of y.png", 1},
        {R"({"sheets": ["z.dat", "missing.dat"]})", "missing.dat", 1},
        {R"({"fonts": [{"type": "system", "id": "s", "size": 10, "name": ["Absent"]}]})", "Font  is not available.", 0},
        {R"({"audioclips": [{"id": "a", "filename": "beep.wav"}]})", "", 0},
        {R"({"sheets": ["../outside.dat"]})", "..", 0},
    };
    for (const Case& c : cases) {
        // Each case needs its own scope, or sheets left by an earlier case would count in the
        // next.
        lang::Ptr<ResourceScope> scope(new ResourceScope());
        const std::string message = testing::thrown([&] { scope->deserialize(parse(c.data)); });
        EXPECT_NE(message, "") << c.data;
        // Searching for an empty string succeeds at position 0, so cases with an empty message
        // rely on the check above that something was thrown.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.data << ": " << message;
        EXPECT_EQ(scope->getSheets().size(), c.sheets) << c.data;
    }
    // Sections that are not arrays are skipped; an empty object loads nothing.
    lang::Ptr<ResourceScope> scope(new ResourceScope());
    scope->deserialize(parse(R"({"sheets": "z.dat", "fonts": {}, "other": 1})"));
    EXPECT_TRUE(scope->getSheets().empty());
    scope->deserialize(parse("{}"));
    // The earlier data with sheets, fonts and other is gone: deserialising replaces the kept data
    // and does not merge into it.
    EXPECT_EQ(scope->serialize().toString(), "{}");
}

// The results follow from starting at 0x000000FF and, for each number, shifting left by eight bits
// and adding its low byte. For 255, 0, 0 that runs 0x0000FFFF, 0x00FFFF00, 0xFFFF0000, so the
// starting FF ends up as alpha. A fourth number pushes it out, and a fifth pushes out the first
// number too. In the last case 256.9 is cut to 256 and leaves 00, while -1 and 511 both leave FF.
TEST_F(ResourceScopeTest, ColourArraysShiftTheirLastFourBytesIn) {
    struct Case {
        const char* array;
        uint32_t argb;
    } cases[] = {
        {"[255, 0, 0]", 0xFFFF0000u},
        {"[128, 255, 0, 0]", 0x80FF0000u},
        {"[]", 0x000000FFu},
        {"[1, 2, 3, 4, 5]", 0x02030405u},
        {"[256.9, -1, 511]", 0xFF00FFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceScope::colorOf(parse(c.array)), c.argb) << c.array;
}

// Systems belong to the Host and the scope's data lists them, so the test watches both sides: what
// is registered, and what the scope would write out.
TEST_F(ResourceScopeTest, GetOrCreateSystemRegistersOnceAndListsWhatItAdded) {
    lang::Ptr<ResourceScope> scope(new ResourceScope());
    scope->deserialize(parse(R"({"systems": [{"type": "game::TagSystemComponent"}]})"));
    SystemComponent* tags = Host::getSystem("game::TagSystemComponent");
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(scope->getOrCreateSystem("game::TagSystemComponent"), tags);
    // Finding a system that is already registered adds no second entry to the data.
    EXPECT_EQ(scope->serialize().toString(), R"({"systems":[{"type":"game::TagSystemComponent"}]})");
    // Nothing is registered under this name yet, so the call creates the system, registers it and
    // appends it to the scope's data.
    SystemComponent* graphics = scope->getOrCreateSystem("game::GraphicsSystemComponent");
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(Host::getSystem("game::GraphicsSystemComponent"), graphics);
    // An unknown type gives null here, while the same type in scene data raises an exception. The
    // comparison below shows that it is not listed either.
    EXPECT_EQ(scope->getOrCreateSystem("game::Nope"), nullptr);
    EXPECT_EQ(scope->serialize().toString(),
              R"({"systems":[{"type":"game::TagSystemComponent"},{"type":"game::GraphicsSystemComponent"}]})");
    // A name already registered keeps the host's system.
    testing::LogCapture log;
    // The repeated entry is only warned about. Replacing the system would leave components holding
    // a system the Host no longer knows.
    scope->deserialize(parse(R"({"systems": [{"type": "game::TagSystemComponent"}]})"));
    EXPECT_EQ(Host::getSystem("game::TagSystemComponent"), tags);
    EXPECT_EQ(log.count("System with a same name already exists"), 1);
    // A scope made fresh lists its first system in new data.
    lang::Ptr<ResourceScope> fresh(new ResourceScope());
    fresh->getOrCreateSystem("game::AudioSystemComponent");
    EXPECT_EQ(fresh->serialize().toString(), R"({"systems":[{"type":"game::AudioSystemComponent"}]})");
}

// The text is compared whole, so a changed label, datatype or member order in the description
// fails the test. The compos section can be loaded but is not offered to editors.
TEST_F(ResourceScopeTest, DescribesItsDataForEditors) {
    const util::JSON d = ResourceScope().describeProperties();
    EXPECT_EQ(d.get("sheets").toString(), R"({"datatype":"StringArray","prettyname":"Sprite Sheets","type":"StringArray"})");
    EXPECT_EQ(d.get("audioclips").toString(), R"({"datatype":"ObjectArray","prettyname":"Audio Clips","type":"StringArray"})");
    EXPECT_EQ(d.get("fonts").get("array").get("items").get("id").get("prettyname").getString(), "ID");
    EXPECT_FALSE(d.hasKey("compos"));
}

// An output exists only after a focus gain, an attach or a direct request. Once it exists, focus
// events start and stop it.
TEST_F(ResourceScopeTest, TheAudioSystemReadsItsDataAndFollowsFocus) {
    struct Case {
        const char* data;
        audio::AudioConfiguration expected;
    } cases[] = {
        {R"({"channels": 2, "samplesPerSecond": 44100})", {2, 16, 44100}},
        {"{}", {1, 16, 16000}},
        {R"({"channels": "2", "bitsPerSample": 8.9})", {1, 8, 16000}},
    };
    // The expected values are channels, bits per sample and sample rate. A string where a number
    // belongs is ignored, so "2" leaves the default of one channel, and 8.9 is cut to 8. The
    // second system shows that serialised data restores the same configuration.
    for (const Case& c : cases) {
        lang::Ptr<AudioSystemComponent> system(new AudioSystemComponent());
        system->deserialize(parse(c.data));
        EXPECT_EQ(system->getConfiguration(), c.expected) << c.data;
        util::JSON back = system->serialize();
        lang::Ptr<AudioSystemComponent> copy(new AudioSystemComponent());
        copy->deserialize(back);
        EXPECT_EQ(copy->getConfiguration(), c.expected) << c.data;
    }

    lang::Ptr<AudioSystemComponent> system(new AudioSystemComponent());
    // Asking with findAudioOutput never creates an output, which is why it can be used to check
    // for one between the events.
    EXPECT_EQ(system->findAudioOutput(), nullptr);
    lang::event::call(framework::FOCUS, false);
    EXPECT_EQ(system->findAudioOutput(), nullptr) << "losing focus makes nothing";
    lang::event::call(framework::FOCUS, true);
    ASSERT_NE(system->findAudioOutput(), nullptr) << "made at the first focus";
    EXPECT_TRUE(system->findAudioOutput()->isStarted());
    lang::event::call(framework::FOCUS, false);
    EXPECT_FALSE(system->findAudioOutput()->isStarted());
    lang::event::call(framework::FOCUS, true);
    EXPECT_TRUE(system->findAudioOutput()->isStarted());
    // Attaching makes a fresh output from the configuration, not started.
    system->onAttach();
    ASSERT_NE(system->findAudioOutput(), nullptr);
    EXPECT_FALSE(system->findAudioOutput()->isStarted());
    // A system gone hears no more focus events.
    system = nullptr;
    // There is nothing to compare here: the call must simply return. A handler left registered
    // would run on the destroyed system.
    lang::event::call(framework::FOCUS, true);

    lang::Ptr<AudioSystemComponent> bad(new AudioSystemComponent());
    bad->deserialize(parse(R"({"channels": 3})"));
    // Three channels are accepted while reading the data and fail only when an output is asked
    // for. The failed attempt leaves no half-made output behind.
    EXPECT_NE(testing::thrown([&] { bad->getAudioOutput(); }), "");
    EXPECT_EQ(bad->findAudioOutput(), nullptr);
}

// The system keeps one listener, the last one added, but a list of sources without checking for
// repeats: adding the same source twice gives two entries. A tag component is neither and leaves
// both unchanged.
TEST_F(ResourceScopeTest, TheAudioSystemRecordsListenersAndSources) {
    lang::Ptr<AudioSystemComponent> system(new AudioSystemComponent());
    lang::Ptr<AudioListenerComponent> first(new AudioListenerComponent()), second(new AudioListenerComponent());
    lang::Ptr<AudioSourceComponent> source(new AudioSourceComponent());
    lang::Ptr<TagComponent> other(new TagComponent());
    system->add(first.get());
    system->add(second.get());
    system->add(source.get());
    system->add(source.get());
    system->add(other.get());
    EXPECT_EQ(system->getListener(), second.get());
    EXPECT_EQ(system->getSources().size(), 2u);
    system->remove(source.get());
    EXPECT_EQ(system->getSources().size(), 2u) << "remove records nothing";
    // A source with no scope above it holds no clip, and nothing fails.
    source->setAudioClipName("beep");
    EXPECT_EQ(source->getClip(), nullptr);
    // The listener has no data of its own, so it writes null and not an empty object.
    EXPECT_EQ(AudioListenerComponent().serialize().getType(), util::JSON::Null);
    EXPECT_EQ(source->describeProperties().get("loop").get("prettyname").getString(), "Loop");
}

// Scene data names components by these strings, so a class the factory does not know cannot be
// loaded from a scene. The type name must match the key it was created with, or a written scene
// would name another class.
TEST_F(ResourceScopeTest, EveryAudioAndScopeComponentIsRegistered) {
    for (const char* name : {"game::ResourceScope", "game::AudioSystemComponent", "game::AudioSourceComponent",
                             "game::AudioListenerComponent"}) {
        lang::Ptr<Component> made = Host::getComponentFactory().create(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_STREQ(made->getTypeName(), name);
    }
}

}  // namespace
}  // namespace game
