/*
 * Passes the effects that the physics and the portals ask for on to the particles, the audio, the
 * cut-scene player and the sprite lookup. Each call fetches its target from GameLua, and an effect
 * whose target is not there is dropped without a message. Particles and sounds run inside guarded,
 * which logs a failure and goes on.
 */
#include "pemberlock/core/GameEffectsHost.h"

#include <exception>

#include "engine/game/Resources.h"
#include "engine/lang/Log.h"
#include "pemberlock/core/GameDrawing.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/presentation/AnimationWrapper.h"
#include "pemberlock/presentation/Particles.h"

namespace {

// A portal or an object naming a particle system the scripts lack, or a
// sound with no audio output, must not end the physics step it happens in.
template <class F>
void guarded(const char* what, const std::string& id, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // The class is named by hand, since __func__ would give the name of this template's
        // function.
        lang::log::write("", __FILE__, "GameEffectsHost", __LINE__, lang::log::LEVEL_WARNING,
                         "%s %s not played: %s", what, id.c_str(), e.what());
    }
}

}  // namespace

// rotation counts only when rotated is true.
void GameEffectsHost::addParticles(const std::string& id, float x, float y, bool rotated, float rotation) {
    Particles* particles = m_lua.getParticles();
    if (!particles) return;
    guarded("Particles", id, [&] {
        if (rotated)
            particles->addParticlesRotated(id, 1, x, y, 0, 0, 0, false, false, rotation);
        else
            particles->addParticles(id, 1, x, y, 0, 0, 0, false, false);
    });
}

void GameEffectsHost::playAudio(const std::string& id, float volume) {
    game::Resources* resources = m_lua.getResources();
    if (!resources) return;
    guarded("Sound", id, [&] { resources->playAudio(id, volume, false, 0); });
}

void GameEffectsHost::closeFlashAnimation(const std::string& name) {
    if (AnimationWrapper* player = m_lua.getAnimationWrapper()) player->close(name);
}

bool GameEffectsHost::resolveSprite(GameObject& object) {
    return GameDrawing::resolveSprite(m_lua.getResources(), object);
}
