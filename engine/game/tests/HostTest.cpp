/*
 * Drives the global Host through its static functions: setting a root entity, registering systems
 * by name, and creating components from the factory. JournalComponent and JournalSystem write
 * their callbacks to one shared journal, so a test can compare their exact order. LogCapture
 * counts the messages that refused or failed calls leave. Several tests first build a tree or a
 * system, then call Host, and last check both what Host holds and what the components were told.
 */
#include <gtest/gtest.h>

#include "engine/game/ComponentFactory.h"
#include "engine/game/EntityEventComponent.h"
#include "engine/game/EntityHierarchy.h"
#include "engine/game/SceneClasses.h"
#include "engine/game/SystemComponent.h"
#include "engine/game/tests/SceneTestSupport.h"

namespace game {
namespace {

using testing::journal;
using testing::LogCapture;
using HostTest = testing::SceneTest;

// Setting the root it already has is no shortcut: the whole tree leaves and enters again. The
// order matters to components: onDetach runs before the system removes them, and onAttach after
// the system has added them.
TEST_F(HostTest, SettingTheSameRootAgainLeavesAndEnters) {
    lang::Ptr<testing::JournalSystem> system(new testing::JournalSystem());
    Host::addSystem("test::System", system.get());
    lang::Ptr<Entity> root(new Entity("R"));
    root->addComponent(new testing::JournalComponent("r"));
    lang::event::process(0);
    Host::setRoot(root.get());
    // Drops the entries of the first entry into the world, so that only the second setRoot is
    // compared.
    journal().clear();
    Host::setRoot(root.get());
    EXPECT_EQ(journal(), (std::vector<std::string>{"onDetach r", "remove r", "add r", "onAttach r"}));
    Host::setRoot(nullptr);
    EXPECT_EQ(Host::getRoot(), nullptr);
    EXPECT_TRUE(Host::getHierarchyListeners().getEntities().empty());
    // The local pointer keeps the entity alive after it leaves, so its component can still be
    // asked.
    EXPECT_FALSE(root->getComponents()[0]->isAttached());
}

TEST_F(HostTest, AnEntityWithAParentCannotBeTheRoot) {
    lang::Ptr<Entity> p = testing::load(R"({"children":[{"name":"c"}]})");
    LogCapture log;
    Host::setRoot(p->findByName("c"));
    EXPECT_EQ(Host::getRoot(), nullptr);
    EXPECT_EQ(log.count("setRoot refused"), 1);
}

TEST_F(HostTest, TheRootDoesNotChangeFromInsideAWorldWalk) {
    // Tries to change the world from within the walk that is bringing entities in. Both calls must
    // be refused, or the walk would go on over a tree that has already left.
    struct Closer : lang::Object {
        void entered(Entity*) {
            Host::setRoot(nullptr);
            Host::reset();
        }
    };
    lang::Ptr<Entity> root = testing::load(R"({"name":"R","children":[{"name":"A"},{"name":"B"}]})");
    lang::Ptr<Closer> closer(new Closer());
    EntityEventComponent::listenEntity(root.get(), "", closer.get(), &Closer::entered);
    LogCapture log;
    Host::setRoot(root.get());
    // Three entities enter and each makes two refused calls, 3 * 2 = 6.
    EXPECT_EQ(log.count("refused while entities enter or leave"), 6);
    EXPECT_EQ(Host::getRoot(), root.get());
    EXPECT_EQ(Host::getHierarchyListeners().getEntities().size(), 3u);
}

TEST_F(HostTest, SystemsKeepTheFirstOfOneName) {
    LogCapture log;
    // A null system does not take the name: the next real one under "s" is stored without a
    // message.
    Host::addSystem("s", nullptr);
    EXPECT_EQ(Host::getSystem("s"), nullptr);
    lang::Ptr<SystemComponent> first(new SystemComponent()), second(new SystemComponent());
    Host::addSystem("s", first.get());
    Host::addSystem("s", second.get());
    EXPECT_EQ(Host::getSystem("s"), first.get());
    EXPECT_EQ(log.count("System with a same name already exists"), 1);
    // Names are compared with their case.
    EXPECT_EQ(Host::getSystem("S"), nullptr);
    Host::reset();  // no root: only the systems go
    EXPECT_TRUE(Host::getSystems().empty());
}

TEST_F(HostTest, AMissingSystemIsLoggedAtEveryAttachAndOnAttachStillRuns) {
    lang::Ptr<Entity> root(new Entity("R"));
    root->addComponent(new testing::JournalComponent("r"));
    lang::event::process(0);
    LogCapture log;
    // No system is registered here, so the journal shows no "add r" or "remove r". Each setRoot
    // attaches afresh and logs the missing system once more.
    Host::setRoot(root.get());
    Host::setRoot(root.get());
    EXPECT_EQ(log.count("Failed to attach to system \"test::System\""), 2);
    EXPECT_EQ(journal(), (std::vector<std::string>{"onAttach r", "onDetach r", "onAttach r"}));
}

TEST_F(HostTest, ASystemDestroyedWithComponentsAttachedClearsTheirEntries) {
    lang::Ptr<testing::JournalSystem> system(new testing::JournalSystem());
    Host::addSystem("test::System", system.get());
    lang::Ptr<testing::JournalComponent> c(new testing::JournalComponent("c"));
    // Attaches directly, without an entity or a root, so that Host::reset below has no tree to
    // take out and c stays attached.
    c->attachSystems();
    Host::reset();
    journal().clear();
    LogCapture log;
    // After the reset this is the last reference, so the system is destroyed here with c still in
    // its list.
    system = nullptr;
    EXPECT_EQ(log.count("Destructing system with 1 attached components"), 1);
    // The entry stays under its name with a null system; at() would throw if it had been erased.
    EXPECT_EQ(c->getSystems().at("test::System"), nullptr);
    EXPECT_TRUE(journal().empty());  // c was not called back
    EXPECT_EQ(c->referenceCount(), 1);
}

TEST_F(HostTest, ComponentsOfOneClassShareATypeNameAndASubclassAnswersAsItsBase) {
    lang::Ptr<Component> a = Host::getComponentFactory().create("game::TagComponent");
    lang::Ptr<Component> b = Host::getComponentFactory().create("game::TagComponent");
    ASSERT_TRUE(a && b);
    // EXPECT_EQ on C strings compares addresses, so both components must return the very same
    // string, not just equal text.
    EXPECT_EQ(a->getTypeName(), b->getTypeName());
    lang::Ptr<SystemComponent> s(new SystemComponent());
    EXPECT_EQ(s->getTypeName(), Component::TYPE_NAME);
    EXPECT_EQ(Host::getComponentFactory().create("game::Unknown"), nullptr);
}

TEST_F(HostTest, MessagesRunTheLastRegisteredHandlerFirst) {
    struct Listener : SystemComponent {
        std::vector<std::string> seen;
        void first(float dt) { seen.push_back("first " + std::to_string(static_cast<int>(dt))); }
        void second(float dt) { seen.push_back("second " + std::to_string(static_cast<int>(dt))); }
    };
    lang::Ptr<Listener> l(new Listener());
    l->registerHandler<float>(SystemComponent::UPDATE_MESSAGE, l.get(), &Listener::first);
    l->registerHandler<float>(SystemComponent::UPDATE_MESSAGE, l.get(), &Listener::second);
    l->sendMessage<float>(SystemComponent::UPDATE_MESSAGE, 3.0f);
    l->sendMessage<float>(SystemComponent::RENDER_MESSAGE, 1.0f);  // no handler: nothing
    EXPECT_EQ(l->seen, (std::vector<std::string>{"second 3", "first 3"}));
    LogCapture log;
    // The message is matched first and the argument type is checked for each handler, so the two
    // float handlers log one message each.
    l->sendMessage<int>(SystemComponent::UPDATE_MESSAGE, 1);  // wrong argument type: skipped
    EXPECT_EQ(l->seen.size(), 2u);
    EXPECT_EQ(log.count("argument its handler does not take"), 2);
}

TEST_F(HostTest, SystemAddKeepsDuplicatesAndRemoveTakesThemAll) {
    lang::Ptr<SystemComponent> s(new SystemComponent());
    lang::Ptr<Component> c(new Component());
    s->add(c.get());
    s->add(c.get());
    EXPECT_EQ(s->getAttached().size(), 2u);
    // One call removes both entries and gives back whatever references they held, which leaves
    // only the test's own.
    s->remove(c.get());
    EXPECT_TRUE(s->getAttached().empty());
    EXPECT_EQ(c->referenceCount(), 1);
}

// Every class the scene's documents may name resolves in this program: no
// registering unit was dropped by the linker.
TEST_F(HostTest, TheFactoryKnowsEverySceneClass) {
    EXPECT_EQ(missingSceneClasses(), std::vector<std::string>{});
    const auto names = Host::getComponentFactory().getNames();
    for (const SceneClass& c : sceneClasses()) {
        // Pending classes are listed but need not be registered yet.
        if (c.pending) continue;
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.name;
        lang::Ptr<Component> made = Host::getComponentFactory().create(c.name);
        ASSERT_TRUE(made) << c.name;
        EXPECT_STREQ(made->getTypeName(), c.name);
        EXPECT_EQ(made->getEntity(), nullptr);
    }
}

}  // namespace
}  // namespace game
