#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// Makes random unique identifiers as text: 36 characters, upper-case hex
// digits in groups of 8-4-4-4-12 separated by "-" (random, version 4).
class UUID : public lang::Object {
public:
    class Impl : public lang::Object {
    public:
        std::string generateUUID();
    };

    UUID();
    ~UUID() override;

    // A new identifier each call.
    std::string generateUUID();

private:
    lang::Ptr<Impl> impl;
};

}  // namespace pf
