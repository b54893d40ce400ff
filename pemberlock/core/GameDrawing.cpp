/*
 * Draws the world for the scripts through one shared 2D render state, and sets how objects look.
 * drawGame walks the physics' draw order, hands each visible object to drawObject or to the
 * cut-scene player, flushes the masked-image batches after each key and ends with the particles.
 * drawObject sets offset, scale, pivot and rotation anew for each object, as those of the one
 * before would otherwise carry over. Drawing reads sprite pointers cached in the object by
 * resolveSprite, so a changed sprite name has to be resolved again before it shows.
 */
#include "pemberlock/core/GameDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/game/CompoSprite.h"
#include "engine/game/Resources.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/lang/Log.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/SimpleDrawing.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/presentation/AnimationWrapper.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/presentation/MaskedImage.h"
#include "pemberlock/presentation/Particles.h"

namespace {

// Collider types the drawing treats apart.
constexpr int32_t DOUBLE_SIZE = 1;
// Both of these types bring the shots' trails up before them and can be scaled by their own
// parallax factors.
constexpr int32_t PARALLAX_A = 3;
constexpr int32_t PARALLAX_B = 4;
constexpr int32_t PASS_THROUGH = 5;
constexpr int32_t EDITOR_ONLY = 7;

// One step of the physics world, and steps per second as the dots count them.
constexpr float STEP = 1.0f / 30.0f;
// The reciprocal of STEP in float arithmetic: 1/30 is rounded up to about 0.033333335, which gives
// slightly less than 30.
constexpr float STEPS_PER_SECOND = 29.999998f;

// Keeps the angle and its matrix in step, since the state holds both. Angle 0 gives the identity.
void setRotation(gr::Context::RenderState& rs, float angle) {
    rs.angle = angle;
    rs.m00 = std::cos(angle);
    rs.m01 = std::sin(angle);
    rs.m10 = -std::sin(angle);
    rs.m11 = std::cos(angle);
}

// A plain sprite goes before a composite one; resolveSprite sets at most one of the two.
void drawLook(gr::Context* context, const GameObject& o, float x, float y) {
    if (o.spriteRef)
        o.spriteRef->draw(context, x, y, game::Anchor());
    else if (o.compoSpriteRef)
        o.compoSpriteRef->draw(context, x, y, game::Anchor());
}

// Draws one object; true when it went to a masked-image batch.
bool drawObject(GameLua& lua, gr::Context* context, const GameObject& o, float W, bool& trajectoriesDrawn) {
    gr::Context::RenderState& rs = context->getRenderState();
    const float tlx = lua.getTopLeftX(), tly = lua.getTopLeftY();
    float px = o.x * GameDrawing::WORLD_PIXELS, py = o.y * GameDrawing::WORLD_PIXELS;
    // The state takes the view's offset and scale, so looks are drawn at world pixels. An object
    // at x = 3 has px = 60; with the left edge at 10 and W = 2 it appears at (60 - 10) x 2 = 100.
    rs.x = -tlx;
    rs.y = -tly;
    rs.scaleX = rs.scaleY = W;
    // drawGame has checked that one of the two looks exists, so the composite needs no test of its
    // own.
    if (o.spriteRef) {
        rs.pivotX = float(o.spriteRef->getPivotX());
        rs.pivotY = float(o.spriteRef->getPivotY());
    } else {
        rs.pivotX = float(o.compoSpriteRef->getPivotX());
        rs.pivotY = float(o.compoSpriteRef->getPivotY());
    }
    const bool parallaxType = o.colliderType == PARALLAX_A || o.colliderType == PARALLAX_B;
    if (parallaxType && !trajectoriesDrawn) {
        // The shots' trails go below the first parallax object, unturned.
        setRotation(rs, 0);
        lua.drawTrajectories();
        // The flag lives in drawGame for one frame, so further parallax objects do not draw the
        // trails again.
        trajectoriesDrawn = true;
    }
    // Set after the trails, which needed angle 0.
    setRotation(rs, o.angle);

    const float mass = o.body ? o.body->GetMass() : 0.0f;
    // An object without a body counts as mass 0, so a plain sprite with a texture and no body goes
    // to the textured batch as well.
    if (o.backgroundMask || (mass == 0 && o.texture && o.spriteRef)) {
        MaskedImage* batch = o.backgroundMask ? lua.getBackgroundMaskBatch() : lua.getTexturedObjectBatch();
        if (batch) batch->draw(px, py, o.texture.get(), o.spriteRef.get());
        return true;
    }
    if (o.colliderType == PASS_THROUGH) {
        // Two copies, each 5 world pixels from the centre along passThroughAngle: at angle 0 and
        // px = 60 they lie at 55 and 65. This returns before the scale steps below, so scaleX and
        // scaleY have no effect on this type.
        const float dx = 5 * std::cos(o.passThroughAngle), dy = 5 * std::sin(o.passThroughAngle);
        drawLook(context, o, px - dx, py - dy);
        drawLook(context, o, px + dx, py + dy);
        return false;
    }
    if (parallaxType && o.parallax) {
        const float f1 = o.parallaxFactors[0], f2 = o.parallaxFactors[1];
        // The factor cancels out of the position and stays in the size. With px = 60, tlx = 10 and
        // f1 = 0.5, px becomes 100 and is drawn at scale 0.5 W, which is 50 W, the same place as
        // without parallax. The factors must not be 0.
        px = (px - tlx) / f1;
        py = (py - tly) / f2;
        rs.x = rs.y = 0;
        rs.scaleX = W * f1;
        rs.scaleY = W * f2;
    }
    if (o.scaleX != 1 || o.scaleY != 1) {
        // Position and offset are divided by what the scale is multiplied by, so the object grows
        // in place: px = 60 and rs.x = -10 at scaleX 2 give (30 - 5) x 2 W, still 50 W. Neither
        // scale may be 0.
        px /= o.scaleX;
        py /= o.scaleY;
        rs.x /= o.scaleX;
        rs.y /= o.scaleY;
        rs.pivotX /= o.scaleX;
        rs.pivotY /= o.scaleY;
        rs.scaleX *= o.scaleX;
        rs.scaleY *= o.scaleY;
    } else if (o.colliderType == DOUBLE_SIZE) {
        // The same cancelling with a fixed factor of 2. It applies only while both scales are 1,
        // so an object's own scale replaces the doubling.
        px = o.x * GameDrawing::WORLD_PIXELS / 2;
        py = o.y * GameDrawing::WORLD_PIXELS / 2;
        rs.x /= 2;
        rs.y /= 2;
        rs.scaleX = rs.scaleY = 2 * W;
    }
    drawLook(context, o, px, py);
    return false;
}

// A flash-animation object shows the cut-scene loaded under its name, placed,
// turned and scaled as the object. Without one it shows nothing: asking the
// player would log four errors every frame.
void drawFlashAnimation(GameLua& lua, const GameObject& o, float W) {
    AnimationWrapper* player = lua.getAnimationWrapper();
    if (!player || !player->isLoaded(o.name)) return;
    // The player gets finished screen pixels, worked out here instead of through the render
    // state's offset and scale.
    player->setTranslation(o.name, (o.x * GameDrawing::WORLD_PIXELS - lua.getTopLeftX()) * W,
                           (o.y * GameDrawing::WORLD_PIXELS - lua.getTopLeftY()) * W);
    player->setRotation(o.name, -o.angle);
    player->setScale(o.name, o.scaleX * W, o.scaleY * W);
    player->draw(o.name);
}

}  // namespace

