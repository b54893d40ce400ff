#pragma once

#include <cstdint>

#include "pemberlock/physics/ContactHandlers.h"

struct b2Manifold;

// Which game objects may touch and which handler a contact of theirs runs:
// a 12 by 12 table indexed by the collider types of fixture A's and fixture
// B's objects (row, column).
class CollisionMatrix {
public:
    static constexpr int32_t TYPES = 12;

    using Handler = void (ContactHandlers::*)(b2Contact*);
    using PreSolveHandler = void (ContactHandlers::*)(b2Contact*, const b2Manifold*);

    struct Cell {
        bool collide = true;
        Handler begin = nullptr;
        Handler end = nullptr;
        PreSolveHandler preSolve = nullptr;
    };

    // Every cell collides, with no handlers.
    CollisionMatrix() = default;

    // The game's rules, filled in their fixed order (later steps overwrite).
    void init();

    static bool isType(int32_t type) { return type >= 0 && type < TYPES; }
    // Requires isType for both.
    const Cell& at(int32_t a, int32_t b) const { return cells[a][b]; }
    Cell& at(int32_t a, int32_t b) { return cells[a][b]; }

private:
    // Sets cells (i, j) and (j, i) alike.
    void setPair(int32_t i, int32_t j, bool collide, Handler begin);
    void setPair(int32_t i, int32_t j, bool collide, Handler begin, Handler end);
    void setCollide(int32_t i, int32_t j, bool collide);

    Cell cells[TYPES][TYPES];
};
