#pragma once

#include <string>

#include "engine/gr/gles2/GL_Shader_Platform.h"
#include "engine/gr/gles2/GL_State.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace gr::gles2 {

// One pass of a technique: a render state and a linked program. Copies
// share the program.
class GL_Pass : public lang::Object {
public:
    explicit GL_Pass(const std::string& name);
    GL_Pass(const GL_Pass& other);

    const std::string& getName() const { return m_name; }
    GL_State& getState() { return m_state; }
    const GL_State& getState() const { return m_state; }
    // A render-state line (GL_State::setValue).
    void setState(const std::string& key, const std::string& value) { m_state.setValue(key, value); }
    GL_Shader_Platform* getProgram() const { return m_program.get(); }

    // The program becomes the current program object, then the state is applied (without force).
    void begin() const;
    // No current program object any more.
    void end() const;

private:
    GL_State m_state;
    std::string m_name;
    lang::Ptr<GL_Shader_Platform> m_program;
};

}  // namespace gr::gles2
