#pragma once

#include "engine/gr/Context.h"
#include "engine/lang/Ptr.h"

namespace gr {

// beginScene for the life of the scope, endScene at its end.
class SceneScope {
public:
    explicit SceneScope(Context* context) : m_context(context) {
        if (m_context) m_context->beginScene();
    }
    ~SceneScope() {
        if (m_context) m_context->endScene();
    }
    SceneScope(const SceneScope&) = delete;
    SceneScope& operator=(const SceneScope&) = delete;

private:
    lang::Ptr<Context> m_context;
};

}  // namespace gr