uint32_t GameDrawing::colourWord(float r, float g, float b, float a) {
    // The limit comes before the cast, because casting a float beyond the integer's range is
    // undefined. For example r = 255, g = 128.9, b = 0, a = 255 gives 0xFFFF8000.
    auto channel = [](float v) -> uint32_t { return v > 0 ? uint32_t(std::min(v, 255.0f)) : 0u; };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void GameDrawing::drawGame(GameLua& lua) {
    gr::Context* context = lua.getContext();
    if (!context) return;
    const float W = lua.getWorldScale();
    gr::Context::RenderState& rs = context->getRenderState();
    rs.scaleX = rs.scaleY = W;
    const bool extraDraws = lua.get<bool>("hasExtraZOrderedDraws");
    GamePhysics& physics = lua.getPhysics();
    bool trajectoriesDrawn = false;

    // The scripts may create and remove objects from drawZOrdered: the keys
    // are looked up afresh and each key's list is copied before its walk.
    bool first = true;
    int32_t key = 0;
    while (true) {
        // upper_bound finds the next higher key even when the one just drawn has been removed
        // meanwhile. A key added below it waits for the next frame.
        auto it = first ? physics.drawOrder.begin() : physics.drawOrder.upper_bound(key);
        if (it == physics.drawOrder.end()) break;
        first = false;
        key = it->first;
        if (extraDraws) lua.call("drawZOrdered", float(key));
        auto list = physics.drawOrder.find(key);
        // key has already moved on, so skipping a list that the hook removed cannot repeat it.
        if (list == physics.drawOrder.end()) continue;
        const std::vector<std::string> names = list->second;
        bool batched = false;
        for (const std::string& name : names) {
            const GameObject* o = physics.find(name);
            // The copied names may include an object removed since the copy, so each is looked up
            // right before its use.
            if (!o || !o->visible) continue;
            if (o->flashAnimation) {
                drawFlashAnimation(lua, *o, W);
                continue;
            }
            if (!o->spriteRef && !o->compoSpriteRef) continue;
            if (o->colliderType == EDITOR_ONLY && !lua.isEditing()) continue;
            // A short-circuiting "or" in place of |= would stop drawing objects after the first
            // batched one.
            batched |= drawObject(lua, context, *o, W, trajectoriesDrawn);
        }
        if (batched) {
            // Flushed within the key, so that objects of higher keys lie on top of these images.
            if (MaskedImage* masks = lua.getBackgroundMaskBatch()) masks->flush();
            if (MaskedImage* textured = lua.getTexturedObjectBatch()) textured->flush();
        }
    }

    // The last object leaves its own offset and scale behind; the particles need the plain world
    // view back.
    rs.x = -lua.getTopLeftX();
    rs.y = -lua.getTopLeftY();
    rs.scaleX = rs.scaleY = W;
    if (Particles* particles = lua.getParticles()) particles->drawInGame();
}

void GameDrawing::drawTrajectories(GameLua& lua) {
    game::Resources* resources = lua.getResources();
    if (!resources || !lua.getContext()) return;
    const Trajectories& trails = lua.getTrajectories();
    for (int32_t i = 0; i < Trajectories::LISTS; ++i) {
        // Three dot lists share one set of sprites: lists 0 to 2 use set 0 and lists 3 to 5 use
        // set 1.
        const std::vector<std::string>& names = trails.sprites[i / 3];
        // With two names the dots alternate 0, 1, 0, 1; with four they run 0, 1, 2, 0, and the
        // fourth name is left for the puffs.
        const size_t cycle = std::min<size_t>(names.size(), 3);
        if (cycle > 0) {
            size_t next = 0;
            for (const b2Vec2& dot : trails.dots[i]) {
                resources->drawSprite(names[next], dot.x, dot.y, game::Anchor());
                next = (next + 1) % cycle;
            }
        }
        if (names.size() > 3)
            for (const b2Vec2& puff : trails.puffs[i])
                resources->drawSprite(names[3], puff.x, puff.y, game::Anchor());
    }
}

void GameDrawing::drawLine(gr::Context& context, float x1, float y1, float x2, float y2, float width, float r,
                           float g, float b, float a) {
    context.drawLine(colourWord(r, g, b, a), SimpleDrawing::pixel(x1), SimpleDrawing::pixel(y1), SimpleDrawing::pixel(x2),
                     SimpleDrawing::pixel(y2), SimpleDrawing::pixel(width));
}

// The two points are opposite corners, in either order.
void GameDrawing::drawRectLines(gr::Context& context, float x1, float y1, float x2, float y2, float width, float r,
                                float g, float b, float a) {
    drawLine(context, x1, y1, x2, y1, width, r, g, b, a);
    drawLine(context, x1, y1, x1, y2, width, r, g, b, a);
    drawLine(context, x1, y2, x2, y2, width, r, g, b, a);
    drawLine(context, x2, y1, x2, y2, width, r, g, b, a);
}

// Predicts the shot's flight over 3 seconds by adding up physics steps, and draws a dot for every
// 0.2 seconds of it. The dots shrink with time and move along the path as g_sling_scope_animation
// grows.
void GameDrawing::drawSlingScope(GameLua& lua, float vx, float vy, float force) {
    gr::Context* context = lua.getContext();
    game::Resources* resources = lua.getResources();
    if (!context || !resources) return;
    b2Vec2 v(vx, vy);
    // The engine's limit is a distance per step: 2 units a step is about 60 units a second. A
    // faster launch is shortened to that and keeps its direction.
    const float maxSpeed = GamePhysics::getMaxTranslation() * STEPS_PER_SECOND;
    if (v.Length() > maxSpeed) v *= maxSpeed / v.Length();

    const lua::LuaTable rubberBand = lua.get<lua::LuaTable>("rubberBandPos");
    const float rx = rubberBand.get<float>("x"), ry = rubberBand.get<float>("y");
    const float phase = lua.get<float>("g_sling_scope_animation");
    const float F = lua.get<float>("physicsToWorld");

    // Velocity as the distance of one step. G and C below are what gravity and the extra force add
    // to the vertical distance with each further step.
    const b2Vec2 D = STEP * v;
    b2World* world = lua.getPhysics().getWorld();
    const float G = (world ? world->GetGravity().y : 0.0f) * STEP * STEP;
    float C = 0;
    if (std::fabs(force) > 0.01f) {
        const GameObject* projectile = lua.getPhysics().find(lua.get<std::string>("currentProjectileName"));
        const float mass = projectile && projectile->body ? projectile->body->GetMass() : 0.0f;
        // Needs a positive mass to divide by; without a projectile or its body the force is left
        // out.
        if (mass > 0) C = force * STEP * STEP / mass;
    }

    gr::Context::RenderState& rs = context->getRenderState();
    const float savedX = rs.x, savedY = rs.y, savedScaleX = rs.scaleX, savedScaleY = rs.scaleY;
    // The destructor puts the state back even when drawing a sprite throws.
    struct Restore {
        gr::Context::RenderState& rs;
        float x, y, sx, sy;
        ~Restore() {
            rs.x = x;
            rs.y = y;
            rs.scaleX = sx;
            rs.scaleY = sy;
        }
    } restore{rs, savedX, savedY, savedScaleX, savedScaleY};

    // Phase 0.5 starts the dots at 0.1 s, and phase 1 is back at 0, where each dot has reached the
    // place of its neighbour, so the motion has no visible jump.
    const float start = std::fmod(phase * 0.2f, 0.2f);
    // Counted steps: a NaN or huge phase cannot make the loop run away.
    for (int i = 0; i < 16; ++i) {
        const float t = start + 0.2f * float(i);
        if (!(t < 3.0f)) break;
        const float steps = t * STEPS_PER_SECOND;
        const float n = std::floor(steps), f = steps - n;
        // Step k adds the acceleration k times, so k steps add it k(k + 1)/2 times: after 3 steps
        // the height is ry + 3 D.y + 6 (G + C).
        auto stepY = [&](float k) { return ry + k * D.y + (G + C) * k * (k + 1) / 2; };
        const float pointX = rx + n * D.x + f * D.x;
        // Between two whole steps the dot lies on the straight line joining them.
        const float pointY = stepY(n) + f * (stepY(n + 1) - stepY(n));
        // Falls from 1 towards 0: at t = 1.5 a dot has half its size. Offset and position are
        // divided by k, so the smaller scale does not move the dot, and t < 3 keeps k above 0.
        const float k = 1 - t / 3;
        rs.x = savedX / k;
        rs.y = savedY / k;
        rs.scaleX = savedScaleX * k;
        rs.scaleY = savedScaleY * k;
        // A dot at time 0 would sit on the band's own position.
        if (t != 0) resources->drawSprite("PARTICLE_SLINGDOT", F * pointX / k, F * pointY / k, game::Anchor());
    }
}

void GameDrawing::drawRubberband(GameLua& lua, float x1, float y1, float x2, float y2, float width,
                                 const std::string& spriteName) {
    gr::Context* context = lua.getContext();
    game::Resources* resources = lua.getResources();
    if (!context || !resources) return;
    game::SpriteSheet* sheet = resources->findSpriteSheetBySprite(spriteName);
    game::Sprite* sprite = sheet ? sheet->findSprite(spriteName) : nullptr;
    gr::Image* image = sheet ? sheet->getImage() : nullptr;
    if (!sprite || !image) return;
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Also turns away NaN and infinite lengths; the division below needs a positive one.
    if (!(length > 0) || !std::isfinite(length)) return;
    // Half the width at right angles to the band. From (0, 0) to (10, 0) with width 4 the offset
    // is (0, -2), so the quad reaches from y = -2 to y = 2.
    const float ox = dy * width / 2 / length, oy = -dx * width / 2 / length;
    const math::float3 corners[4] = {{x1 + ox, y1 + oy, 0}, {x2 + ox, y2 + oy, 0}, {x1 - ox, y1 - oy, 0},
                                     {x2 - ox, y2 - oy, 0}};
    image->drawQuad(context, corners, sprite->getTexCoords(), nullptr);
}

GameObject* GameDrawing::findObject(GameLua& lua, const std::string& name) {
    GameObject* o = lua.getPhysics().find(name);
    if (!o)
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "No game object %s",
                         name.c_str());
    return o;
}

