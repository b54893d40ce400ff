#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"

namespace pf {

// What every alert box implementation keeps: the custom button titles.
class AlertBoxImplBase : public lang::Object {
public:
    std::vector<std::string> buttons;
};

}  // namespace pf
