/*
 * Emits, moves and draws sprite particles held in three lists: in-game, menu and level. The add
 * methods, called from scripts or C++, all end in emit(), which limits the burst, gets the
 * system's record from systemFor() and appends particles with randomly drawn values. updateList()
 * then ages, moves and weeds out a list, and drawList() draws it through the context's shared
 * render state. Each particle keeps a pointer to its system's record in m_systems, so a record
 * must stay at its address while particles use it.
 */
#include "pemberlock/presentation/Particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/game/Anchor.h"
#include "engine/gr/Context.h"
#include "engine/lang/Log.h"
#include "pemberlock/physics/LuaFields.h"

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;
const game::Anchor kPivot{game::Anchor::VPIVOT, game::Anchor::HPIVOT};

// Into [0, 2 pi); a value that is not finite starts upright.
float reduceAngle(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    // fmod keeps the sign of its first argument, so -0.5 comes out as -0.5 and is lifted to about
    // 5.78 by the next line.
    float r = std::fmod(angle, kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    // Adding a full turn to a tiny negative value can round to exactly 2 pi, which is outside the
    // range and becomes 0.
    return r < kTwoPi ? r : 0.0f;
}

// A velocity that reaches the target at the end of the lifetime.
float toward(float target, float from, float lifeTime) {
    // From 100 to 400 in a lifetime of 2 gives 150 per second; a lifetime of zero or less gives no
    // movement instead of a division by zero.
    return lifeTime > 0.0f ? (target - from) / lifeTime : 0.0f;
}

}  // namespace

Particles::Particles(lua::LuaState* state, std::unique_ptr<ParticleOwner> owner, game::Resources* resources)
    : lua::LuaObject(state), m_owner(std::move(owner)), m_resources(resources) {
    registerMethod("addParticles", this, &Particles::luaAddParticles);
    registerMethod("addLevelParticles", this, &Particles::luaAddLevelParticles);
    registerMethod("setSoftLimit", this, &Particles::luaSetSoftLimit);
    registerMethod("setHardLimit", this, &Particles::luaSetHardLimit);
    registerMethod("clear", this, &Particles::luaClear);
    // Makes the methods registered above reachable from scripts as particles.addParticles and so
    // on.
    if (state && state->getGlobals()) state->getGlobals()->set("particles", static_cast<const lua::LuaTable&>(*this));
}

Particles::~Particles() = default;

void Particles::luaAddParticles(std::string name, float count, float x, float y, float width, float height,
                                float angle, bool ignoreLimits, bool toMenu) {
    addParticles(name, count, x, y, width, height, angle, ignoreLimits, toMenu);
}

void Particles::luaAddLevelParticles(std::string name, float count, float x, float y, float width, float height,
                                     float angle, bool ignoreLimits) {
    addLevelParticles(name, count, x, y, width, height, angle, ignoreLimits);
}

void Particles::luaSetSoftLimit(float limit, float factor) {
    // Script numbers arrive as floats: 99.9 becomes 99 and NaN becomes 0, so that the limit is
    // always a defined whole number.
    setSoftLimit(ParticleSystemData::wholeNumber(limit), factor);
}

void Particles::luaSetHardLimit(float limit) {
    setHardLimit(ParticleSystemData::wholeNumber(limit));
}

void Particles::luaClear(std::string listName) {
    clear(listName);
}

void Particles::addParticles(const std::string& name, float count, float x, float y, float width, float height,
                             float angle, bool ignoreLimits, bool toMenu) {
    emit(name, count, x, y, width, height, angle, ignoreLimits, toMenu ? MENU : IN_GAME, 0, 0.0f);
}

void Particles::addParticlesRotated(const std::string& name, float count, float x, float y, float width,
                                    float height, float angle, bool ignoreLimits, bool toMenu, float rotation) {
    emit(name, count, x, y, width, height, angle, ignoreLimits, toMenu ? MENU : IN_GAME, 0, rotation);
}

