/*
 * Keeps a vector of camera pointers ordered by depth and marks its cameras dirty. The pointers are
 * borrowed and dereferenced by sorting and marking, so a camera must leave the list before it is
 * destroyed.
 */
#include "engine/game/CameraList.h"

#include <algorithm>

#include "engine/game/CameraComponent.h"

namespace game {

void addCamera(std::vector<CameraComponent*>& list, CameraComponent* camera) {
    list.push_back(camera);
    sortCameras(list);
}

void removeCamera(std::vector<CameraComponent*>& list, CameraComponent* camera) {
    // Remove only moves the kept pointers forward; erase cuts off the leftover tail. An absent
    // camera changes nothing.
    list.erase(std::remove(list.begin(), list.end(), camera), list.end());
}

void sortCameras(std::vector<CameraComponent*>& list) {
    // The standard introsort: insertion sort alone for 16 or fewer.
    std::sort(list.begin(), list.end(),
              [](const CameraComponent* a, const CameraComponent* b) { return a->getDepth() < b->getDepth(); });
}

void updateAll(std::vector<CameraComponent*>& list) {
    for (CameraComponent* c : list) c->setDirty();
}

}  // namespace game
