/*
 * Holds the fixed table of component classes that scene documents may name and compares it with
 * what this program has registered. missingSceneClasses walks the table, asks the Host's component
 * factory about the entries that are not pending, then asks TimelineBase about a short list of
 * timeline types. Nothing is registered here, so the answer is only meaningful once registration
 * has run.
 */
#include "engine/game/SceneClasses.h"

#include "engine/game/ComponentFactory.h"
#include "engine/game/Host.h"
#include "engine/game/animation/TimelineBase.h"

namespace game {

const std::vector<SceneClass>& sceneClasses() {
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // between calls.
    static const std::vector<SceneClass> classes = {
        {"game::EntityEventComponent", "scene", false},
        {"game::GraphicsSystemComponent", "scene", false},
        {"game::SpriteComponent", "scene", false},
        {"game::StateComponent", "scene: state component", false},
        {"game::TagComponent", "scene", false},
        {"game::TagSystemComponent", "scene", false},
        {"game::CameraComponent", "scene", false},
        {"game::Animation", "scene: animation", false},
        {"game::AnimationSystemComponent", "scene: animation", false},
        {"game::AudioListenerComponent", "audio", true},
        {"game::AudioSourceComponent", "audio", true},
        {"game::AudioSystemComponent", "audio", true},
        {"game::ResourceScope", "2D assets and resources", false},
        {"game::SpriteComponentCustom", "game presentation", true},
        {"game::CallbackComponent", "game presentation", true},
        {"game::AnimationIDComponent", "game presentation", true},
    };
    return classes;
}

std::vector<std::string> missingSceneClasses() {
    std::vector<std::string> missing;
    const ComponentFactory& factory = Host::getComponentFactory();
    // A pending entry is never looked up: game::AudioSourceComponent goes unreported even when the
    // factory lacks it, while game::TagComponent would be listed.
    for (const SceneClass& c : sceneClasses())
        if (!c.pending && !factory.has(c.name)) missing.push_back(c.name);
    // Timeline types register themselves the same way; animation documents
    // name them.
    for (const char* type : {"CurveFloat", "CurveFloat2", "DiscreteInt", "DiscreteString", "DiscreteSprite"})
        if (!animation::TimelineBase::isRegistered(type)) missing.push_back(std::string("timeline type ") + type);
    return missing;
}

}  // namespace game