bool GameDrawing::resolveSprite(game::Resources* resources, GameObject& object) {
    // Cleared first, so a failed lookup does not leave the old look in place.
    object.spriteRef = nullptr;
    object.compoSpriteRef = nullptr;
    if (object.sprite.empty()) return true;
    if (!resources) return false;
    object.spriteRef = resources->getSprite(object.sprite);
    if (!object.spriteRef) object.compoSpriteRef = resources->getCompoSprite(object.sprite);
    return object.spriteRef || object.compoSpriteRef;
}

void GameDrawing::setSprite(GameLua& lua, GameObject& object, const std::string& sprite) {
    object.sprite = sprite;
    lua::LuaTable world = lua.getPhysics().getWorldTable();
    // The world table has to follow object.sprite, as the scripts read the name there. It needs an
    // entry under the object's name.
    world.get<lua::LuaTable>(object.name).set("sprite", sprite);
    if (!resolveSprite(lua.getResources(), object))
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Sprite %s not found for game object %s", sprite.c_str(), object.name.c_str());
}

void GameDrawing::setTexture(GameLua& lua, GameObject& object, const std::string& texture) {
    game::SpriteSheet* sheet = lua.getResources() ? lua.getResources()->findSpriteSheet(texture) : nullptr;
    object.texture = sheet ? sheet->getImage() : nullptr;
    // The name is kept even when no sheet has it; drawObject goes by the image, so the object then
    // counts as untextured.
    object.textureName = texture;
}

void GameDrawing::setSleeping(GameObject& object, bool sleeping) {
    if (object.body) object.body->SetAwake(!sleeping);
}
