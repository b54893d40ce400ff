// Playing controls: clocks, ends, the order of notifications, which state
// of a usage is applied, and the default apply handlers on real entities.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/game/Animation.h"
#include "engine/game/AnimationSystemComponent.h"
#include "engine/game/Entity.h"
#include "engine/game/Host.h"
#include "engine/game/tests/AnimationTestSupport.h"
#include "engine/game/tests/SceneTestSupport.h"

namespace game {
namespace {

using animation::Control;
using animation::EntityTarget;
using testing::ApplyRecorder;
using testing::clipOf;
using testing::floatLine;
using testing::intLine;
using testing::vectorLine;

// An animation component outside the world with one target, "hero".
class Playback : public testing::SceneTest {
protected:
    // The target takes the address of anim's default handler list, so anim has to exist before
    // target. Because the list is shared and not copied, a handler set later through record() is
    // found when the target looks up a usage.
    void SetUp() override {
        SceneTest::SetUp();
        hero = new Entity("hero");
        anim = new Animation();
        target = new EntityTarget(hero.get(), &anim->defaultHandlers);
        anim->player.addTarget(target.get());
    }
    // Records usages through the shared default list.
    void record(const std::string& usage, ApplyRecorder& r) { anim->setApplyHandler("default", usage, r.delegate()); }
    // The player keeps the control, and callers get a plain pointer that is good for as long as
    // the player holds it. Clips go in by list order, and that order matters: when two clips
    // animate the same usage, the later one is applied.
    Control* control(const std::string& name, std::vector<lang::Ptr<animation::Clip>> clips) {
        Control* c = anim->player.getOrCreateControl(name, nullptr);
        for (const auto& clip : clips) c->addClip(clip);
        return c;
    }
    // Asks about membership of activeControls, which is separate from the control's state. A
    // FINISHED control stays in the list until the next update, and restartAll() leaves STOPPED
    // controls in it.
    bool active(Control* c) const {
        for (const auto& a : anim->player.activeControls)
            if (a.get() == c) return true;
        return false;
    }

    // Members are destroyed in reverse order of declaration, so target goes before anim, whose
    // handler list it points to. Keep this order when adding members.
    lang::Ptr<Entity> hero;
    lang::Ptr<Animation> anim;
    lang::Ptr<EntityTarget> target;
};

// The end time comes from the longest clip, here 3.5 from b and not 2 from a. The second argument
// of start() picks the mode: 1 gives PLAYING_TO_END, while the tests that pass 0 let the clock run
// on past the last key.
TEST_F(Playback, PlaysToTheLongestClipAndEnds) {
    ApplyRecorder r;
    record("x", r);
    record("y", r);
    Control* c = control("walk", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {2, 2}})}),
                                  clipOf("b", "hero", {floatLine("y", {{0, 0}, {3.5f, 3.5f}})})});
    ASSERT_EQ(anim->player.start("walk", 1), c);
    EXPECT_EQ(c->endTime, 3.5f);
    EXPECT_EQ(c->state, Control::PLAYING_TO_END);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"ADDED x 0", "ADDED y 0"}));
    std::vector<float> times;
    // Three steps give 1, 2 and 3. The fourth would give 4 but is cut to the end time 3.5.
    for (int i = 0; i < 4; ++i) {
        anim->update(1.0f);
        times.push_back(c->time);
    }
    EXPECT_EQ(times, (std::vector<float>{1, 2, 3, 3.5f}));
    // The end frame applies every usage at the end time; no UPDATE after it.
    std::vector<std::string> lines = r.take();
    // The list also holds the UPDATE lines of the first three frames, so only its tail is
    // compared. x shows 2 at time 3.5 because a curve holds its last key's value beyond the last
    // key.
    const std::vector<std::string> last(lines.end() - 2, lines.end());
    EXPECT_EQ(last, (std::vector<std::string>{"REFRESH x 2", "REFRESH y 3.5"}));
    EXPECT_EQ(c->state, Control::FINISHED);
    EXPECT_TRUE(active(c));
    // Leaving the list takes one more frame than finishing. This update turns FINISHED into
    // STOPPED, puts the clock back to 0 and drops the states the control had on the target.
    anim->update(1.0f);
    EXPECT_FALSE(active(c));
    EXPECT_EQ(c->state, Control::STOPPED);
    EXPECT_EQ(c->time, 0.0f);
    EXPECT_EQ(c->findStates(target.get()), nullptr);
}

