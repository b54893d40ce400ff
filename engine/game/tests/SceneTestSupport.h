#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/game/Entity.h"
#include "engine/game/SystemComponent.h"
#include "engine/lang/Exception.h"
#include "engine/game/Host.h"
#include "engine/lang/Log.h"
#include "testing/LogCapture.h"
#include "engine/lang/event/Queue.h"
#include "engine/util/JSON.h"

namespace game::testing {

// One shared list of what happened, in order.
inline std::vector<std::string>& journal() {
    static std::vector<std::string> lines;
    return lines;
}

// Every scene test starts and ends with an empty world: no root, no systems,
// no context, an empty queue.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    static void clean() {
        lang::event::process(0);
        Host::reset();
        journal().clear();
        Host::setContext(nullptr);
        lang::event::process(0);
    }
};

// Collects log entries while it lives.
using LogCapture = testing_support::LogCapture;

// A component that writes its attach and detach into the journal; it
// requires the system "test::System".
class JournalComponent : public Component {
public:
    static const char* TYPE_NAME;
    explicit JournalComponent(const std::string& label, bool failAttach = false)
        : m_label(label), m_failAttach(failAttach) {
        requireSystem("test::System");
    }
    const char* getTypeName() const override { return TYPE_NAME; }
    void onAttach() override {
        journal().push_back("onAttach " + m_label);
        if (m_failAttach) throw lang::Exception("refusing to attach");
    }
    void onDetach() override { journal().push_back("onDetach " + m_label); }
    const std::string& label() const { return m_label; }

private:
    std::string m_label;
    bool m_failAttach;
};
inline const char* JournalComponent::TYPE_NAME = "test::JournalComponent";

// A system that writes what attaches to and detaches from it.
class JournalSystem : public SystemComponent {
public:
    void add(Component* c) override {
        journal().push_back("add " + labelOf(c));
        SystemComponent::add(c);
    }
    void remove(Component* c) override {
        journal().push_back("remove " + labelOf(c));
        SystemComponent::remove(c);
    }
    static std::string labelOf(Component* c) {
        return Component::isKind<JournalComponent>(c) ? static_cast<JournalComponent*>(c)->label()
                                                      : std::string(c->getTypeName());
    }
};

// Runs f on a thread with a 256 KiB stack: a walk that recursed once per
// entity of a big tree would overflow it.
inline void runOnSmallStack(const std::function<void()>& f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

inline util::JSON parse(const std::string& text) {
    util::JSON j;
    j.parse(text);
    return j;
}

// A scene built from JSON, its queued edits applied.
inline lang::Ptr<Entity> load(const std::string& text) {
    lang::Ptr<Entity> root(new Entity());
    root->deserialize(parse(text));
    lang::event::process(0);
    return root;
}

}  // namespace game::testing
