// The state machine and the state component: transition order, what the
// entity's components hear, and values passed down the subtree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/game/Entity.h"
#include "engine/game/ExclusiveStateMachine.h"
#include "engine/game/StateComponent.h"
#include "engine/game/tests/SceneTestSupport.h"

namespace game {
namespace {

using Machine = StateComponent::Machine;
using testing::journal;

// A machine of states A, B (and C) whose callbacks write the journal.
Machine* journalMachine(const std::vector<std::string>& names) {
    // The caller owns the machine: tests put it in a unique_ptr or give it to a component through
    // setMachine.
    auto* m = new Machine();
    for (const std::string& n : names) {
        // Each callback copies its name, because it runs long after the loop variable and the list
        // are gone.
        m->addState(lang::Identifier(n), [n] { journal().push_back("enter " + n); },
                    [n] { journal().push_back("exit " + n); });
    }
    // A machine has a single event function. A state component puts its own here, so the "event"
    // lines appear only for machines used on their own.
    m->event = [](const lang::Identifier& s, Machine::Event e) {
        journal().push_back("event " + s.getName() + " " + Machine::getEventName(e));
    };
    return m;
}

// Hears the transitions of a state component and propagated values.
class Listener : public Component {
public:
    static const char* TYPE_NAME;
    explicit Listener(std::string label) : m_label(std::move(label)) {
        // The message for propagated values is the same for all state components, so it can be
        // registered at once. Transitions need the id of a particular component, hence listenTo.
        registerHandler<float>(StateComponent::PROPAGATED_MESSAGE, this, &Listener::onValue);
    }
    const char* getTypeName() const override { return TYPE_NAME; }
    void listenTo(StateComponent* s) {
        registerHandler<const StateComponent::Transition&>(s->getStateMessageId(), this, &Listener::onTransition);
    }
    void onTransition(const StateComponent::Transition& t) {
        journal().push_back(m_label + " " + t.state + " " + t.event);
    }
    // The cast keeps the journal short: 5.0 is written as "got 5", where to_string of the float
    // would give "5.000000".
    void onValue(float v) { journal().push_back(m_label + " got " + std::to_string(static_cast<int>(v))); }

private:
    std::string m_label;
};
const char* Listener::TYPE_NAME = "test::Listener";

using StateMachine = testing::SceneTest;

TEST_F(StateMachine, ATransitionRunsExitThenEventsThenEnter) {
    std::unique_ptr<Machine> m(journalMachine({"A", "B"}));
    EXPECT_TRUE(m->setState(lang::Identifier("A")));
    // Entering A wrote lines of its own; clearing them leaves the move from A to B alone in the
    // journal.
    journal().clear();
    EXPECT_TRUE(m->setState(lang::Identifier("B")));
    EXPECT_EQ(journal(), (std::vector<std::string>{"exit A", "event A EXIT", "event B ENTER", "enter B"}));
    journal().clear();
    // Asking for the current state or for one that was never added answers false and runs no
    // callback, so the journal stays empty.
    EXPECT_FALSE(m->setState(lang::Identifier("B")));
    EXPECT_FALSE(m->setState(lang::Identifier("nowhere")));
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(m->getState(), lang::Identifier("B"));
    // Destroying the machine leaves its current state, exit callback first and event second, with
    // no state entered after it.
    m.reset();
    EXPECT_EQ(journal(), (std::vector<std::string>{"exit B", "event B EXIT"}));
}

// A state asked for from inside a transition is entered after it: every
// state entered is left once, in order, wherever in the transition the
// request comes from.
TEST_F(StateMachine, AStateAskedForDuringATransitionFollowsIt) {
    // The four points of the move from A to B at which a callback can ask for another state, in
    // the order they are reached.
    enum Where { EXIT_A, EVENT_EXIT_A, EVENT_ENTER_B, ENTER_B };
    struct Case {
        const char* what;
        Where where;
        const char* asked;
        bool taken;  // what the request answers
        std::vector<std::string> expected;
    };
    // One list serves four cases, since the point of asking must not matter. Were the request
    // carried out at once from A's exit, C would be entered before B and B's exit would not follow
    // its enter.
    const std::vector<std::string> thenC = {"exit A",       "event A EXIT", "event B ENTER", "enter B",
                                            "exit B",       "event B EXIT", "event C ENTER", "enter C"};
    const Case cases[] = {
        {"A's exit asks for C", EXIT_A, "C", true, thenC},
        {"the exit event asks for C", EVENT_EXIT_A, "C", true, thenC},
        {"the enter event asks for C", EVENT_ENTER_B, "C", true, thenC},
        {"B's enter asks for C", ENTER_B, "C", true, thenC},
        {"A's exit asks for B, where it goes anyway", EXIT_A, "B", false,
         {"exit A", "event A EXIT", "event B ENTER", "enter B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal().clear();
        auto m = std::make_unique<Machine>();
        bool asked = false;
        const lang::Identifier target(c.asked);
        auto ask = [&](Where here) {
            // One request per case is enough and more would disturb it: in the case of the exit
            // event, leaving B for C fires an EXIT event again and would ask a second time.
            if (here != c.where || asked) return;
            asked = true;
            // The answer comes back at once, while the state asked for is entered later. B,
            // already the target of the running transition, answers false.
            EXPECT_EQ(m->setState(target), c.taken);
        };
        m->addState(lang::Identifier("A"), [] { journal().push_back("enter A"); }, [&] {
            journal().push_back("exit A");
            ask(EXIT_A);
        });
        m->addState(lang::Identifier("B"), [&] {
            journal().push_back("enter B");
            ask(ENTER_B);
        }, [] { journal().push_back("exit B"); });
        m->addState(lang::Identifier("C"), [] { journal().push_back("enter C"); },
                    [] { journal().push_back("exit C"); });
        // A is entered before the event function is set. Otherwise A's own ENTER event would use
        // up the request meant for B's and start the move to C too early.
        m->setState(lang::Identifier("A"));
        m->event = [&](const lang::Identifier& state, Machine::Event e) {
            journal().push_back("event " + state.getName() + " " + Machine::getEventName(e));
            if (e == Machine::EXIT) ask(EVENT_EXIT_A);
            if (e == Machine::ENTER) ask(EVENT_ENTER_B);
        };
        journal().clear();
        // The outer call answers for its own request, so it is true even when the machine ends up
        // in C.
        EXPECT_TRUE(m->setState(lang::Identifier("B")));
        EXPECT_EQ(journal(), c.expected);
        // The follow-up transition is finished by the time the outer setState returns.
        EXPECT_EQ(m->getState(), target);
        // The machine goes on as usual afterwards.
        journal().clear();
        EXPECT_TRUE(m->setState(lang::Identifier("A")));
        // The state left here is the one the request led to: "exit C" in the first four cases,
        // "exit B" in the last.
        EXPECT_EQ(journal().front(), "exit " + std::string(c.asked));
        m->event = nullptr;
    }
}

TEST_F(StateMachine, LeavingAStateThatWasNeverRegisteredCallsNothing) {
    // The initial state is not registered: the first transition only enters.
    std::unique_ptr<Machine> m(journalMachine({"A"}));
    m->setState(lang::Identifier("A"));
    EXPECT_EQ(journal(), (std::vector<std::string>{"event A ENTER", "enter A"}));
    journal().clear();
    // A machine that never entered a state has nothing to leave, so its destruction is silent.
    std::unique_ptr<Machine> idle(journalMachine({"A"}));
    idle.reset();
    EXPECT_TRUE(journal().empty());
}

TEST_F(StateMachine, EventNames) {
    testing::LogCapture log;
    EXPECT_STREQ(Machine::getEventName(0), "ENTER");
    EXPECT_STREQ(Machine::getEventName(1), "EXIT");
    // A value outside the two events gives a placeholder and one log message; the single entry
    // below also shows that the valid values log nothing.
    EXPECT_STREQ(Machine::getEventName(2), "<fail>");
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"ExclusiveStateMachine::getEventName( 2 ) - Given value is not enumerated. (Or "
                                       "this function is not up to date)"});
}

TEST_F(StateMachine, TheComponentDeliversTransitionsToEveryComponentOfItsEntity) {
    testing::LogCapture log;
    lang::Ptr<Entity> e(new Entity("door"));
    auto* state = e->getOrCreateComponent<StateComponent>();
    auto* first = new Listener("first");
    auto* second = new Listener("second");
    e->addComponent(first);
    e->addComponent(second);
    lang::event::process(0);
    // The message id belongs to this one state component, so it must exist before a listener can
    // register.
    first->listenTo(state);
    second->listenTo(state);
    // No machine: asked states are ignored.
    state->sendMessage<std::string>(StateComponent::SET_STATE_MESSAGE, "A");
    EXPECT_TRUE(journal().empty());

    // The component owns the machine from here on, which is why nothing in the test deletes it.
    state->setMachine(journalMachine({"A", "B"}));
    state->sendMessage<std::string>(StateComponent::SET_STATE_MESSAGE, "A");
    journal().clear();
    // An event reaches both listeners, in the order they were added, before the next step of the
    // transition. B's enter callback runs last, after they have heard of it.
    state->sendMessage<std::string>(StateComponent::SET_STATE_MESSAGE, "B");
    // The component takes the machine's event function over.
    EXPECT_EQ(journal(), (std::vector<std::string>{"exit A", "first A EXIT", "second A EXIT", "first B ENTER",
                                                   "second B ENTER", "enter B"}));
    journal().clear();
    state->sendMessage<std::string>(StateComponent::SET_STATE_MESSAGE, "B");
    EXPECT_TRUE(journal().empty());
    // Neither the request without a machine nor the one for the current state is worth a log
    // message.
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
    // A state the machine lacks is logged under the entity's name and does not throw; the machine
    // stays in B, as the end of the test shows.
    state->sendMessage<std::string>(StateComponent::SET_STATE_MESSAGE, "C");
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"Entity[door].StateComponent::setState( C ) - Target state does not exist."});
    EXPECT_TRUE(journal().empty());
    // Going with the component, the machine leaves its state unheard.
    journal().clear();
    // This is the last reference to the entity, so the component and its machine go too. The exit
    // callback still runs, but the listeners hear no event.
    e = nullptr;
    EXPECT_EQ(journal(), (std::vector<std::string>{"exit B"}));
}

