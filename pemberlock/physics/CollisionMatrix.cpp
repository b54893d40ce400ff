/*
 * Fills the table of collider type pairs, writing each rule to both mirrored cells so that the
 * order of the two fixtures does not matter. init() goes from broad rules to special ones, and a
 * later rule replaces what an earlier one wrote, so its steps cannot be reordered freely.
 */
#include "pemberlock/physics/CollisionMatrix.h"

void CollisionMatrix::setPair(int32_t i, int32_t j, bool collide, Handler begin) {
    cells[i][j].collide = cells[j][i].collide = collide;
    cells[i][j].begin = cells[j][i].begin = begin;
}

void CollisionMatrix::setPair(int32_t i, int32_t j, bool collide, Handler begin, Handler end) {
    setPair(i, j, collide, begin);
    cells[i][j].end = cells[j][i].end = end;
}

// Leaves the handlers of the pair as they are.
void CollisionMatrix::setCollide(int32_t i, int32_t j, bool collide) {
    cells[i][j].collide = cells[j][i].collide = collide;
}

void CollisionMatrix::init() {
    const Handler damage = &ContactHandlers::onBlockCollision;
    const Handler portalBegin = &ContactHandlers::onPortalContactBegin;
    const Handler portalEnd = &ContactHandlers::onPortalContactEnd;
    const Handler bubble = &ContactHandlers::onBubbleContact;

    // Ordinary bodies, projectiles and ground: all collide with damage,
    // except type 1 with the ground type 2.
    for (int32_t i = 0; i <= 4; ++i) {
        for (int32_t j = 0; j <= 4; ++j) setPair(i, j, true, damage);
        setPair(i, 7, true, damage);
    }
    setCollide(1, 2, false);
    for (int32_t j = 0; j < TYPES; ++j) setPair(j, 5, j != 3 && j != 4, damage);
    // Later steps reopen some of these pairs: type 6 ends up colliding with types 2, 8 and 10.
    for (int32_t j = 0; j < TYPES; ++j) setPair(j, 6, j == 2, damage);
    for (int32_t j = 0; j <= 7; ++j) setPair(j, 8, true, portalBegin, portalEnd);
    setCollide(1, 8, false);
    for (int32_t j = 0; j <= 8; ++j) setCollide(j, 9, false);
    for (int32_t j = 0; j < TYPES; ++j) setPair(j, 10, true, damage);
    for (int32_t j = 0; j < TYPES; ++j) setPair(j, 11, j != 4 && j != 6, j == 3 ? bubble : damage);
}
