#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <box2d/box2d.h>

class GameObject;
class GamePhysics;

// The trails of dots and puffs that the last two shots left: trajectory A
// uses lists 0 to 2, trajectory B lists 3 to 5; each list has its dots and
// its puffs, in world pixels.
class Trajectories {
public:
    static constexpr int32_t LISTS = 6;

    // The current trajectory (A) gets the default trail sprites.
    Trajectories();

    // Switches to the other trajectory and empties it.
    void startNew();
    // n is 1 to 3 (a list of the current trajectory); other values are
    // refused (logged) and nothing is written.
    bool addDot(float n, float x, float y);
    bool addPuff(float n, float x, float y);

    // Appends the positions of the flying projectiles (the scripts'
    // "flyingProjectile" and up to two "otherProjectiles") that moved more
    // than about 31.6 pixels since their last dot; source gives an object's
    // position in physics units.
    void record(const GamePhysics& physics, const std::function<b2Vec2(const GameObject&)>& source);

    int32_t currentTrajectory = 0;
    std::vector<b2Vec2> dots[LISTS];
    std::vector<b2Vec2> puffs[LISTS];
    std::vector<std::string> sprites[2];

private:
    bool listFor(float n, int32_t& list) const;
};