TEST_F(StateMachine, UnknownStateNamesAreNotInterned) {
    lang::Ptr<Entity> e(new Entity("door"));
    auto* state = e->getOrCreateComponent<StateComponent>();
    state->setMachine(journalMachine({"A"}));
    // Counted after the machine is in place, so that "A" is already in the table.
    const uint32_t before = lang::Identifier::count();
    testing::LogCapture log;
    for (int i = 0; i < 100; ++i)
        state->sendMessage<std::string>(StateComponent::SET_STATE_MESSAGE, "never-" + std::to_string(i));
    // The component must look a name up without making an Identifier of it; otherwise each of the
    // 100 different names would stay behind as a new entry.
    EXPECT_EQ(lang::Identifier::count(), before);
}

// root (state) -> a -> a1 (state) -> a1x
//              |     -> a2
//              -> b
TEST_F(StateMachine, APropagatedValueWalksTheSubtree) {
    lang::Ptr<Entity> root(new Entity("root"));
    auto* sender = root->getOrCreateComponent<StateComponent>();
    // Each entity carries a listener labelled with its own name, so a journal line tells who heard
    // the value.
    auto add = [](Entity* parent, const std::string& name) {
        auto* e = new Entity(name);
        e->addComponent(new Listener(name));
        e->setParent(parent);
        return e;
    };
    Entity* a = add(root.get(), "a");
    Entity* a1 = add(a, "a1");
    add(a1, "a1x");
    add(a, "a2");
    add(root.get(), "b");
    lang::event::process(0);
    a1->getOrCreateComponent<StateComponent>();
    // The root has a sender but no listener, so the journal holds descendants only.
    sender->sendMessage<float>(StateComponent::PROPAGATE_MESSAGE, 5.0f);
    // Below each child first, then the child; a1's own state component takes
    // over below a1 (a1 itself hears nothing of this walk).
    EXPECT_EQ(journal(), (std::vector<std::string>{"a1x got 5", "a2 got 5", "a got 5", "b got 5"}));
}

TEST_F(StateMachine, APropagatedValueWalksADeepTreeOnASmallStack) {
    lang::Ptr<Entity> root(new Entity("root"));
    auto* sender = root->getOrCreateComponent<StateComponent>();
    Entity* parent = root.get();
    const int depth = 5000;
    for (int i = 0; i < depth; ++i) {
        auto* e = new Entity("e");
        // Every other entity has a state component, so the value is both walked down a level and
        // handed from one component to the next 2500 times.
        if (i % 2 == 0) e->getOrCreateComponent<StateComponent>();
        e->setParent(parent);
        parent = e;
    }
    // The last entity has i = 4999, an odd number, and so no state component; with one it would
    // not hear the value, like a1 in the test above.
    parent->addComponent(new Listener("deepest"));
    lang::event::process(0);
    // A walk that called itself for each level would need stack for 5000 of them; the small stack
    // makes such a change fail here.
    testing::runOnSmallStack([&] { sender->sendMessage<float>(StateComponent::PROPAGATE_MESSAGE, 3.0f); });
    EXPECT_EQ(journal(), (std::vector<std::string>{"deepest got 3"}));
}

}  // namespace
}  // namespace game
