#pragma once

#include "engine/gr/Context.h"
#include "pemberlock/core/standin/Resources.h"

// The drawing helpers; a stand-in until the presentation lands.
class DrawUtils {
public:
    DrawUtils(gr::Context* context, standin::Resources* resources) : m_context(context), m_resources(resources) {}

private:
    gr::Context* m_context;
    standin::Resources* m_resources;
};