struct Repeat {
    // Setting the time from inside the end notification is what makes a control loop: it then
    // stays PLAYING_TO_END instead of becoming FINISHED. setTime() also sends a TIME_SET round at
    // once, which reaches the usages of other controls too.
    void onEnd(int32_t, Control* c) { c->setTime(0.0f); }
};

// In the second frame walk gets to its end at 1 before look has moved, so the REFRESH round still
// shows y at 0.5. The delegate then sets walk to 0, which sends TIME_SET with x 0 and y 0.5. Only
// after that does look advance to 1 and y get its UPDATE. x gets no UPDATE in that frame and
// carries on from 0 in the next one, reaching 0.25.
TEST_F(Playback, RepeatDelegateOrderIsRefreshThenTimeSetThenUpdate) {
    ApplyRecorder r;
    record("x", r);
    record("y", r);
    Repeat repeat;
    Control* walk = control("walk", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {1, 1}})})});
    // The delegate is bound to the address of the local repeat, which must therefore outlive every
    // update that can bring walk to its end.
    walk->endDelegate = Control::EndDelegate(&repeat, &Repeat::onEnd);
    control("look", {clipOf("b", "hero", {floatLine("y", {{0, 0}, {10, 10}})})});
    anim->player.start("walk", 1);
    anim->player.start("look", 0);
    // Throws away the ADDED lines from starting, so that the next take() shows only what the
    // frames send.
    r.take();
    anim->update(0.5f);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"UPDATE x 0.5", "UPDATE y 0.5"}));
    anim->update(0.5f);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"REFRESH x 1", "REFRESH y 0.5", "TIME_SET x 0", "TIME_SET y 0.5",
                                                  "UPDATE y 1"}));
    EXPECT_EQ(walk->state, Control::PLAYING_TO_END);
    anim->update(0.25f);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"UPDATE x 0.25", "UPDATE y 1.25"}));
}

// Both controls run their clocks although only b's value is applied: at 0.5 its curve gives 5.5.
// Stopping b hands the usage back to a right away with a TIME_SET, and the value is 0.5 because
// a's clock never paused.
TEST_F(Playback, TheControlStartedLastWinsAUsageUntilItStops) {
    ApplyRecorder r;
    record("x", r);
    control("a", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {1, 1}})})});
    Control* b = control("b", {clipOf("b", "hero", {floatLine("x", {{0, 5}, {1, 6}})})});
    anim->player.start("a", 0);
    anim->player.start("b", 0);
    r.take();
    anim->update(0.5f);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"UPDATE x 5.5"}));
    anim->player.stop(b);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"TIME_SET x 0.5"}));
    // A target has one callback per usage, and the controls that animate the usage add their
    // states to it. Stopping b takes out its state and leaves the callback with a's.
    ASSERT_EQ(target->getCallbacks().size(), 1u);
    EXPECT_EQ(target->getCallbacks()[0].states.size(), 1u);
}

// Both clips have a key for x at time 0, with values 0 and 7. A single ADDED is sent for the
// usage, carrying the 7 of the clip added last.
TEST_F(Playback, TheLaterClipOfOneControlWinsAUsage) {
    ApplyRecorder r;
    record("x", r);
    control("a", {clipOf("1", "hero", {floatLine("x", {{0, 0}, {1, 1}})}),
                  clipOf("2", "hero", {floatLine("x", {{0, 7}, {1, 8}})})});
    anim->player.start("a", 0);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"ADDED x 7"}));
}

