#pragma once

#include <vector>

namespace game {

class CameraComponent;

// The camera list (the Host's): kept in ascending "depth".

// Appends the camera, then sorts.
void addCamera(std::vector<CameraComponent*>& list, CameraComponent* camera);
// Removes every occurrence, keeping the order of the rest.
void removeCamera(std::vector<CameraComponent*>& list, CameraComponent* camera);
// Ascending depth; up to 16 cameras of equal depth keep their order.
void sortCameras(std::vector<CameraComponent*>& list);
// Marks every camera to rebuild its renderables.
void updateAll(std::vector<CameraComponent*>& list);

}  // namespace game
