/*
 * Drives text input from SDL events to the observer. A pushed event is handled in the next loop
 * turn and edits the field of the active TextInput; the observer may refuse an insertion through
 * acceptInput and hears of a change through onTextChanged. One input has the keyboard at a time
 * and loses it when another is activated, when it is deactivated or when it is destroyed.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/ScriptedKeyboard.h"
#include "engine/pf/TextInput.h"
#include "engine/pf/tests/PlatformTestSupport.h"
#include "testing/SdlEvents.h"

namespace {

using pftest::PlatformTest;

class RecordingObserver : public pf::TextInputObserver {
public:
    // The answer comes from the accept field, so a test can refuse text by clearing it. The call
    // is recorded either way.
    bool acceptInput(const std::string& text, int last) override {
        calls.push_back("accept " + text + " " + std::to_string(last));
        return accept;
    }
    void onTextChanged(const std::string& text) override { calls.push_back("changed " + text); }
    bool accept = true;
    std::vector<std::string> calls;
};

class TextInputTest : public PlatformTest {
protected:
    // The base class goes first because it puts the keyboard back to its default, which would undo
    // the scripted one set here. SDL's event queue is shared by the whole process, so events left
    // over from an earlier test are thrown away.
    void SetUp() override {
        PlatformTest::SetUp();
        keyboard = new pf::ScriptedKeyboard;
        pf::Keyboard::set(keyboard);
        loop.useManualClock(1000);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Pushing only queues the event. The turn handles it, so the observer's calls are complete
    // when this returns.
    void type(const char* text) {
        testing_support::pushTextInput(text);
        loop.turn(false);
    }
    void backspace() {
        testing_support::pushKeyDown(SDLK_BACKSPACE);
        loop.turn(false);
    }

    framework::MainLoop loop;
    lang::Ptr<pf::ScriptedKeyboard> keyboard;
    RecordingObserver observer;
};

TEST_F(TextInputTest, TypedTextIsOfferedWholeWithItsLastCharacter) {
    lang::Ptr<pf::TextInput> input(new pf::TextInput);
    ASSERT_TRUE(input->activate("ab", &observer));
    EXPECT_EQ(keyboard->calls, (std::vector<std::string>{"show"}));
    type("c");
    // The observer is offered the whole text as it would become; 99 is the code of the 'c' just
    // typed.
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"accept abc 99", "changed abc"}));
    EXPECT_EQ(input->getString(), "abc");

    observer.calls.clear();
    observer.accept = false;
    type("d");
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"accept abcd 100"}));
    EXPECT_EQ(input->getString(), "abc");  // refused: unchanged

    observer.calls.clear();
    backspace();
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"changed ab"}));  // no acceptInput for a deletion
    EXPECT_EQ(input->getString(), "ab");
    input->deactivate();
}

TEST_F(TextInputTest, CharactersOutsideTheBasicPlaneEndInTheirLowSurrogate) {
    lang::Ptr<pf::TextInput> input(new pf::TextInput);
    input->activate("", &observer);
    type("\xC3\xA9");          // é
    type("\xF0\x9F\x98\x80");  // U+1F600
    EXPECT_EQ(observer.calls[0], "accept \xC3\xA9 233");
    // Characters are reported as UTF-16 units. U+1F600 less 0x10000 is 0xF600, whose low ten bits
    // are 0x200, and 0xDC00 + 0x200 gives 0xDE00. The index is 2 because the first character took
    // two entries, accept and changed.
    EXPECT_EQ(observer.calls[2], "accept \xC3\xA9\xF0\x9F\x98\x80 " + std::to_string(0xDE00));
    observer.calls.clear();
    backspace();  // the whole pair goes
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"changed \xC3\xA9"}));
    input->deactivate();
}

TEST_F(TextInputTest, ActivatingASecondInputClearsAndRemovesTheFirst) {
    lang::Ptr<pf::TextInput> first(new pf::TextInput), second(new pf::TextInput);
    RecordingObserver other;
    first->activate("first", &observer);
    second->activate("second", &other);
    EXPECT_EQ(first->getString(), "");
    EXPECT_FALSE(first->getField().inView);
    EXPECT_TRUE(second->getField().inView);
    type("x");
    // The first input was emptied without a word to its observer.
    EXPECT_TRUE(observer.calls.empty());
    EXPECT_EQ(other.calls, (std::vector<std::string>{"accept secondx 120", "changed secondx"}));
    second->deactivate();
    EXPECT_EQ(pf::TextInput::getActive(), nullptr);
    EXPECT_EQ(second->getString(), "");
    type("y");  // nobody owns the keyboard
    EXPECT_EQ(other.calls.size(), 2u);
}

TEST_F(TextInputTest, AKeyboardThatCannotBeTakenIsReported) {
    keyboard->available = false;
    lang::Ptr<pf::TextInput> input(new pf::TextInput);
    EXPECT_FALSE(input->activate("", &observer));
}

// Nobody calls deactivate here: the input goes away with its block, and its end has to hide the
// keyboard and unhook the text handler.
TEST_F(TextInputTest, DestroyingTheActiveInputGivesTheKeyboardUp) {
    {
        lang::Ptr<pf::TextInput> input(new pf::TextInput);
        input->activate("", &observer);
    }
    EXPECT_EQ(pf::TextInput::getActive(), nullptr);
    EXPECT_EQ(keyboard->calls, (std::vector<std::string>{"show", "hide"}));
    type("z");  // the handler went with it
    EXPECT_TRUE(observer.calls.empty());
}

TEST_F(TextInputTest, EditsOfAnyRangeFollowTheObserversRules) {
    lang::Ptr<pf::TextInput> input(new pf::TextInput);
    input->activate("hello", &observer);
    pf::TextField& field = input->getField();
    EXPECT_TRUE(field.edit(1, 3, "ipp"));  // replace "ell"
    EXPECT_EQ(input->getString(), "hippo");
    EXPECT_TRUE(field.edit(100, 100, "!"));  // a range past the end lands at the end
    EXPECT_EQ(input->getString(), "hippo!");
    // The number is the last character of the inserted piece, not of the whole text: 112 is the
    // 'p' that ends "ipp", while "hippo" itself ends in 'o', 111.
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"accept hippo 112", "changed hippo", "accept hippo! 33",
                                                        "changed hippo!"}));
    input->deactivate();
}

}  // namespace