// At 0.25 the key of n at time 0 is still in force, so only the curve x is sent. The next step
// lands on 2, and n goes from 1 straight to 3 without its 2 being applied. At time 3 n is quiet
// again, while x is sent once more although its value stays at 2. A REFRESH skips the check for a
// changed key and sends n as well.
TEST_F(Playback, OnUpdateDiscreteUsagesApplyOnlyWhenTheirKeyChanges) {
    ApplyRecorder r;
    record("x", r);
    record("n", r);
    control("a", {clipOf("c", "hero", {intLine("n", {{0, 1}, {1, 2}, {2, 3}}), floatLine("x", {{0, 0}, {2, 2}})})});
    anim->player.start("a", 0);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"ADDED n 1", "ADDED x 0"}));
    anim->update(0.25f);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"UPDATE x 0.25"}));
    // Keys stepped over in one frame: only the one in force after it.
    anim->update(1.75f);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"UPDATE n 3", "UPDATE x 2"}));
    anim->update(1.0f);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"UPDATE x 2"}));
    anim->player.notifyTargets(animation::REFRESH);
    EXPECT_EQ(r.take(), (std::vector<std::string>{"REFRESH n 3", "REFRESH x 2"}));
}

// The start order matters here, since a has to sit before b in activeControls. a finishes in the
// first frame and is removed in the second, and b's clock reads 1, 1 and 2 over the three frames.
TEST_F(Playback, TwoActiveControlsWhenTheFirstFinishes) {
    Control* a = control("a", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {1, 1}})})});
    Control* b = control("b", {clipOf("b", "hero", {floatLine("y", {{0, 0}, {9, 9}})})});
    anim->player.start("a", 1);
    anim->player.start("b", 0);
    anim->update(1.0f);
    EXPECT_EQ(a->state, Control::FINISHED);
    EXPECT_EQ(b->time, 1.0f);
    anim->update(1.0f);
    // b took a's slot and waited for the next frame.
    EXPECT_FALSE(active(a));
    EXPECT_EQ(b->time, 1.0f);
    anim->update(1.0f);
    EXPECT_EQ(b->time, 2.0f);
}

// With speed 2 a frame of 0.5 moves the clock by 1. At speed 0 the control cannot get to its end
// either, but this counts as a pause: it stays active and nothing is logged, unlike the stopped
// rows of ControlEnds.
TEST_F(Playback, SpeedScalesTheStepAndZeroFreezes) {
    ApplyRecorder r;
    record("x", r);
    testing::LogCapture log;
    Control* c = control("a", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {4, 4}})})});
    c->speed = 2.0f;
    anim->player.start("a", 1);
    anim->update(0.5f);
    EXPECT_EQ(c->time, 1.0f);
    c->speed = 0.0f;
    for (int i = 0; i < 3; ++i) anim->update(0.5f);
    EXPECT_EQ(c->time, 1.0f);
    EXPECT_TRUE(active(c));
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

// restartAll() resets clocks and states but does not empty activeControls. Updates pass over the
// STOPPED controls, so b stays at 0 until someone starts it, while a moves again after its own
// start().
TEST_F(Playback, RestartAllKeepsControlsActiveAndStoppedAtZero) {
    Control* a = control("a", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {4, 4}})})});
    Control* b = control("b", {clipOf("b", "hero", {floatLine("y", {{0, 0}, {4, 4}})})});
    anim->player.start("a", 0);
    anim->player.start("b", 1);
    anim->update(1.0f);
    anim->player.restartAll();
    EXPECT_EQ(a->state, Control::STOPPED);
    EXPECT_EQ(b->state, Control::STOPPED);
    EXPECT_EQ(a->time, 0.0f);
    anim->update(1.0f);
    EXPECT_EQ(b->time, 0.0f);
    EXPECT_TRUE(active(a) && active(b));
    anim->player.start("a", 0);
    anim->update(1.0f);
    EXPECT_EQ(a->time, 1.0f);
}