void Particles::addLevelParticles(const std::string& name, float count, float x, float y, float width,
                                  float height, float angle, bool ignoreLimits) {
    // Drawn once per call, so a whole burst lands in one layer: 0.7 gives layer 1, 0.5 gives layer
    // 2.
    const int32_t layer = random01() > 0.5f ? 1 : 2;
    emit(name, count, x, y, width, height, angle, ignoreLimits, LEVEL, layer, 0.0f);
}

void Particles::emit(const std::string& name, float count, float x, float y, float width, float height,
                     float angle, bool ignoreLimits, List target, int32_t layer, float rotation) {
    std::vector<ParticleData>& list = listOf(target);
    if (!ignoreLimits) {
        const float n = static_cast<float>(list.size());
        // The soft limit scales the whole burst, not just the excess, and the hard limit then cuts
        // what is left. With limits 100 and 120, factor 0.5 and 90 particles in the list, a count
        // of 40 becomes 20 and fits, while 80 becomes 40 and is cut to 30. A list already beyond
        // the hard limit makes the count negative.
        if (count + n > static_cast<float>(m_softLimit)) count *= m_softFactor;
        if (n + count > static_cast<float>(m_hardLimit)) count = static_cast<float>(m_hardLimit) - n;
    }
    // Written as a negated comparison so that NaN returns here too, along with zero and negative
    // counts.
    if (!(count > 0.0f)) return;
    // This cap holds even when ignoreLimits is set. The min keeps the unsigned subtraction from
    // wrapping around should the list be longer than the cap.
    const float room = static_cast<float>(MAX_PER_LIST - std::min(list.size(), MAX_PER_LIST));
    if (count > room) {
        lang::log::write("", __FILE__, "addParticles", __LINE__, lang::log::LEVEL_WARNING,
                         "A burst of %g particles of %s was cut to %g: a list holds at most %d",
                         static_cast<double>(count), name.c_str(), static_cast<double>(room),
                         static_cast<int>(MAX_PER_LIST));
        count = room;
        if (!(count > 0.0f)) return;
    }
    // Fetched once per burst and only when there is something to emit, since a system marked
    // alwaysLoad is read from the script again at each fetch.
    const ParticleSystemData& system = systemFor(name);

    // The angle turns only the birth rectangle around (x, y); it is not added to the emitter's
    // direction or to the particle's rotation.
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    // A double counter: a float count beyond int range must not overflow.
    for (double i = 0; i < static_cast<double>(count); ++i) {
        // A fractional count is rounded up by the loop: 2.5 runs for i = 0, 1 and 2.
        ParticleData p;
        p.systemName = name;
        p.system = &system;
        p.layer = layer;
        if (system.randomizeBirthPosition) {
            // The offsets reach half the width and height to either side of the centre. At an
            // angle of a quarter turn, u = 10 and v = 0 move the particle by 10 along y.
            const float u = width * (random01() - 0.5f), v = height * (random01() - 0.5f);
            p.x = x + u * cosA - v * sinA;
            p.y = y + u * sinA + v * cosA;
        } else {
            p.x = x;
            p.y = y;
        }
        float start = 0.0f;
        switch (system.emitter) {
        case ParticleSystemData::BOX:
            p.vx = random(system.minVelX, system.maxVelX);
            p.vy = random(system.minVelY, system.maxVelY);
            break;
        case ParticleSystemData::CIRCLE: {
            const float speed = random(system.minVel, system.maxVel);
            // Script angles are in degrees: a speed of 2 at 90 degrees gives vx of about 0 and vy
            // of 2.
            const float direction = random(system.minAngleEmitter, system.maxAngleEmitter) * kRadiansPerDegree;
            p.vx = speed * std::cos(direction);
            p.vy = speed * std::sin(direction);
            // A second, independent draw from the same range, so the starting rotation generally
            // differs from the direction of flight.
            start = random(system.minAngleEmitter, system.maxAngleEmitter) * kRadiansPerDegree;
            break;
        }
        default:
            // The bat emitter. The velocity depends on the birth position, which must therefore be
            // set by now; particles born apart still head for the same point.
            p.vx = toward(system.targetX, p.x, system.lifeTime);
            p.vy = toward(system.targetY, p.y, system.lifeTime);
            break;
        }
        // A target replaces the velocity the emitter chose, but keeps a circle's starting
        // rotation. Born at 100 with target 400, lifetime 2 and factor 0.5, a particle gets 75 per
        // second and ends at 250, gravity aside.
        if (system.hasTarget) {
            p.vx = system.killEarlyPercent * toward(system.targetX, p.x, system.lifeTime);
            p.vy = system.killEarlyPercent * toward(system.targetY, p.y, system.lifeTime);
        }
        p.rotation = reduceAngle(start + rotation);
        p.angularVelocity = random(system.minAngleVel, system.maxAngleVel);
        p.scaleBegin = random(system.minScaleBegin, system.maxScaleBegin);
        p.scaleEnd = random(system.minScaleEnd, system.maxScaleEnd);
        p.scale = p.scaleBegin;
        p.lifeTime = system.lifeTime;
        p.animateOverLifetime = system.animateOverLifetime;
        p.isCompoSprite = system.isCompoSprite;
        // A system without sprites makes particles that show nothing.
        if (!system.sprites.empty()) {
            // An animated system starts with its first sprite, matching the initial animationFrame
            // of 1. The others pick one at random for life: 0.6 with 4 sprites gives index 2.
            size_t pick = 0;
            if (!system.animateOverLifetime) {
                pick = static_cast<size_t>(random01() * static_cast<float>(system.sprites.size()));
                pick = std::min(pick, system.sprites.size() - 1);
            }
            p.spriteName = system.sprites[pick];
            lookUpSprite(p);
        }
        list.push_back(std::move(p));
    }
}

