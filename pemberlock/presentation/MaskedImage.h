#pragma once

#include "engine/gr/Context.h"

// A spotlight or masked image; a stand-in until the presentation lands.
class MaskedImage {
public:
    explicit MaskedImage(gr::Context* context) : m_context(context) {}

private:
    gr::Context* m_context;
};
