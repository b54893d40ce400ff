// Scene documents from outside: any bytes that parse as JSON are built into
// a tree, with every registered component class loaded from the
// document's "data" as well, then the tree enters and leaves the world.
// Only the documented failures (lang::Exception and the util::JSON
// exceptions under it) may come out of loading; nothing may crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/game/ComponentFactory.h"
#include "engine/game/Entity.h"
#include "engine/game/Host.h"
#include "engine/game/SceneClasses.h"
#include "engine/game/SystemComponent.h"
#include "engine/lang/Exception.h"
#include "engine/lang/event/Queue.h"
#include "engine/util/JSON.h"

namespace {

// This program loads scenes: every scene class must be in its factory.
bool factoryComplete() {
    for (const std::string& name : game::missingSceneClasses()) std::fprintf(stderr, "missing class %s\n", name.c_str());
    return game::missingSceneClasses().empty();
}

void installSystems() {
    game::ComponentFactory& factory = game::Host::getComponentFactory();
    for (const std::string& name : factory.getNames()) {
        lang::Ptr<game::Component> made = factory.create(name);
        if (auto* system = dynamic_cast<game::SystemComponent*>(made.get())) game::Host::addSystem(name, system);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool complete = factoryComplete();
    if (!complete) std::abort();

    util::JSON doc;
    try {
        doc.parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const util::JSON::ParseError&) {
        return 0;
    }
    installSystems();
    lang::Ptr<game::Entity> root(new game::Entity());
    try {
        root->deserialize(doc);
    } catch (const lang::Exception&) {
    }

    lang::Ptr<game::Entity> every(new game::Entity("every class"));
    for (const std::string& name : game::Host::getComponentFactory().getNames()) {
        lang::Ptr<game::Component> c = game::Host::getComponentFactory().create(name);
        if (!c) continue;
        try {
            if (doc.hasKey("data")) c->load(doc.get("data"));
        } catch (const lang::Exception&) {
        }
        every->addComponent(c.get());
    }
    every->setParent(root.get());

    lang::event::process(0);
    game::Host::setRoot(root.get());
    lang::event::process(0);
    game::Host::setRoot(nullptr);
    lang::event::process(0);
    game::Host::reset();
    lang::event::process(0);
    return 0;
}