const ParticleSystemData& Particles::systemFor(const std::string& name) {
    // The script table is looked up even when the record is already cached, because alwaysLoad is
    // read from it each time.
    const lua::LuaTable table =
        m_owner->getTable().get<lua::LuaTable>("particleTable").get<lua::LuaTable>("particles").get<lua::LuaTable>(name);
    auto it = m_systems.find(name);
    const bool alwaysLoad = LuaFields::boolean(table, "alwaysLoad").value_or(false);
    if (it != m_systems.end() && !alwaysLoad) return it->second;
    gr::Context* context = m_owner->getContext();
    ParticleSystemData read = ParticleSystemData::read(table, name, context ? context->getWidth() : 0,
                                                       context ? context->getHeight() : 0);
    // In place: living particles keep pointing at their system's record.
    if (it == m_systems.end()) return m_systems.emplace(name, std::move(read)).first->second;
    // Living particles see the new gravity, sprites and loop count at their next update, while
    // values copied at birth, such as lifetime and scales, stay as they were.
    it->second = std::move(read);
    return it->second;
}

void Particles::lookUpSprite(ParticleData& p) {
    // Both pointers are reset first, so at most one is set afterwards and a failed lookup does not
    // leave the previous frame's picture in place.
    p.sprite = nullptr;
    p.compoSprite = nullptr;
    if (m_resources) {
        if (p.isCompoSprite) p.compoSprite = m_resources->getCompoSprite(p.spriteName);
        else p.sprite = m_resources->getSprite(p.spriteName);
    }
    // Without resources every name counts as missing. Such a particle still lives and moves, but
    // drawList() skips it.
    if (!p.sprite && !p.compoSprite) m_missingSprites[p.spriteName] = true;
}

void Particles::clear() {
    m_inGame.clear();
    m_menu.clear();
    m_level.clear();
}

