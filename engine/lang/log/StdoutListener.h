#pragma once

#include <cstdio>

#include "engine/lang/log/Listener.h"

namespace lang::log {

// Prints every entry to standard output (or another stream): "[LEVEL] (tag):
// message", "[LEVEL]: message" without a tag, and the bare message for an
// entry without source data. Registers itself while it exists.
class StdoutListener : public Listener {
public:
    explicit StdoutListener(FILE* out = stdout);
    ~StdoutListener() override;
    StdoutListener(const StdoutListener&) = delete;
    StdoutListener& operator=(const StdoutListener&) = delete;

    void write(const Entry& entry) override;

private:
    FILE* m_out;
};

}  // namespace lang::log
