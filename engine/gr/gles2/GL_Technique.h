#pragma once

#include <string>
#include <vector>

#include "engine/gr/gles2/GL_Pass.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace gr::gles2 {

// A named list of passes. A copy copies each pass (programs shared).
class GL_Technique : public lang::Object {
public:
    explicit GL_Technique(const std::string& name) : m_name(name) {}
    GL_Technique(const GL_Technique& other);

    const std::string& getName() const { return m_name; }
    void addPass(const lang::Ptr<GL_Pass>& pass) { m_passes.push_back(pass); }
    const std::vector<lang::Ptr<GL_Pass>>& getPasses() const { return m_passes; }

private:
    std::string m_name;
    std::vector<lang::Ptr<GL_Pass>> m_passes;
};

}  // namespace gr::gles2