void Particles::clear(const std::string& listName) {
    // The names are matched exactly, and an unknown one clears nothing.
    if (listName == "ingame") m_inGame.clear();
    else if (listName == "menu") m_menu.clear();
    else if (listName == "level") m_level.clear();
}

void Particles::update(float dt, bool menu) {
    // Each call moves just one of the two lists. Menu positions are screen pixels, where y above 0
    // is ordinary, so the ground test is off for them.
    if (menu) updateList(m_menu, dt, false);
    else updateList(m_inGame, dt, true);
}

void Particles::updateLevel(float dt) {
    updateList(m_level, dt, true);
}

void Particles::updateFrame(float dt, bool physicsEnabled, bool menuDrawnThisFrame) {
    // With physics on, the in-game and level lists advance and nothing is drawn here. With it off
    // they stand still and only the menu list advances, then is drawn unless the caller reports
    // that this was already done.
    if (physicsEnabled) {
        update(dt, false);
        updateLevel(dt);
        return;
    }
    update(dt, true);
    gr::Context* context = m_owner->getContext();
    if (menuDrawnThisFrame || !context) return;
    gr::Context::RenderState& state = context->getRenderState();
    // drawList() puts back the state it finds, so the context is left with this origin and unit
    // scale afterwards.
    state.x = 0.0f;
    state.y = 0.0f;
    state.scaleX = 1.0f;
    state.scaleY = 1.0f;
    draw(context, true);
}

void Particles::updateList(std::vector<ParticleData>& list, float dt, bool removeBelowGround) {
    // Survivors slide down to index kept in their old order, and the final resize drops the
    // leftover tail in one go.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        ParticleData& p = list[i];
        p.age += dt;
        // Tested before the move: a particle that crosses y = 0 in this step goes only at the next
        // update, and one whose age equals its lifetime is still kept.
        if (p.age > p.lifeTime || (removeBelowGround && p.y > 0.0f)) continue;
        const ParticleSystemData& s = *p.system;
        // Velocity changes before position, so this step already moves with the new speed: from
        // rest with gravity 10 and dt 0.1, vy becomes 1 and y grows by 0.1.
        p.vx += s.gravityX * dt;
        p.vy += s.gravityY * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.rotation += p.angularVelocity * dt;
        // The share of life spent, at most 1 because older particles were dropped above. A scale
        // going from 1 to 3 is 1.5 at a share of 0.25.
        const float lived = p.lifeTime > 0.0f ? p.age / p.lifeTime : 0.0f;
        p.scale = p.scaleBegin + (p.scaleEnd - p.scaleBegin) * lived;
        // The loop count must be positive here, or the upper bound of the clamp below would fall
        // under its lower bound of 1.
        if (p.animateOverLifetime && !s.sprites.empty() && s.animationLoop > 0) {
            const int64_t count = static_cast<int64_t>(s.sprites.size());
            const int64_t frames = count * s.animationLoop;
            // Frames count from 1 over all loops. With 3 sprites and 2 loops there are 6: a share
            // of 0.6 gives 3.6, hence frame 4, and (4 - 1) % 3 picks sprite 0 again. A share of 0
            // is raised to frame 1.
            const int64_t k =
                std::clamp(static_cast<int64_t>(std::ceil(static_cast<double>(lived) * static_cast<double>(frames))),
                           int64_t{1}, frames);
            if (k != p.animationFrame) {
                p.spriteName = s.sprites[static_cast<size_t>((k - 1) % count)];
                lookUpSprite(p);
                p.animationFrame = static_cast<int32_t>(k);
            }
        }
        // The test avoids moving an element onto itself, which could leave its strings with
        // unspecified contents.
        if (kept != i) list[kept] = std::move(p);
        ++kept;
    }
    list.resize(kept);
}

void Particles::draw(gr::Context* context, bool menu) {
    if (context) drawList(*context, menu ? m_menu : m_inGame, menu, 0);
}

void Particles::drawLevel(gr::Context* context, int layer) {
    if (context) drawList(*context, m_level, false, layer);
}