TEST_F(Playback, AControlHeldBeyondItsPlayerTellsNobody) {
    // This extra reference keeps the control alive after the player that created it is gone.
    lang::Ptr<Control> kept(control("a", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {1, 1}})})}));
    anim->player.start("a", 1);
    // The target is released first because it points into anim's handler list. When the player
    // goes, it clears the control's owner, and setTime() then changes the clock without notifying.
    target = nullptr;
    anim = nullptr;
    EXPECT_EQ(kept->owner, nullptr);
    kept->setTime(0.5f);
    EXPECT_EQ(kept->time, 0.5f);
}

// start() looks a name up without creating it, in contrast to getOrCreateControl().
TEST_F(Playback, StartOfAnUnknownNameChangesNothing) {
    EXPECT_EQ(anim->player.start("nothing", 1), nullptr);
    EXPECT_TRUE(anim->player.activeControls.empty());
}

// The control has no clips and was never started; it is pushed into the list by hand to get into
// this condition. Three updates log one message, and the control neither moves nor leaves the
// list.
TEST_F(Playback, AnUninitialisedActiveControlIsReportedOnceAndStays) {
    testing::LogCapture log;
    lang::Ptr<Control> c(anim->player.getOrCreateControl("raw", nullptr));
    anim->player.activeControls.push_back(c);
    for (int i = 0; i < 3; ++i) anim->update(1.0f);
    EXPECT_EQ(log.count("Animation::Update() - Uninitialized control found active."), 1);
    EXPECT_TRUE(active(c.get()));
    EXPECT_EQ(c->time, 0.0f);
}

// Controls that can never get to their end time are reported once and
// stopped; the others reach it.
struct EndCase {
    const char* what;
    bool clips;          // a clip with timeline x from `from` to `to`
    bool emptyClip;      // a clip without timelines
    // Times of the two keys, not their values, which are fixed at 0 and 1. They decide the end
    // time through the clip's duration.
    float from, to;
    float speed;
    float startTime;     // set after starting
    float endTime;       // set after starting, unless NaN
    int frames;
    bool stopped;        // reported and stopped
};

class ControlEnds : public Playback, public ::testing::WithParamInterface<EndCase> {};

// The overrides come after start() so that they replace what starting has set up. The clock is
// written directly and not through setTime(), so no TIME_SET goes out. A reported control must
// never pass through FINISHED, and one that finishes must not be reported.
TEST_P(ControlEnds, ReportedAndStoppedOrReached) {
    const EndCase& e = GetParam();
    testing::LogCapture log;
    std::vector<lang::Ptr<animation::Clip>> clips;
    if (e.clips) clips.push_back(clipOf("a", "hero", {floatLine("x", {{e.from, 0}, {e.to, 1}})}));
    if (e.emptyClip) clips.push_back(lang::Ptr<animation::Clip>(new animation::Clip("empty")));
    Control* c = control("a", clips);
    anim->player.start("a", 1);
    c->speed = e.speed;
    if (!std::isnan(e.endTime)) c->endTime = e.endTime;
    c->time = e.startTime;
    bool finished = false;
    for (int i = 0; i < e.frames; ++i) {
        anim->update(0.5f);
        // Remembered across frames because FINISHED lasts for one frame only. In the row "forward
        // to the end" the clock gets to 1 in the second update, and the third already makes the
        // control STOPPED.
        finished = finished || c->state == Control::FINISHED;
    }
    const int reports = log.count("cannot reach its end time");
    if (e.stopped) {
        EXPECT_EQ(reports, 1) << e.what;
        EXPECT_FALSE(active(c)) << e.what;
        EXPECT_FALSE(finished) << e.what;
    } else {
        EXPECT_EQ(reports, 0) << e.what;
        EXPECT_TRUE(finished) << e.what;
    }
}

