#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/game/Transform.h"
#include "engine/game/animation/ApplyEvent.h"
#include "engine/game/animation/Control.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/presentation/AnimationSkins.h"

namespace framework {
class App;
}
namespace game {
class Resources;
class Entity;
class CameraComponent;
class Component;
namespace animation {
class StateBase;
}
}  // namespace game
namespace gr {
class Context;
}

// The cut-scene player, the scripts' "AnimationWrapperNative". Each cut-scene
// is an encrypted ".anim.json" scene with its ".skins.json" companion, loaded
// under a tag as root > tag (with the tag's camera) > tag_transformer >
// scene. The player owns the scene world (game::Host) while cut-scenes are
// loaded: it advances it in update and draws each cut-scene with its own
// camera in draw.
//
// A cut-scene file that cannot be read (missing, not decrypting, bad JSON,
// values of the wrong kind, unknown component types) is logged and refused:
// nothing of it enters the world and a cut-scene already under its tag stays.
//
// Main thread only.
class AnimationWrapper : public lang::Object {
public:
    // What the player needs of the game.
    struct Owner {
        lua::LuaState* state = nullptr;
        gr::Context* context = nullptr;
        // Resolves bundle names (its data folder); null: names are used as
        // they are.
        framework::App* app = nullptr;
        // Sprites of cut-scenes and skins are found here.
        game::Resources* resources = nullptr;
        // The data-file key the cut-scene files are encrypted with.
        std::vector<uint8_t> dataFileKey;
    };

    // Publishes the Lua global "AnimationWrapperNative".
    explicit AnimationWrapper(Owner owner);
    // Empties the scene world (game::Host::reset) first.
    ~AnimationWrapper() override;
    AnimationWrapper(const AnimationWrapper&) = delete;
    AnimationWrapper& operator=(const AnimationWrapper&) = delete;

    // The script methods.
    void loadFromBundle(const std::string& tag, const std::string& file);
    void loadFromAppData(const std::string& tag, const std::string& file);
    void close(const std::string& tag);
    void closeAll();
    bool isPlaying(const std::string& tag);
    // A cut-scene is loaded under tag (asked without logging).
    bool isLoaded(const std::string& tag) const;
    void start(const std::string& tag, const std::string& action, const std::string& mode);
    void stop(const std::string& tag, const std::string& action);
    void stopAll();
    void pause(const std::string& tag);
    void resume(const std::string& tag);
    void setSpeed(const std::string& tag, float speed);
    void seek(const std::string& tag, float seconds);
    void setTranslation(const std::string& tag, float x, float y);
    void setRotation(const std::string& tag, float angle);
    void setScale(const std::string& tag, float sx, float sy);
    void update(float dt);
    void draw(const std::string& tag);
    void setPlaybackEvent(const std::string& tag, const std::string& action, const std::string& mode,
                          const lua::LuaFunction& callback);
    void setSkin(const std::string& tag, const std::string& skin);

    // Turns the two files' plain bytes into the cut-scene of tag. Throws
    // what the JSON reader and the scene loader throw; nothing enters the
    // world then.
    void loadScene(const std::string& tag, const std::vector<uint8_t>& animation,
                   const std::vector<uint8_t>& skins);

    // The tag's entity below the root, its scene entity and its camera; null
    // when missing (findScene and findCamera log).
    game::Entity* findTagEntity(const std::string& tag) const;
    game::Entity* findScene(const std::string& tag) const;
    game::CameraComponent* findCamera(const std::string& tag, const std::string& caller) const;
    lua::LuaObject* getLuaObject() const { return m_lua.get(); }
    const std::map<std::string, lang::Ptr<game::animation::Control>>& getPlaying() const { return m_playing; }
    AnimationSkins* getSkins(const std::string& tag) const;

    // A spine event's text "name:int:number:text" in its four parts, split
    // as the timelines write them: "hit" alone gives hit, 0, 0, hit.
    struct SpineEvent {
        std::string name;
        int32_t integer = 0;
        float number = 0.0f;
        std::string text;
    };
    static SpineEvent parseSpineEvent(const std::string& value);
    // The skins file beside an animation file: its last 10 characters
    // (".anim.json") replaced by ".skins.json"; empty for a name too short.
    static std::string skinsFileName(const std::string& animationFile);

private:
    // The entity queries, reading (tag, entity name) and pushing two numbers.
    int getEntityPosition(lua::LuaState* s);
    int getEntityWorldPosition(lua::LuaState* s);
    int getEntityScale(lua::LuaState* s);
    int getEntityWorldScale(lua::LuaState* s);
    game::Entity* findEntity(lua::LuaState* s, game::Transform& local, game::Transform& relative);
    // The translation or the column lengths of the entity's local transform
    // or of its transform relative to the scene entity.
    int pushEntityQuery(lua::LuaState* s, bool relativeToScene, bool scale);

    // Reads both files, then loads; a failure is logged and refused.
    void load(const std::string& tag, const std::string& file, bool bundle);
    std::vector<uint8_t> readFile(const std::string& file, bool bundle) const;
    void createRoot();

    // Tree listeners of a scene entity.
    void onCustomSpriteAttached(game::Component* c);
    void onEntityAdded(game::Entity* e);
    void onAnimationAttached(game::Component* c);

    // The apply handlers of "alpha", "sprite", "zOrder" and "spineEvent".
    void applyAlpha(game::animation::ApplyEvent event, game::Entity* entity, game::animation::StateBase* state);
    void applySprite(game::animation::ApplyEvent event, game::Entity* entity, game::animation::StateBase* state);
    void applyZOrder(game::animation::ApplyEvent event, game::Entity* entity, game::animation::StateBase* state);
    void applySpineEvent(game::animation::ApplyEvent event, game::Entity* entity, game::animation::StateBase* state);
    void applySkinAttachment(game::Entity* entity, const std::string& attachment);

    // End handlers of a started control.
    void onRepeat(int32_t reason, game::animation::Control* control);
    void onOnce(int32_t reason, game::animation::Control* control);

    void stopScene(game::Entity* scene, const std::string& action);
    static float clipsDuration(const game::animation::Control* control);

    std::map<std::string, lang::Ptr<game::animation::Control>> m_playing;
    std::map<std::string, lang::Ptr<AnimationSkins>> m_skins;
    lang::Ptr<lua::LuaObject> m_lua;
    Owner m_owner;
    std::string m_loadingTag;
};
