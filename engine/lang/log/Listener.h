#pragma once

#include "engine/lang/log/Entry.h"

namespace lang::log {

// A log sink. The facility never owns one: its owner adds it with
// lang::log::addListener and removes it before destroying it. write may be
// entered from several threads at once; each sink guards its own state.
class Listener {
public:
    virtual void write(const Entry& entry) = 0;
    virtual ~Listener() = default;
};

}  // namespace lang::log