// Marks a row that keeps the end time taken from its clips. It has to be tested with std::isnan,
// since NaN compares unequal even to itself. INFINITY is not NaN, so a row using it does override
// the end time.
const float unset = NAN;

// In the row with the large clock, floats near 1e8 are 8 apart, so adding 0.5 gives back the same
// number. A clock that begins at its end, as with a single key at 0, counts as unable to reach it.
// In the last row the clock goes from 0 to -0.5 and then to -1, where it finishes. Tests are named
// by index because the descriptions contain spaces, which gtest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlEnds,
    ::testing::Values(EndCase{"no clips: end 0 at time 0", false, false, 0, 0, 1, 0, unset, 3, true},
                      EndCase{"a clip without timelines: end -99999", false, true, 0, 0, 1, 0, unset, 3, true},
                      EndCase{"negative speed away from the end", true, false, 0, 2, -1, 0, unset, 3, true},
                      EndCase{"end behind, negative speed", true, false, -2, -1, -1, 0, unset, 3, true},
                      EndCase{"a clock too large to move", true, false, 0, 2, 1, 1e8f, 1e9f, 3, true},
                      EndCase{"end not a number", true, false, 0, 2, 1, 0, INFINITY, 3, true},
                      EndCase{"a single key at 0", true, false, 0, 0, 1, 0, unset, 3, true},
                      EndCase{"forward to the end", true, false, 0, 1, 1, 0, unset, 3, false},
                      EndCase{"end behind, the clock runs down to it", true, false, -2, -1, 1, 0, unset, 3, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Usages are applied in the order of the clip's timelines. The angle is a quarter turn, so cosine
// is 0 and sine is 1, and the rotation writes these into the 2x2 part without regard to the 2 and
// 3 already there.
TEST_F(Playback, RotationAfterScaleDiscardsTheScale) {
    control("a", {clipOf("a", "hero",
                         {vectorLine("scale", {{0, {2, 3}}}), floatLine("rotation", {{0, 1.5707963f}})})});
    anim->player.start("a", 0);
    const Transform& t = hero->getTransform();
    EXPECT_NEAR(t(0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(t(0, 1), -1.0f, 1e-6f);
    EXPECT_NEAR(t(1, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(t(1, 1), 0.0f, 1e-6f);
}

// Scaling works on the axes already in the matrix. The quarter turn leaves the columns (0, 1) and
// (-1, 0); scaled by 2 and 3 they become (0, 2) and (-3, 0). Translation goes to column 3 and
// disturbs neither.
TEST_F(Playback, ScaleAfterRotationKeepsTheRotation) {
    control("a", {clipOf("a", "hero",
                         {floatLine("rotation", {{0, 1.5707963f}}), vectorLine("scale", {{0, {2, 3}}}),
                          vectorLine("translation", {{0, {7, 8}}})})});
    anim->player.start("a", 0);
    const Transform& t = hero->getTransform();
    EXPECT_NEAR(t(0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(t(1, 0), 2.0f, 1e-6f);
    EXPECT_NEAR(t(0, 1), -3.0f, 1e-6f);
    EXPECT_NEAR(t(1, 1), 0.0f, 1e-6f);
    EXPECT_EQ(t(0, 3), 7.0f);
    EXPECT_EQ(t(1, 3), 8.0f);
}

// The first key shrinks both axes to zero length, which leaves no direction to scale later. At
// time 1 the curve gives (2, 2), yet the diagonal remains 0.
TEST_F(Playback, AZeroScaleCannotBeUndone) {
    control("a", {clipOf("a", "hero", {vectorLine("scale", {{0, {0, 0}}, {1, {2, 2}}})})});
    anim->player.start("a", 0);
    anim->update(1.0f);
    const Transform& t = hero->getTransform();
    EXPECT_EQ(t(0, 0), 0.0f);
    EXPECT_EQ(t(1, 1), 0.0f);
}

// Setting a handler on the target sends a REFRESH through the delegate still in use. The new one
// is picked up only when the control starts again and its usages are bound anew.
TEST_F(Playback, ATargetsOwnHandlerWaitsForARestartButRefreshesAtOnce) {
    ApplyRecorder before, after;
    record("x", before);
    control("a", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {1, 1}})})});
    anim->player.start("a", 0);
    before.take();
    target->setApplyHandler("x", after.delegate());
    EXPECT_EQ(before.take(), (std::vector<std::string>{"REFRESH x 0"}));
    EXPECT_TRUE(after.take().empty());
    // Restarting tells the old delegate of the time, then the new one takes
    // over.
    anim->player.start("a", 0);
    EXPECT_EQ(before.take(), (std::vector<std::string>{"TIME_SET x 0"}));
    EXPECT_EQ(after.take(), (std::vector<std::string>{"ADDED x 0"}));
}

// Unlike a handler set on one target, a change in the shared list takes effect without another
// start(). The new delegate gets no ADDED; the first thing it hears is the UPDATE of the next
// frame.
TEST_F(Playback, ADefaultHandlerChangeRestartsEveryTarget) {
    ApplyRecorder before, after;
    record("x", before);
    control("a", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {1, 1}})})});
    anim->player.start("a", 0);
    record("x", after);  // restarts the targets, without notifying
    EXPECT_TRUE(after.take().empty());
    anim->update(0.5f);
    EXPECT_EQ(after.take(), (std::vector<std::string>{"UPDATE x 0.5"}));
    before.take();
    EXPECT_TRUE(before.take().empty());
}