void Particles::drawLevel(int layer) {
    drawLevel(m_owner->getContext(), layer);
}

void Particles::drawMenu() {
    draw(m_owner->getContext(), true);
}

void Particles::drawInGame() {
    draw(m_owner->getContext(), false);
}

void Particles::drawList(gr::Context& context, const std::vector<ParticleData>& list, bool menu, int layer) {
    if (list.empty()) return;
    gr::Context::RenderState& state = context.getRenderState();
    // The loop overwrites position, scale, angle, matrix and pivot in the shared state; this copy
    // puts them back at the end.
    const gr::Context::RenderState saved = state;
    // Layer 2 is drawn at twice the scale of layer 1; 0 means no layer filter and a factor of 1.
    const float m = layer != 0 ? static_cast<float>(layer) : 1.0f;
    const float worldScale = m_owner->getWorldScale();
    const float left = m_owner->getTopLeftX(), top = m_owner->getTopLeftY();
    // Read for the menu only, so the other lists do not need this field in the script table.
    const float menuScale = menu ? static_cast<float>(m_owner->getTable().get<float>("g_menu_particle_scale")) : 0.0f;
    for (const ParticleData& p : list) {
        if (!p.sprite && !p.compoSprite) continue;
        if (layer != 0 && p.layer != layer) continue;
        const float s = p.scale;
        // Positions are divided by the scale: a zero or broken one has no picture.
        const float divisor = menu ? menuScale * s : s;
        if (divisor == 0.0f || !std::isfinite(divisor)) continue;
        if (menu) {
            // The position is divided by the same factor that scales the drawing, so the menu
            // scale changes a particle's size but not its place.
            state.x = 0.0f;
            state.y = 0.0f;
            state.scaleX = state.scaleY = menuScale * s;
        } else {
            // Camera and position are both divided by s, which the scale multiplies back in, so s
            // affects only the size. With p.x = 300, left = 100, s = 2, m = 1 and a world scale of
            // 0.5, (150 - 50) * 1 gives 100, the same as (300 - 100) * 0.5.
            state.x = -left / s;
            state.y = -top / s;
            state.scaleX = state.scaleY = m * worldScale * s;
        }
        const float c = std::cos(p.rotation), sn = std::sin(p.rotation);
        // The angle and the matrix describe the same rotation and have to be set together.
        state.angle = p.rotation;
        state.m00 = c;
        state.m01 = sn;
        state.m10 = -sn;
        state.m11 = c;
        if (p.sprite) {
            state.pivotX = static_cast<float>(p.sprite->getPivotX());
            state.pivotY = static_cast<float>(p.sprite->getPivotY());
            p.sprite->draw(&context, p.x / divisor, p.y / divisor, kPivot);
        } else {
            state.pivotX = static_cast<float>(p.compoSprite->getPivotX());
            state.pivotY = static_cast<float>(p.compoSprite->getPivotY());
            p.compoSprite->draw(&context, p.x / divisor, p.y / divisor, kPivot);
        }
    }
    state = saved;
}

// The shift keeps the upper bits of the random value: 0x80000000 becomes 8388608, which gives 0.5.
float Particles::random01() {
    // 24 random bits: exactly representable, always below 1.
    return static_cast<float>(m_random() >> 8) * (1.0f / 16777216.0f);
}

std::vector<ParticleData>& Particles::listOf(List list) {
    return list == MENU ? m_menu : list == LEVEL ? m_level : m_inGame;
}

const std::vector<ParticleData>& Particles::listOf(List list) const {
    return list == MENU ? m_menu : list == LEVEL ? m_level : m_inGame;
}

const ParticleSystemData* Particles::findSystem(const std::string& name) const {
    // Finds only records already read and, unlike systemFor(), does not touch the script.
    auto it = m_systems.find(name);
    return it == m_systems.end() ? nullptr : &it->second;
}
