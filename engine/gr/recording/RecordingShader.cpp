#include "engine/gr/recording/RecordingShader.h"

#include "engine/gr/recording/RecordingContext.h"

namespace gr {

RecordingShader::RecordingShader(RecordingContext* context, const std::string& name,
                                 std::vector<std::string> techniques)
    : m_context(context), m_name(name), m_techniques(std::move(techniques)) {}

Shader* RecordingShader::clone() const {
    return new RecordingShader(*this);
}

bool RecordingShader::setTechnique(const char* name) {
    const std::string wanted = (name && *name) ? name : "Default";
    for (size_t i = 0; i < m_techniques.size(); ++i) {
        if (m_techniques[i] == wanted) {
            m_technique = int(i);
            m_valid = true;
            return true;
        }
    }
    m_technique = -1;
    m_valid = false;
    return false;
}

bool RecordingShader::hasTechnique(const char* name) const {
    if (!name || !*name) return false;
    for (const std::string& t : m_techniques)
        if (t == name) return true;
    return false;
}

int RecordingShader::begin() {
    if (!m_valid || m_technique < 0 || size_t(m_technique) >= m_techniques.size()) return 0;
    if (RecordingContext* c = m_context.get()) {
        c->flush();
        c->record("begin", m_name);
    }
    return 1;
}

void RecordingShader::beginPass(int pass) {
    if (RecordingContext* c = m_context.get()) c->record("beginPass", m_name, "", {float(pass)});
}

void RecordingShader::endPass() {
    if (RecordingContext* c = m_context.get()) c->record("endPass", m_name);
}

}  // namespace gr
