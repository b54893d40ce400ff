/*
 * Gives argv its closing null entry before any argument is known.
 */
#include "engine/framework/OSInterface.h"

namespace framework {

OSInterface::OSInterface() {
    argv.push_back(nullptr);
}

OSInterface::~OSInterface() = default;

}  // namespace framework
