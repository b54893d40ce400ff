// Animation documents from outside: any bytes that parse as JSON are read
// by an animation component in a small world whose entities carry the
// document's target names; every action is started and played for a few
// frames, then the animation is saved, read back and saved again. Nothing
// may crash or throw, and the second save must equal the first as read
// back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/game/Animation.h"
#include "engine/game/AnimationResource.h"
#include "engine/game/AnimationSystemComponent.h"
#include "engine/game/Entity.h"
#include "engine/game/GraphicsSystemComponent.h"
#include "engine/game/Host.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/SceneClasses.h"
#include "engine/game/SpriteComponent.h"
#include "engine/game/SpriteSheet.h"
#include "engine/lang/event/Queue.h"
#include "engine/util/JSON.h"

namespace {

bool factoryComplete() {
    for (const std::string& name : game::missingSceneClasses()) std::fprintf(stderr, "missing class %s\n", name.c_str());
    return game::missingSceneClasses().empty();
}

// The target names of a document, at most a few.
std::set<std::string> targetNames(const util::JSON& doc) {
    std::set<std::string> names;
    if (!doc.hasObject("actions")) return names;
    for (const auto& action : doc.getObject("actions")) {
        if (!action.second.hasObject("clips")) continue;
        for (const auto& clip : action.second.getObject("clips")) {
            if (!clip.second.hasObject("targets")) continue;
            for (const auto& target : clip.second.getObject("targets")) {
                names.insert(target.first);
                if (names.size() >= 16) return names;
            }
        }
    }
    return names;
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
    game::Host::addSystem("game::AnimationSystemComponent", new game::AnimationSystemComponent());
    game::Host::addSystem("game::GraphicsSystemComponent", new game::GraphicsSystemComponent());
    std::string first;
    {
        lang::Ptr<game::Entity> root(new game::Entity("root"));
        lang::Ptr<game::ResourceScope> scope(new game::ResourceScope());
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        sheet->addSprite("s0", 0, 0, 4, 4, 0, 0);
        sheet->addSprite("s1", 4, 0, 4, 4, 2, 2);
        scope->addSheet("sheet", sheet);
        root->addComponent(scope.get());
        auto* anim = new game::Animation(root.get());
        root->addComponent(anim);
        for (const std::string& name : targetNames(doc)) {
            auto* e = new game::Entity(name);
            e->addComponent(new game::SpriteComponent());
            e->setParent(root.get());
        }
        lang::event::process(0);
        anim->deserialize(doc);  // logged and skipped when bad; never throws
        game::Host::setRoot(root.get());
        lang::event::process(0);

        int mode = 0;
        for (const auto& control : anim->player.controls) anim->player.start(control->name, (mode++) % 2);
        game::SystemComponent* system = game::Host::getSystem("game::AnimationSystemComponent");
        for (float step : {0.0001f, 0.25f, 1.0f, 0.0f, 3.5f, 0.1f}) {
            system->sendMessage<float>(game::SystemComponent::UPDATE_MESSAGE, step);
            anim->player.notifyTargets(game::animation::REFRESH);
        }
        anim->player.restartAll();
        anim->update(0.5f);
        first = anim->serialize().toString();
        game::Host::setRoot(nullptr);
        lang::event::process(0);
    }

    util::JSON saved;
    saved.parse(first);
    lang::Ptr<game::Animation> again(new game::Animation());
    if (!again->load(saved)) {
        std::fprintf(stderr, "a saved animation did not load back:\n%s\n", first.c_str());
        std::abort();
    }
    const std::string second = again->serialize().toString();
    // Compared as read back: the writer escapes text that is not UTF-8, so
    // the first save's member order is that of the raw keys.
    if (second != saved.toString()) {
        std::fprintf(stderr, "save, load, save differs:\n%s\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    game::Host::reset();
    lang::event::process(0);
    mockup::AnimationResource::setSpriteProvider(nullptr);
    return 0;
}
