/*
 * Checks who hears about entities and components entering or leaving the world, in what order, and
 * what a listener may do from inside such a call. Tests build small trees, register listeners on
 * an entity's EntityEventComponent and compare the calls they get. A registration covers its
 * entity and the subtree below, optionally narrowed by tag or component type. Structural edits
 * wait for lang::event::process, so a test runs the queue before it looks. Listening inside the
 * world replays what is already there, so the journal is cleared where only later calls matter.
 * The same tags also feed a system that files entities by tag.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/game/EntityEventComponent.h"
#include "engine/game/EntityHierarchy.h"
#include "engine/game/EntityHierarchyListener.h"
#include "engine/game/TagComponent.h"
#include "engine/game/TagSystemComponent.h"
#include "engine/game/tests/SceneTestSupport.h"
#include "engine/lang/WeakPtr.h"

namespace game {
namespace {

using testing::journal;
using EntityEvents = testing::SceneTest;

// Writes every notification it gets into the journal.
class Recorder : public Component {
public:
    static const char* TYPE_NAME;
    explicit Recorder(const std::string& label = "rec") : m_label(label) {}
    const char* getTypeName() const override { return TYPE_NAME; }
    // These four are plain member functions, not overrides; they are called through the member
    // pointer a test registers with a listen call.
    void entityAdded(Entity* e) { journal().push_back(m_label + " +" + e->getName()); }
    void entityRemoved(Entity* e) { journal().push_back(m_label + " -" + e->getName()); }
    void componentAdded(Component* c) { journal().push_back(m_label + " +" + describe(c)); }
    void componentRemoved(Component* c) { journal().push_back(m_label + " -" + describe(c)); }
    // A component that is off its entity gives a line ending in a bare "@", so a test that may
    // hear about one can compare only the start of the line.
    static std::string describe(Component* c) {
        return std::string(c->getTypeName()) + "@" + (c->getEntity() ? c->getEntity()->getName() : "");
    }

private:
    std::string m_label;
};
const char* Recorder::TYPE_NAME = "test::Recorder";

// The component is queued, not inserted at once, so the tag counts from the next
// lang::event::process on.
TagComponent* tagOn(Entity* e, const std::string& tag) {
    auto* t = new TagComponent();
    t->setTag(tag);
    e->addComponent(t);
    return t;
}

TEST_F(EntityEvents, AListenerOnTheRootHearsEveryEntityIncludingTheRoot) {
    lang::Ptr<Entity> root = testing::load(R"({"name":"R","children":[{"name":"A","children":[{"name":"A1"}]},{"name":"B"}]})");
    lang::Ptr<Recorder> rec(new Recorder());
    // Registering puts an EntityEventComponent on the root if it has none. It is in place before
    // setRoot, which then reports the tree parent first: R, A, A1, B.
    EntityEventComponent::listenEntity(root.get(), "", rec.get(), &Recorder::entityAdded);
    EXPECT_TRUE(journal().empty());  // out of the world: no replay
    Host::setRoot(root.get());
    EXPECT_EQ(journal(), (std::vector<std::string>{"rec +R", "rec +A", "rec +A1", "rec +B"}));
}

TEST_F(EntityEvents, ListeningInTheWorldReplaysWhatIsThere) {
    lang::Ptr<Entity> root = testing::load(R"({"name":"R","children":[{"name":"A","children":[{"name":"A1"}]},{"name":"B"}]})");
    Host::setRoot(root.get());
    Entity* a = root->findByName("A");
    lang::Ptr<Recorder> rec(new Recorder());
    // The replay covers A and its subtree, not the root above or the sibling B.
    EntityEventComponent::listenEntity(a, "", rec.get(), &Recorder::entityAdded);
    EXPECT_EQ(journal(), (std::vector<std::string>{"rec +A", "rec +A1"}));
}

TEST_F(EntityEvents, TheReplayOfComponentsSkipsTheListenerItself) {
    lang::Ptr<Entity> root = testing::load(R"({"name":"R","comps":[{"type":"game::TagComponent"}],
        "children":[{"name":"A","comps":[{"type":"game::TagComponent"}]}]})");
    Host::setRoot(root.get());
    auto* rec = new Recorder();
    root->addComponent(rec);
    lang::event::process(0);
    journal().clear();
    // A null type and an empty tag match any component. The call itself puts the
    // EntityEventComponent on R, so that component turns up in its own replay; the recorder, which
    // sits before it on R, is left out.
    EntityEventComponent::listenComponent(root.get(), nullptr, "", rec, &Recorder::componentAdded);
    EXPECT_EQ(journal(), (std::vector<std::string>{"rec +game::TagComponent@R", "rec +game::EntityEventComponent@R",
                                                   "rec +game::TagComponent@A"}));
}

TEST_F(EntityEvents, ATaggedEntityIsReportedOncePerMatchingRegistration) {
    lang::Ptr<Entity> root(new Entity("R"));
    Host::setRoot(root.get());
    lang::Ptr<Recorder> both(new Recorder("both")), tagOnly(new Recorder("tag")), any(new Recorder("any"));
    EntityEventComponent::listenEntity(root.get(), "", both.get(), &Recorder::entityAdded);
    EntityEventComponent::listenEntity(root.get(), "T", both.get(), &Recorder::entityAdded);
    EntityEventComponent::listenEntity(root.get(), "T", tagOnly.get(), &Recorder::entityAdded);
    EntityEventComponent::listenEntity(root.get(), "", any.get(), &Recorder::entityAdded);
    journal().clear();
    lang::Ptr<Entity> e(new Entity("E"));
    tagOn(e.get(), "T");
    e->setParent(root.get());
    lang::event::process(0);
    // Calls are grouped by tag, the untagged registrations first and then those for T, in
    // registration order within a group. `both` appears in the two groups because its
    // registrations count separately.
    EXPECT_EQ(journal(), (std::vector<std::string>{"both +E", "any +E", "both +E", "tag +E"}));
}

TEST_F(EntityEvents, ATagAddedInTheWorldReportsTheEntityAndItsComponentsUnderTheNewTagOnly) {
    lang::Ptr<TagSystemComponent> tags(new TagSystemComponent());
    Host::addSystem("game::TagSystemComponent", tags.get());
    lang::Ptr<Entity> root = testing::load(R"({"name":"R","children":[{"name":"A","comps":[{"type":"game::EntityEventComponent"}]}]})");
    Host::setRoot(root.get());
    Entity* a = root->findByName("A");
    lang::Ptr<Recorder> rec(new Recorder());
    // Untagged registrations sit next to the tagged ones to show that they stay silent: A was
    // already in the world, and only its membership of T is new.
    for (Entity* at : {root.get(), a}) {
        EntityEventComponent::listenEntity(at, "", rec.get(), &Recorder::entityAdded);
        EntityEventComponent::listenEntity(at, "T", rec.get(), &Recorder::entityAdded);
        EntityEventComponent::listenComponent(at, nullptr, "T", rec.get(), &Recorder::componentAdded);
    }
    journal().clear();
    tagOn(a, "T");
    lang::event::process(0);
    // At A, then at R: the entity, then each of A's components (the new tag
    // component included) under T.
    EXPECT_EQ(journal(), (std::vector<std::string>{
                             "rec +A", "rec +game::EntityEventComponent@A", "rec +game::TagComponent@A",
                             "rec +A", "rec +game::EntityEventComponent@A", "rec +game::TagComponent@A"}));
    EXPECT_EQ(tags->getEntities("T"), std::vector<Entity*>{a});
}

TEST_F(EntityEvents, ATagMoveIsReportedAsRemovedAndAddedAndRefilesTheEntity) {
    lang::Ptr<TagSystemComponent> tags(new TagSystemComponent());
    Host::addSystem("game::TagSystemComponent", tags.get());
    lang::Ptr<Entity> root = testing::load(R"({"name":"R","children":[{"name":"E","comps":[{"type":"game::TagComponent","data":{"tag":"A"}}]}]})");
    Host::setRoot(root.get());
    Entity* e = root->findByName("E");
    EXPECT_EQ(tags->getEntities("A"), std::vector<Entity*>{e});
    lang::Ptr<Recorder> rec(new Recorder());
    EntityEventComponent::listenEntity(root.get(), "B", rec.get(), &Recorder::entityAdded);
    EntityEventComponent::listenEntityRemoved(root.get(), "A", rec.get(), &Recorder::entityRemoved);
    journal().clear();

    auto* tag = e->findComponent<TagComponent>();
    // A tag changed in the world is reported inside the call, without the queue: first as a
    // removal under the old tag A, then as an addition under B. The index of the tag system has
    // moved as well by the time the call returns.
    tag->deserialize(testing::parse(R"({"tag":"B"})"));
    EXPECT_EQ(journal(), (std::vector<std::string>{"rec -E", "rec +E"}));
    EXPECT_TRUE(tags->getEntities("A").empty());
    EXPECT_EQ(tags->getEntities("B"), std::vector<Entity*>{e});
    EXPECT_EQ(tag->serialize().getString("tag"), "B");

    journal().clear();
    tag->deserialize(testing::parse(R"({"tag":7})"));  // not a string: nothing
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(tag->getTag(), "B");

    Host::setRoot(nullptr);
    EXPECT_TRUE(tags->getEntities("B").empty());
}

TEST_F(EntityEvents, TagsOutsideTheWorldAreNotIndexed) {
    lang::Ptr<TagSystemComponent> tags(new TagSystemComponent());
    Host::addSystem("game::TagSystemComponent", tags.get());
    lang::Ptr<Entity> loose = testing::load(R"({"name":"L","comps":[{"type":"game::TagComponent","data":{"tag":"X"}}]})");
    EXPECT_TRUE(tags->getEntities("X").empty());
    EXPECT_TRUE(tags->getAttached().empty());
    lang::Ptr<Entity> root(new Entity("R"));
    Host::setRoot(root.get());
    loose->setParent(root.get());
    lang::event::process(0);
    EXPECT_EQ(tags->getEntities("X"), std::vector<Entity*>{loose.get()});
    EXPECT_EQ(tags->getAttached().size(), 1u);
    // An empty tag is never listed; a second attach lists the entity once.
    loose->findComponent<TagComponent>()->setTag("");
    EXPECT_TRUE(tags->getEntities("").empty());
    EXPECT_TRUE(tags->getEntities("X").empty());
}

TEST_F(EntityEvents, AnEntityStaysFiledWhileOneOfItsTagComponentsHoldsTheTag) {
    lang::Ptr<TagSystemComponent> tags(new TagSystemComponent());
    Host::addSystem("game::TagSystemComponent", tags.get());
    // Two tag components of one entity say the same, so the index cannot drop the entity just
    // because one of them changes; it matters whether another one still holds the tag.
    lang::Ptr<Entity> root = testing::load(R"({"name":"R","children":[{"name":"E","comps":[
        {"type":"game::TagComponent","data":{"tag":"T"}},{"type":"game::TagComponent","data":{"tag":"T"}}]}]})");
    Host::setRoot(root.get());
    Entity* e = root->findByName("E");
    const std::vector<Entity*> justE{e};
    auto* first = static_cast<TagComponent*>(e->getComponents()[0].get());
    auto* second = static_cast<TagComponent*>(e->getComponents()[1].get());
    ASSERT_EQ(tags->getEntities("T"), justE);

    // E is now filed twice, under T through the second component and under U through the first.
    // The way back to T must leave one entry there, not two.
    first->setTag("U");
    EXPECT_EQ(tags->getEntities("T"), justE) << "the second still says T";
    EXPECT_EQ(tags->getEntities("U"), justE);
    first->setTag("T");
    EXPECT_EQ(tags->getEntities("T"), justE);
    EXPECT_TRUE(tags->getEntities("U").empty());

    // This component goes while its tag is still T, which must not pull E out of the list. `first`
    // is not used after this, as nothing in the test keeps it alive.
    e->removeComponent(first);
    lang::event::process(0);
    EXPECT_EQ(tags->getEntities("T"), justE) << "the second still says T";
    second->setTag("V");
    EXPECT_TRUE(tags->getEntities("T").empty());
    EXPECT_EQ(tags->getEntities("V"), justE);
    e->removeComponent(second);
    lang::event::process(0);
    EXPECT_TRUE(tags->getEntities("V").empty());

    // Leaving the world takes the entity out, however many tags say so.
    tagOn(e, "W");
    tagOn(e, "W");
    lang::event::process(0);
    EXPECT_EQ(tags->getEntities("W"), justE);
    Host::setRoot(nullptr);
    EXPECT_TRUE(tags->getEntities("W").empty());
}

TEST_F(EntityEvents, ADestroyedListenerIsNeverCalled) {
    lang::Ptr<Entity> root(new Entity("R"));
    Host::setRoot(root.get());
    lang::Ptr<Recorder> rec(new Recorder());
    EntityEventComponent::listenEntity(root.get(), "", rec.get(), &Recorder::entityAdded);
    // The registration does not own the listener: dropping this last reference destroys it, and no
    // unlisten call is made before E arrives.
    rec = nullptr;
    journal().clear();
    lang::Ptr<Entity> e(new Entity("E"));
    e->setParent(root.get());
    lang::event::process(0);
    EXPECT_TRUE(journal().empty());
}

TEST_F(EntityEvents, UnlistenRemovesTheListenersEntityDelegates) {
    lang::Ptr<Entity> root(new Entity("R"));
    Host::setRoot(root.get());
    lang::Ptr<Recorder> rec(new Recorder()), other(new Recorder("other"));
    EntityEventComponent::listenEntity(root.get(), "", rec.get(), &Recorder::entityAdded);
    EntityEventComponent::listenEntity(root.get(), "", other.get(), &Recorder::entityAdded);
    // Names the same empty tag that listenEntity was given; `other` is registered under that tag
    // too and has to stay.
    root->findComponent<EntityEventComponent>()->unlisten("", rec.get());
    journal().clear();
    lang::Ptr<Entity> e(new Entity("E"));
    e->setParent(root.get());
    lang::event::process(0);
    EXPECT_EQ(journal(), std::vector<std::string>{"other +E"});
}

// A listener that is no lang::Object: only unlisten ends its calls. Each
// call is recorded by address before anything of the object is read.
struct PlainListener {
    // Shared by all instances, so a record outlives the listener that made it. The list keeps
    // growing until a test clears it.
    static std::vector<const PlainListener*>& called() {
        static std::vector<const PlainListener*> list;
        return list;
    }
    // Must be set whenever `victim` is, because entityAdded calls through it without a check.
    EntityEventComponent* events = nullptr;
    PlainListener* victim = nullptr;  // unlistened and deleted from entityAdded
    void entityAdded(Entity*) {
        called().push_back(this);
        if (!victim) return;
        events->unlistenAll(victim);
        delete victim;
        // Cleared so that the next notification does not delete the same object again.
        victim = nullptr;
    }
};

TEST_F(EntityEvents, AListenerUnlistenedByAnEarlierOneInTheSameNotificationIsNotCalled) {
    lang::Ptr<Entity> root(new Entity("R"));
    Host::setRoot(root.get());
    auto* first = new PlainListener();
    auto* second = new PlainListener();
    auto* third = new PlainListener();
    for (PlainListener* l : {first, second, third})
        EntityEventComponent::listenEntity(root.get(), "", l, &PlainListener::entityAdded);
    first->events = root->findComponent<EntityEventComponent>();
    // Set after the registrations, because listening in the world calls entityAdded for R at once;
    // a victim set earlier would be deleted before it had been registered itself.
    first->victim = second;
    PlainListener::called().clear();
    lang::Ptr<Entity> e(new Entity("E"));
    e->setParent(root.get());
    lang::event::process(0);
    // The third is still called although a registration in front of it vanished in the middle of
    // the notification. `second` points at a deleted object by now and is not touched again.
    EXPECT_EQ(PlainListener::called(), (std::vector<const PlainListener*>{first, third}));
    // The deleted one stays out of later notifications.
    PlainListener::called().clear();
    lang::Ptr<Entity> f(new Entity("F"));
    f->setParent(root.get());
    lang::event::process(0);
    EXPECT_EQ(PlainListener::called(), (std::vector<const PlainListener*>{first, third}));
    // For plain objects the registration has to end before the object does. `third` is unlistened
    // through first->events, so `first` is deleted only after both calls.
    first->events->unlistenAll(first);
    first->events->unlistenAll(third);
    delete first;
    delete third;
}

// A component enters or leaves the world below the root, and a listener on
// the root ends the world from its notification. Nothing but the Host holds
// the root, so a reset would free it under the climb to the root.
TEST_F(EntityEvents, AListenerCannotEndTheWorldFromAComponentNotification) {
    struct Case {
        const char* what;
        bool removal;
        bool reset;  // Host::reset, else setRoot(null)
    };
    for (const Case& c : {Case{"added, setRoot", false, false}, Case{"added, reset", false, true},
                          Case{"removed, setRoot", true, false}, Case{"removed, reset", true, true}}) {
        SCOPED_TRACE(c.what);
        clean();
        // The temporary Ptr dies at the end of this line, which leaves the Host as the only owner.
        // The raw `root` below is valid only as long as the Host keeps the world.
        Host::setRoot(testing::load(R"({"name":"R","children":[{"name":"A","children":[{"name":"B"}]}]})").get());
        Entity* root = Host::getRoot();
        ASSERT_NE(root, nullptr);
        Entity* b = root->findByName("B");
        lang::Ptr<Recorder> target(new Recorder("target"));
        // For a removal the component has to be in the world already, and it goes in before the
        // listener registers.
        if (c.removal) {
            b->addComponent(target.get());
            lang::event::process(0);
        }
        int calls = 0;
        const bool reset = c.reset;
        struct Ender {
            int* calls;
            bool reset;
            void end(Component*) {
                ++*calls;
                if (reset)
                    Host::reset();
                else
                    Host::setRoot(nullptr);
            }
        } ender{&calls, reset};
        if (c.removal)
            EntityEventComponent::listenComponentRemoved(root, Recorder::TYPE_NAME, "", &ender, &Ender::end);
        else
            EntityEventComponent::listenComponent(root, Recorder::TYPE_NAME, "", &ender, &Ender::end);
        testing::LogCapture log;
        if (c.removal)
            b->removeComponent(target.get());
        else
            b->addComponent(target.get());
        lang::event::process(0);
        EXPECT_EQ(calls, 1);
        // Both ways of ending the world are turned down with a log line, so the climb from B up to
        // R finishes on live entities.
        EXPECT_EQ(Host::getRoot(), root) << "the world outlives the notification";
        EXPECT_TRUE(log.contains("refused while entities enter or leave the world"));
        // The ender lives on this pass's stack and is no lang::Object, so its registration has to
        // end before the pass does. The call can go through `root` because the refusal kept it
        // alive.
        root->findComponent<EntityEventComponent>()->unlistenAll(&ender);
    }
}

// A listener takes the component it hears about off its entity and applies
// the edit at once, inside the world walk. Nothing else holds the component:
// the walk and the listeners after the first still reach it, and it goes
// once the walk is over.
TEST_F(EntityEvents, AComponentTakenOffDuringAWorldWalkLastsUntilTheWalkEnds) {
    for (const bool leaving : {false, true}) {
        SCOPED_TRACE(leaving ? "leaving" : "entering");
        clean();
        lang::Ptr<Entity> root(new Entity("R"));
        Host::setRoot(root.get());
        lang::Ptr<Entity> x(new Entity("X"));
        auto* target = new Recorder("target");
        // Once inserted, the component belongs to X alone. The weak pointer below watches for its
        // release without delaying it.
        x->addComponent(target);
        lang::event::process(0);
        if (leaving) {
            x->setParent(root.get());
            lang::event::process(0);
        }
        const lang::WeakPtr<Recorder> weak(target);
        struct Taker {
            bool done = false;
            void take(Component* c) {
                // Taking the component off can itself lead to another notification; the flag makes
                // the edit happen once.
                if (done) return;
                done = true;
                c->getEntity()->removeComponent(c);
                // Runs the queue from inside the outer run, so the removal takes effect while the
                // walk is still on.
                lang::event::process(0);
            }
        } taker;
        // Registered after the taker in both branches, so its call comes when the component has
        // already been taken off.
        lang::Ptr<Recorder> later(new Recorder("later"));
        if (leaving) {
            EntityEventComponent::listenComponentRemoved(root.get(), Recorder::TYPE_NAME, "", &taker, &Taker::take);
            EntityEventComponent::listenComponentRemoved(root.get(), Recorder::TYPE_NAME, "", later.get(),
                                                         &Recorder::componentRemoved);
        } else {
            EntityEventComponent::listenComponent(root.get(), Recorder::TYPE_NAME, "", &taker, &Taker::take);
            EntityEventComponent::listenComponent(root.get(), Recorder::TYPE_NAME, "", later.get(),
                                                  &Recorder::componentAdded);
        }
        journal().clear();
        testing::LogCapture log;
        if (leaving)
            x->removeFromParent();
        else
            x->setParent(root.get());
        lang::event::process(0);
        EXPECT_TRUE(taker.done);
        const std::string heard = leaving ? "later -test::Recorder" : "later +test::Recorder";
        // At least one, since the taker's own removal may be reported besides the walk. Only the
        // start of the line is matched, as the name after "@" depends on whether the component
        // still has an entity.
        EXPECT_GE(std::count_if(journal().begin(), journal().end(),
                                [&](const std::string& line) { return line.rfind(heard, 0) == 0; }),
                  1);
        EXPECT_FALSE(weak.alive()) << "released once the walk ended";
        EXPECT_TRUE(x->getComponents().empty());
        root->findComponent<EntityEventComponent>()->unlistenAll(&taker);
    }
}

TEST_F(EntityEvents, LeavingAnEntityThatIsNotListedTellsNoListener) {
    struct Counter : EntityHierarchyListener {
        int left = 0;
        void entityEntered(Entity*) override {}
        void entityLeft(Entity*) override { ++left; }
    } counter;
    Host::getHierarchyListeners().addListener(&counter);
    lang::Ptr<Entity> loose(new Entity("loose"));
    // Called directly, for an entity that never entered the world: there is no entry in the world
    // order to drop, so the listeners are not told.
    Host::getHierarchyListeners().entityLeft(loose.get());
    Host::getHierarchyListeners().removeListener(&counter);
    EXPECT_EQ(counter.left, 0);
}

}  // namespace
}  // namespace game
