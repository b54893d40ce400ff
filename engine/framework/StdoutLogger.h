#pragma once

#include <cstdio>

#include "engine/lang/log/StdoutListener.h"

namespace framework {

// The process's log sink: prints every entry to standard output as
// "[LEVEL] (tag): message\n", "[LEVEL]: message\n" without a tag, or the bare
// message for an entry without a source file. Registered while it exists;
// the process entry keeps one for the life of the process.
class StdoutLogger : public lang::log::StdoutListener {
public:
    explicit StdoutLogger(FILE* out = stdout) : lang::log::StdoutListener(out) {}
};

}  // namespace framework
