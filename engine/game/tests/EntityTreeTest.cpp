/*
 * Checks how the entity tree is edited, enters and leaves the world, combines transforms, loads
 * from JSON and is released. Edits such as setParent, addChild and addComponent are posted, so a
 * test makes them, runs lang::event::process and then looks at links, world order or the journal.
 * Bad edits are turned down when the queue runs, with a log line, and leave the tree unchanged.
 * Host::setRoot, insertChildNow and getOrCreateComponent act at once. A parent owns its children,
 * so a test holds an entity in a Ptr where it must outlive its place in the tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/game/ComponentFactory.h"
#include "engine/game/EntityEventComponent.h"
#include "engine/game/EntityHierarchy.h"
#include "engine/game/EntityHierarchyListener.h"
#include "engine/game/TagComponent.h"
#include "engine/game/tests/SceneTestSupport.h"
#include "engine/lang/Exception.h"

namespace game {
namespace {

using testing::journal;
using testing::LogCapture;
using EntityTree = testing::SceneTest;

std::vector<std::string> names(const std::vector<Entity*>& entities) {
    std::vector<std::string> r;
    for (Entity* e : entities) r.push_back(e->getName());
    return r;
}

std::vector<std::string> childNames(Entity* parent) {
    std::vector<std::string> r;
    for (Entity* c = parent->getFirstChild(); c; c = c->getNextSibling()) r.push_back(c->getName());
    return r;
}

TEST_F(EntityTree, AnEditTakesEffectWhenTheQueueRuns) {
    lang::Ptr<Entity> world(new Entity("world"));
    Host::setRoot(world.get());
    lang::Ptr<Entity> a(new Entity("a"));
    a->setParent(world.get());
    lang::event::process(0);

    lang::Ptr<Entity> first(new Entity("first"));
    a->addChild(first.get());
    lang::Ptr<Entity> b(new Entity("b"));
    a->addChild(b.get());
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_FALSE(b->isInWorld());
    lang::event::process(0);
    EXPECT_EQ(b->getParent(), a.get());
    EXPECT_TRUE(b->isInWorld());
    EXPECT_EQ(childNames(a.get()), (std::vector<std::string>{"first", "b"}));
    EXPECT_EQ(a->getLastChild(), b.get());
}

TEST_F(EntityTree, AFreshEntityLivesOnTheQueueUntilItIsInserted) {
    lang::Ptr<Entity> parent(new Entity("p"));
    Entity* child = new Entity("c");
    // No Ptr holds the child in this test; the queued edits own it until the parent does, so the
    // raw pointer stays valid throughout.
    child->setParent(parent.get());
    EXPECT_EQ(child->referenceCount(), 2);  // the two posted edits
    lang::event::process(0);
    EXPECT_EQ(parent->getFirstChild(), child);
    EXPECT_EQ(child->referenceCount(), 1);  // now its parent's
}

TEST_F(EntityTree, SetParentWithBeforePlacesTheChildInFront) {
    lang::Ptr<Entity> p(new Entity("p"));
    lang::Ptr<Entity> x(new Entity("x")), y(new Entity("y")), z(new Entity("z")), w(new Entity("w"));
    p->addChild(x.get());
    p->addChild(y.get());
    lang::event::process(0);
    // Both edits name siblings that are already linked. z goes in front of x and becomes p's first
    // child; w goes between x and y, so y's previous sibling changes while p's last child does
    // not.
    z->setParent(p.get(), x.get());  // in front of the first
    w->setParent(p.get(), y.get());  // in the middle
    lang::event::process(0);
    EXPECT_EQ(childNames(p.get()), (std::vector<std::string>{"z", "x", "w", "y"}));
    EXPECT_EQ(y->getPrevSibling(), w.get());
    EXPECT_EQ(z->getPrevSibling(), nullptr);
    EXPECT_EQ(p->getLastChild(), y.get());

    y->removeFromParent();  // the last one
    lang::event::process(0);
    EXPECT_EQ(p->getLastChild(), w.get());
    EXPECT_EQ(childNames(p.get()), (std::vector<std::string>{"z", "x", "w"}));
    lang::Ptr<Entity> v(new Entity("v"));
    // Appending after the last child was removed shows that the tail moved back to w; a stale tail
    // would link v behind the detached y.
    p->addChild(v.get());
    lang::event::process(0);
    EXPECT_EQ(childNames(p.get()), (std::vector<std::string>{"z", "x", "w", "v"}));
}

TEST_F(EntityTree, BadEditsAreRefusedAndLogged) {
    lang::Ptr<Entity> p(new Entity("p")), q(new Entity("q")), c(new Entity("c")), gc(new Entity("gc"));
    p->addChild(c.get());
    c->addChild(gc.get());
    lang::event::process(0);
    LogCapture log;

    // A child that still has a parent (only a direct post can ask for it).
    lang::event::post(Entity::INSERT_CHILD, Entity::EntityPtr(q), Entity::EntityPtr(c), Entity::EntityPtr());
    // `before` that is not a child of the new parent.
    lang::Ptr<Entity> n(new Entity("n"));
    // gc is a child of c, so it cannot mark a position among q's children.
    n->setParent(q.get(), gc.get());
    // A cycle: p under its own grandchild.
    p->setParent(gc.get());
    // Whether an edit is allowed is decided here, when it is applied, and not when it is posted. A
    // refused one changes no links.
    lang::event::process(0);

    EXPECT_EQ(log.count("refused"), 3) << ::testing::PrintToString(log.messages());
    EXPECT_EQ(c->getParent(), p.get());
    EXPECT_EQ(q->getFirstChild(), nullptr);
    EXPECT_EQ(n->getParent(), nullptr);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(gc->getFirstChild(), nullptr);
}

TEST_F(EntityTree, TheWorldRootNeverBecomesAChild) {
    lang::Ptr<Entity> world(new Entity("world")), other(new Entity("other"));
    Host::setRoot(world.get());
    LogCapture log;
    world->setParent(other.get());
    lang::event::process(0);
    EXPECT_EQ(world->getParent(), nullptr);
    EXPECT_EQ(Host::getRoot(), world.get());
    EXPECT_EQ(Host::getHierarchyListeners().getEntities(), std::vector<Entity*>{world.get()});
    EXPECT_EQ(log.count("refused"), 1);
}

TEST_F(EntityTree, EnteringGivesPreOrderWorldIndices) {
    lang::Ptr<Entity> world = testing::load(R"({"name":"R","children":[{"name":"X"},{"name":"Y"}]})");
    Host::setRoot(world.get());
    // A subtree A (B, C) entering at the end, then D entering between X and Y.
    lang::Ptr<Entity> a(new Entity("A")), b(new Entity("B")), c(new Entity("C")), d(new Entity("D"));
    a->addChild(b.get());
    a->addChild(c.get());
    // The subtree is linked outside the world first, so it enters as a whole with a single
    // insertion.
    lang::event::process(0);
    a->setParent(world.get());
    lang::event::process(0);
    // R, X and Y hold the indices 0 to 2, so the subtree takes 3, 4 and 5.
    const int n = 3;
    EXPECT_EQ(a->getWorldIndex(), n);
    EXPECT_EQ(b->getWorldIndex(), n + 1);
    EXPECT_EQ(c->getWorldIndex(), n + 2);

    d->setParent(world.get(), world->findByName("Y"));
    lang::event::process(0);
    // A reference to the live list, so the checks after the move read the new order through it. D
    // took index 2 and pushed Y, A, B and C up by one.
    const auto& order = Host::getHierarchyListeners().getEntities();
    EXPECT_EQ(names(order), (std::vector<std::string>{"R", "X", "D", "Y", "A", "B", "C"}));
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->getWorldIndex(), static_cast<int32_t>(i));

    // Moving a subtree inside the world keeps the list the pre-order.
    a->setParent(world->findByName("X"));
    lang::event::process(0);
    EXPECT_EQ(names(order), (std::vector<std::string>{"R", "X", "A", "B", "C", "D", "Y"}));
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->getWorldIndex(), static_cast<int32_t>(i));
}

TEST_F(EntityTree, LeavingNotifiesChildrenFirstAndDetachesAfterAllNotifications) {
    lang::Ptr<testing::JournalSystem> system(new testing::JournalSystem());
    Host::addSystem("test::System", system.get());
    lang::Ptr<Entity> world(new Entity("world"));
    Host::setRoot(world.get());
    lang::Ptr<Entity> p(new Entity("P")), c(new Entity("C"));
    p->addComponent(new testing::JournalComponent("p1"));
    p->addComponent(new testing::JournalComponent("p2"));
    c->addComponent(new testing::JournalComponent("c1"));
    c->addComponent(new testing::JournalComponent("c2"));
    c->setParent(p.get());
    lang::event::process(0);
    p->setParent(world.get());
    lang::event::process(0);

    // One object listens in two ways: as an EntityHierarchyListener it hears about the world
    // order, and through registered member functions about removed components and entities. These
    // calls come at different stages of leaving, which the shared journal makes visible.
    struct Listener : lang::Object, EntityHierarchyListener {
        void entityEntered(Entity*) override {}
        void entityLeft(Entity* e) override { journal().push_back("world order drops " + e->getName()); }
        void componentRemoved(Component* comp) {
            journal().push_back("removed " + testing::JournalSystem::labelOf(comp));
        }
        void entityRemoved(Entity* e) { journal().push_back("entity removed " + e->getName()); }
    };
    lang::Ptr<Listener> listener(new Listener());
    EntityEventComponent::listenComponentRemoved(world.get(), testing::JournalComponent::TYPE_NAME, "",
                                                 listener.get(), &Listener::componentRemoved);
    EntityEventComponent::listenEntityRemoved(world.get(), "", listener.get(), &Listener::entityRemoved);
    Host::getHierarchyListeners().addListener(listener.get());
    journal().clear();

    p->removeFromParent();
    lang::event::process(0);
    Host::getHierarchyListeners().removeListener(listener.get());

    // In the first stage C goes before P; for each component the listeners are told and then its
    // onDetach runs, and the entity itself follows its components. Only when the whole subtree has
    // been through this do the components leave their system and the entities the world order,
    // again C before P.
    EXPECT_EQ(journal(), (std::vector<std::string>{
                             "removed c1", "onDetach c1", "removed c2", "onDetach c2", "entity removed C",
                             "removed p1", "onDetach p1", "removed p2", "onDetach p2", "entity removed P",
                             "remove c1", "remove c2", "world order drops C",
                             "remove p1", "remove p2", "world order drops P"}));
    EXPECT_FALSE(p->getComponents()[0]->isAttached());
}

TEST_F(EntityTree, ReparentingInsideTheWorldLeavesThenEnters) {
    lang::Ptr<testing::JournalSystem> system(new testing::JournalSystem());
    Host::addSystem("test::System", system.get());
    lang::Ptr<Entity> world = testing::load(R"({"children":[{"name":"A"},{"name":"B"}]})");
    Host::setRoot(world.get());
    Entity* a = world->findByName("A");
    a->addComponent(new testing::JournalComponent("a"));
    lang::event::process(0);
    journal().clear();
    a->setParent(world->findByName("B"));
    lang::event::process(0);
    // Leaving ends before entering begins, and the two mirror each other: onDetach runs before the
    // system lets go, onAttach after the system has taken the component.
    EXPECT_EQ(journal(), (std::vector<std::string>{"onDetach a", "remove a", "add a", "onAttach a"}));
    EXPECT_EQ(a->getParent()->getName(), "B");
}

TEST_F(EntityTree, AFailingComponentIsLoggedAndLeftOut) {
    lang::Ptr<testing::JournalSystem> system(new testing::JournalSystem());
    Host::addSystem("test::System", system.get());
    lang::Ptr<Entity> world(new Entity("world"));
    world->addComponent(new testing::JournalComponent("good1"));
    // The `true` makes this component fail while it attaches. It stands between two good ones to
    // show that the failure neither stops the walk nor undoes what came before.
    world->addComponent(new testing::JournalComponent("bad", true));
    world->addComponent(new testing::JournalComponent("good2"));
    lang::event::process(0);
    LogCapture log;
    Host::setRoot(world.get());
    EXPECT_EQ(log.count("failed to attach"), 1);
    const auto& comps = world->getComponents();
    EXPECT_TRUE(comps[0]->isAttached());
    EXPECT_FALSE(comps[1]->isAttached());
    EXPECT_TRUE(comps[2]->isAttached());
    // Nothing of the failed one is left in its system.
    EXPECT_EQ(system->getAttached().size(), 2u);
    // at() throws on a missing key, so the entry for the system is still there and only its
    // pointer is null.
    EXPECT_EQ(comps[1]->getSystems().at("test::System"), nullptr);

    journal().clear();
    Host::setRoot(nullptr);
    EXPECT_EQ(journal(), (std::vector<std::string>{"onDetach good1", "onDetach good2", "remove good1", "remove good2"}));
}

TEST_F(EntityTree, WorldTransformsFollowTheParent) {
    lang::Ptr<Entity> p(new Entity("p")), c(new Entity("c"));
    c->setParent(p.get());
    lang::event::process(0);
    c->setTransform(Transform::translation2D(1, 2));
    // Reading the world transform brings c up to date, so the dirty flag checked below comes from
    // the parent's change.
    EXPECT_FLOAT_EQ(c->getWorldTransform()(0, 3), 1.0f);
    Transform scaled;
    scaled(0, 0) = 2;
    scaled(1, 1) = 2;
    scaled(0, 3) = 10;
    p->setTransform(scaled);
    EXPECT_TRUE(c->isWorldDirty());
    // The parent doubles and then shifts x by 10: 1 * 2 + 10 = 12, and for y 2 * 2 + 0 = 4.
    // Reading the child refreshes the parent on the way, which is why p is no longer dirty below.
    EXPECT_FLOAT_EQ(c->getWorldTransform()(0, 3), 12.0f);
    EXPECT_FLOAT_EQ(c->getWorldTransform()(1, 3), 4.0f);
    EXPECT_FALSE(p->isWorldDirty());
}

TEST_F(EntityTree, DeserializeReadsNameTransformComponentsAndChildren) {
    lang::Ptr<Entity> root(new Entity());
    // Name, transform and components are in place when deserialize returns, while children are
    // posted and need the queue. A "tm" of two elements sets x and y.
    root->deserialize(testing::parse(R"({"name":"R","tm":[10,20],
        "comps":[{"type":"game::TagComponent","data":{"tag":"hero"}}],
        "children":[{"name":"A","tm":[1,2,3]},{"name":"B","children":[{"name":"B1"}]}]})"));
    EXPECT_EQ(root->getName(), "R");
    EXPECT_FLOAT_EQ(root->getTransform()(0, 3), 10.0f);
    EXPECT_FLOAT_EQ(root->getTransform()(1, 3), 20.0f);
    EXPECT_EQ(root->getTransform().is3D, 0);
    ASSERT_EQ(root->getComponents().size(), 1u);
    EXPECT_EQ(static_cast<TagComponent*>(root->getComponents()[0].get())->getTag(), "hero");
    EXPECT_EQ(root->getFirstChild(), nullptr);  // linked by the queue
    lang::event::process(0);
    EXPECT_EQ(childNames(root.get()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(root->findByName("A")->getTransform(), Transform());  // three elements: ignored
    EXPECT_EQ(root->findByName("B1")->getParent()->getName(), "B");
    EXPECT_EQ(root->findByName("R"), root.get());
}

TEST_F(EntityTree, AnUnknownTypeThrowsAndKeepsWhatCameBefore) {
    lang::Ptr<Entity> root(new Entity());
    try {
        root->deserialize(testing::parse(R"({"comps":[{"type":"game::TagComponent"},{"type":"game::Nope"},
            {"type":"game::TagComponent"}],"children":[{"name":"never"}]})"));
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Failed to find component: \"game::Nope\"");
    }
    // Components are read in order: the one before the unknown type stays, the one after it is not
    // reached. The children are not reached either, as running the queue shows.
    EXPECT_EQ(root->getComponents().size(), 1u);
    lang::event::process(0);
    EXPECT_EQ(root->getFirstChild(), nullptr);
}

TEST_F(EntityTree, MembersOfTheWrongKindRaiseTheJSONExceptions) {
    // A missing "type" raises the same exception as one of the wrong kind, as the second row
    // shows.
    const char* cases[] = {
        R"({"comps":[{"type":5}]})",
        R"({"comps":[{}]})",
        R"({"tm":["a",1]})",
        R"({"comps":[{"type":"game::TagComponent","data":[1]}]})",
    };
    for (const char* c : cases) {
        lang::Ptr<Entity> root(new Entity());
        EXPECT_THROW(root->deserialize(testing::parse(c)), util::JSON::JSONException) << c;
    }
}

TEST_F(EntityTree, APositionThatIsNotFiniteIsRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    // 1e39 and -1e300 are finite as doubles but beyond the largest float, about 3.4e38, so the
    // range has to be judged for the stored float. The document is built in code because JSON text
    // has no literal for infinity or NaN.
    const double values[][2] = {{inf, 0}, {0, -inf}, {std::nan(""), 1}, {1e39, 2}, {3, -1e300}};
    for (const auto& v : values) {
        util::JSON doc;
        doc["name"] = "R";
        doc["tm"][0u] = v[0];
        doc["tm"][1u] = v[1];
        lang::Ptr<Entity> e(new Entity());
        Transform before;
        before(0, 3) = 5;
        e->setTransform(before);
        try {
            e->deserialize(doc);
            ADD_FAILURE() << v[0] << ", " << v[1] << ": no exception";
        } catch (const lang::Exception& x) {
            EXPECT_STREQ(x.what(), "Entity \"R\": \"tm\" must be two finite numbers");
        }
        EXPECT_EQ(e->getTransform(), before) << v[0] << ", " << v[1];
    }
    // The largest floats are positions still.
    lang::Ptr<Entity> e(new Entity());
    e->deserialize(testing::parse(R"({"tm":[3.4e38,-3.4e38]})"));
    EXPECT_FLOAT_EQ(e->getTransform()(0, 3), 3.4e38f);
}

TEST_F(EntityTree, DeepNestingIsRefusedAndWideOrDeepTreesDieWithoutRecursion) {
    // JSON nesting deeper than the parser allows is made in code.
    util::JSON doc;
    util::JSON* at = &doc;
    for (int i = 0; i < Entity::MAX_SCENE_DEPTH + 10; ++i) {
        (*at)["children"][0u] = util::JSON();
        at = &(*at)["children"][0u];
    }
    lang::Ptr<Entity> root(new Entity());
    EXPECT_THROW(root->deserialize(doc), lang::Exception);
    // Runs any edits posted before the exception, so that they do not linger into the next part of
    // the test.
    lang::event::process(0);

    // Deep and wide trees are released on a small stack: no recursion.
    for (int shape = 0; shape < 2; ++shape) {
        lang::Ptr<Entity> top(new Entity("top"));
        Entity* parent = top.get();
        for (int i = 0; i < 20000; ++i) {
            Entity* e = new Entity();
            // Links at once, without the queue, and the parent becomes the owner of the raw
            // entity. A null `before` appends.
            Entity::insertChildNow(parent, e, nullptr);
            // Shape 0 makes a chain 20000 deep, shape 1 gives one parent 20000 children. The wide
            // case matters too, because a child holds its next sibling: releasing one from inside
            // the other would recurse along the whole row.
            if (shape == 0) parent = e;
        }
        testing::runOnSmallStack([&top] { top = nullptr; });
        EXPECT_EQ(top, nullptr);
    }
}

TEST_F(EntityTree, ASurvivingChildIsClearedWhenItsParentGoes) {
    lang::Ptr<Entity> p(new Entity("p")), c(new Entity("c")), d(new Entity("d"));
    c->setParent(p.get());
    d->setParent(p.get());
    lang::event::process(0);
    // c and d have references of their own, so only p goes. They lose the parent pointer, but the
    // links between the siblings stay.
    p = nullptr;
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(d->getParent(), nullptr);
    EXPECT_EQ(d->getPrevSibling(), c.get());  // c is alive and still holds d
    EXPECT_EQ(c->getNextSibling(), d.get());
    EXPECT_EQ(c->getRoot(), c.get());
}

TEST_F(EntityTree, GetOrCreateComponentAttachesAtOnceInTheWorld) {
    lang::Ptr<Entity> world(new Entity("world"));
    Host::setRoot(world.get());
    EntityEventComponent* events = world->getOrCreateComponent<EntityEventComponent>();
    // No queue run comes in between: the component is attached by the time the call returns.
    EXPECT_TRUE(events->isAttached());
    EXPECT_EQ(world->getOrCreateComponent<EntityEventComponent>(), events);
    lang::Ptr<Entity> loose(new Entity());
    EXPECT_FALSE(loose->getOrCreateComponent<EntityEventComponent>()->isAttached());
}

TEST_F(EntityTree, AComponentOnAnotherEntityIsRefused) {
    lang::Ptr<Entity> a(new Entity("a")), b(new Entity("b"));
    lang::Ptr<TagComponent> t(new TagComponent());
    a->addComponent(t.get());
    lang::event::process(0);
    LogCapture log;
    // The component already belongs to a, so both additions are refused when the queue runs,
    // whether the target is another entity or the same one.
    b->addComponent(t.get());
    a->addComponent(t.get());  // twice on one entity
    lang::event::process(0);
    EXPECT_EQ(log.count("refused"), 2);
    EXPECT_EQ(t->getEntity(), a.get());
    EXPECT_EQ(a->getComponents().size(), 1u);
    EXPECT_TRUE(b->getComponents().empty());

    a->removeComponent(t.get());
    // The removal from a goes through; this one is refused and brings the two refusals counted so
    // far to three.
    b->removeComponent(t.get());  // not on b
    lang::event::process(0);
    EXPECT_TRUE(a->getComponents().empty());
    EXPECT_EQ(log.count("refused"), 3);
}

}  // namespace
}  // namespace game