// The missing handler is logged twice, once by the lookup and once by the start that needed it. As
// no usage could be bound, the target gets no callback and the control no states there.
TEST_F(Playback, AUsageWithoutHandlerIsReportedAndDropped) {
    testing::LogCapture log;
    Control* c = control("a", {clipOf("a", "hero", {floatLine("unknown", {{0, 0}, {1, 1}})})});
    anim->player.start("a", 0);
    EXPECT_EQ(log.count("EntityTarget::findApplyHandler( 'unknown' ) - No apply handler found for usage 'unknown'."), 1);
    EXPECT_EQ(log.count("EntityTarget::startControl( 'a' ) - No ApplyDelegate found for usage 'unknown'."), 1);
    EXPECT_TRUE(target->getCallbacks().empty());
    EXPECT_EQ(c->findStates(target.get()), nullptr);
}

// Default handlers given states of another timeline type report it once
// per state and leave the entity alone.
struct Refusal {
    const char* usage;
    const char* type;
    const char* line;
};

class DefaultHandlerRefusals : public Playback, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DefaultHandlerRefusals, ReportedOnceAndNotApplied) {
    const Refusal& r = GetParam();
    testing::LogCapture log;
    lang::Ptr<animation::TimelineBase> t(animation::TimelineBase::create(r.type));
    t->usage = r.usage;
    // Two keys with different values, at 0 and 1, give the handler something to apply and a change
    // to react to. A type that none of the casts matches goes in without keys.
    if (auto* s = dynamic_cast<animation::DiscreteString*>(t.get())) {
        // Bytes that would make a call target if taken for a bound member.
        s->addKeyframe({0, std::string(64, '\x41')});
        s->addKeyframe({1, std::string(64, '\x42')});
    } else if (auto* i = dynamic_cast<animation::DiscreteInt*>(t.get())) {
        i->addKeyframe({0, 0x41414141});
        i->addKeyframe({1, 0x42424242});
    } else if (auto* f = dynamic_cast<animation::CurveFloat*>(t.get())) {
        f->addKeyframe({0, 3, 0});
        f->addKeyframe({1, 4, 0});
    } else if (auto* v = dynamic_cast<animation::CurveFloat2*>(t.get())) {
        v->addKeyframe({0, {3, 3}, {0, 0}});
        v->addKeyframe({1, {4, 4}, {0, 0}});
    }
    control("a", {clipOf("a", "hero", {t})});
    anim->player.start("a", 0);
    anim->update(0.5f);
    // The clock is now at 1.25, past the second key, so discrete timelines have a changed key to
    // send too. Together with the start and the REFRESH below, the handler is called several
    // times, which is what the count of one is about.
    anim->update(0.75f);
    anim->player.notifyTargets(animation::REFRESH);
    EXPECT_EQ(log.count(r.line), 1) << r.usage << " " << r.type;
    EXPECT_EQ(hero->getTransform(), Transform());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultHandlerRefusals,
    ::testing::Values(
        Refusal{"translation", "DiscreteInt", "Usage 'translation' of timeline type 'DiscreteInt' is not supported\n"},
        Refusal{"translation", "CurveFloat", "Usage 'translation' of timeline type 'CurveFloat' is not supported\n"},
        Refusal{"rotation", "CurveFloat2", "Usage 'rotation' of timeline type 'CurveFloat2' is not supported\n"},
        Refusal{"rotation", "DiscreteString", "Usage 'rotation' of timeline type 'DiscreteString' is not supported\n"},
        Refusal{"scale", "CurveFloat", "Usage 'scale' of timeline type 'CurveFloat' is not supported\n"},
        Refusal{"sprite", "DiscreteInt", "Usage 'sprite' of timeline type 'DiscreteInt' is no longer supported\n"},
        Refusal{"sprite", "CurveFloat2", "Usage 'sprite' of timeline type 'DiscreteInt' is no longer supported\n"},
        Refusal{"event", "DiscreteString", "Usage 'event' of timeline type 'DiscreteString' is not supported\n"},
        Refusal{"event", "DiscreteInt", "Usage 'event' of timeline type 'DiscreteInt' is not supported\n"},
        Refusal{"event", "CurveFloat2", "Usage 'event' of timeline type 'CurveFloat2' is not supported\n"},
        Refusal{"event", "DiscreteSprite", "Usage 'event' of timeline type 'DiscreteSprite' is not supported\n"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A clip without timelines has the duration -99999. The second x for hero is refused, so its key
// at 5 does not count and the duration stays 2. The same usage on another target is accepted, and
// having no keys it leaves the duration alone.
TEST_F(Playback, ClipDurationsAndDuplicateUsages) {
    testing::LogCapture log;
    lang::Ptr<animation::Clip> clip(new animation::Clip("c"));
    EXPECT_EQ(clip->getDuration(), -99999.0f);
    clip->addTimeline("hero", floatLine("x", {{0, 0}, {2, 1}}));
    clip->addTimeline("hero", floatLine("x", {{0, 0}, {5, 1}}));
    clip->addTimeline("other", floatLine("x", {}));
    EXPECT_EQ(log.count("Clip::add() - Error: Only one instance of usage allowed for each target."), 1);
    EXPECT_EQ(clip->getDuration(), 2.0f);
    ASSERT_NE(clip->findTimelines("hero"), nullptr);
    EXPECT_EQ(clip->findTimelines("hero")->size(), 1u);
    EXPECT_EQ(clip->findTimelines("nobody"), nullptr);
}

// The end time follows the clips only while it equals their end. It goes from 1 to 3 with the
// second clip; once set to 2 it no longer matches, and a clip of length 6 leaves it there.
TEST_F(Playback, AddingAClipExtendsAnEndTimeThatWasTheClipsEnd) {
    Control* c = control("a", {clipOf("a", "hero", {floatLine("x", {{0, 0}, {1, 1}})})});
    anim->player.start("a", 1);
    c->addClip(clipOf("b", "hero", {floatLine("y", {{0, 0}, {3, 1}})}));
    EXPECT_EQ(c->endTime, 3.0f);
    c->endTime = 2.0f;  // set by someone else
    c->addClip(clipOf("c", "hero", {floatLine("z", {{0, 0}, {6, 1}})}));
    EXPECT_EQ(c->endTime, 2.0f);
}

// A component attached to the animation system that has no animation
// update handler.
class Bystander : public Component {
public:
    static const char* TYPE_NAME;
    // Requiring the system attaches this component to it, so the frame message sent later in the
    // test has to cope with a receiver that does not handle it.
    Bystander() { requireSystem("game::AnimationSystemComponent"); }
    const char* getTypeName() const override { return TYPE_NAME; }
};
const char* Bystander::TYPE_NAME = "test::Bystander";

using AnimationInWorld = testing::SceneTest;

// Tree changes show up in the targets after lang::event::process(), so each change is followed by
// a call to it before anything is checked. The entity holding the animation gets a target as well,
// while the one with an empty name gets none, which makes two: root and hero.
TEST_F(AnimationInWorld, TargetsFollowTheEntitiesOfTheSubtreeByName) {
    Host::addSystem("game::AnimationSystemComponent", new AnimationSystemComponent());
    lang::Ptr<Entity> root(new Entity("root"));
    auto* anim = new Animation();
    root->addComponent(anim);
    root->addComponent(new Bystander());
    lang::Ptr<Entity> hero(new Entity("hero"));
    hero->setParent(root.get());
    lang::Ptr<Entity> unnamed(new Entity(""));
    unnamed->setParent(root.get());
    Host::setRoot(root.get());
    lang::event::process(0);
    ASSERT_EQ(anim->player.targets.size(), 2u);
    auto* heroTarget = dynamic_cast<EntityTarget*>(anim->player.findTarget("hero"));
    ASSERT_NE(heroTarget, nullptr);
    EXPECT_EQ(heroTarget->getEntity(), hero.get());
    ASSERT_NE(anim->player.findTarget("root"), nullptr);

    // A second entity of that name takes the target over.
    lang::Ptr<Entity> twin(new Entity("hero"));
    twin->setParent(root.get());
    lang::event::process(0);
    EXPECT_EQ(anim->player.targets.size(), 2u);
    EXPECT_EQ(anim->player.findTarget("hero"), heroTarget);
    EXPECT_EQ(heroTarget->getEntity(), twin.get());

    // The frame message reaches the animation through its system.
    Control* walk = anim->player.getOrCreateControl(
        "walk", clipOf("c", "hero", {vectorLine("translation", {{0, {0, 0}}, {2, {4, 0}}})}).get());
    anim->player.start("walk", 1);
    Host::getSystem("game::AnimationSystemComponent")->sendMessage<float>(SystemComponent::UPDATE_MESSAGE, 1.0f);
    // The curve runs from 0 to 4 in two seconds, so one second gives 2. It moves twin because the
    // target was handed over to it.
    EXPECT_FLOAT_EQ(twin->getTransform()(0, 3), 2.0f);

    // Removing either entity of that name removes the target.
    ASSERT_EQ(walk->targetStates.size(), 1u);
    // The target points to twin by now, but removal goes by name: taking out hero drops the target
    // although twin is still in the tree. Only root's target is left.
    hero->removeFromParent();
    lang::event::process(0);
    EXPECT_EQ(anim->player.findTarget("hero"), nullptr);
    EXPECT_EQ(anim->player.targets.size(), 1u);
    // The control keeps no states for a target that is gone.
    EXPECT_TRUE(walk->targetStates.empty());

    // The local root pointer keeps the entity and its animation component alive after the host
    // lets go, so anim can still be read below.
    Host::setRoot(nullptr);
    lang::event::process(0);
    EXPECT_TRUE(anim->player.targets.empty());
}

}  // namespace
}  // namespace game
