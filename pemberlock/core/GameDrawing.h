#pragma once

#include <cstdint>
#include <string>

#include "engine/gr/Context.h"

namespace game {
class Resources;
}
class GameLua;
class GameObject;

// The game's own pictures drawn for the scripts: the objects in draw order
// through the context's 2D render state, lines, the sling's aiming dots and
// the rubber band; and how an object looks (sprite, texture). Screen pixels
// are (world pixels - top-left) x world scale; one physics unit is 20 world
// pixels. Main thread only.
class GameDrawing {
public:
    static constexpr float WORLD_PIXELS = 20.0f;

    // Every visible object in draw order (lowest key first, creation order
    // within a key), the masked-image batches after each key, then the
    // particles' in-game list.
    static void drawGame(GameLua& gameLua);
    // The recorded shots: dot list i (0 to 5) cycles through the first three
    // trail sprites of its trajectory, starting again for every list; its
    // puffs take the fourth. A shorter sprite list draws what it names.
    static void drawTrajectories(GameLua& gameLua);
    // Channels 0 to 255 into 0xAARRGGBB (truncated; outside values are held
    // to the nearest end, NaN is 0).
    static uint32_t colourWord(float r, float g, float b, float a);
    static void drawLine(gr::Context& context, float x1, float y1, float x2, float y2, float width, float r, float g,
                         float b, float a);
    static void drawRectLines(gr::Context& context, float x1, float y1, float x2, float y2, float width, float r,
                              float g, float b, float a);
    static void drawSlingScope(GameLua& gameLua, float vx, float vy, float force);
    static void drawRubberband(GameLua& gameLua, float x1, float y1, float x2, float y2, float width,
                               const std::string& sprite);

    // The object of that name; null after a warning when there is none (no
    // object is made for it).
    static GameObject* findObject(GameLua& gameLua, const std::string& name);
    // The object's sprite (else composite) of object.sprite from the
    // resources; false when the name is not empty and neither exists.
    static bool resolveSprite(game::Resources* resources, GameObject& object);
    // The object's sprite name (also in objects.world), resolved; an unknown
    // sprite is logged.
    static void setSprite(GameLua& gameLua, GameObject& object, const std::string& sprite);
    // The image of the sheet of that key; none when no sheet has it.
    static void setTexture(GameLua& gameLua, GameObject& object, const std::string& texture);
    // Box2D's sleep (awake off, sleep time, velocities, force and torque 0)
    // or wake (awake on, sleep time 0).
    static void setSleeping(GameObject& object, bool sleeping);
};
