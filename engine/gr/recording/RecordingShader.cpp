/*
 * Implements technique choice and the recorded pass sequence. setTechnique decides whether begin()
 * returns one pass or none, and a caller runs beginPass and endPass for as many passes as it was
 * told.
 */
#include "engine/gr/recording/RecordingShader.h"

#include "engine/gr/recording/RecordingContext.h"

namespace gr {

RecordingShader::RecordingShader(RecordingContext* context, const std::string& name,
                                 std::vector<std::string> techniques)
    : m_context(context), m_name(name), m_techniques(std::move(techniques)) {}

Shader* RecordingShader::clone() const {
    // The copy shares the weak context pointer but has its own parameters, technique and name from
    // then on.
    return new RecordingShader(*this);
}

namespace {

const std::string& techniqueName(const std::string& technique) {
    return technique;
}

}  // namespace

bool RecordingShader::setTechnique(const char* name) {
    // A failed search leaves a negative index, and begin() then returns 0 until a later call finds
    // a technique.
    m_technique = findTechnique(m_techniques, name, techniqueName);
    m_valid = m_technique >= 0;
    return m_valid;
}

bool RecordingShader::hasTechnique(const char* name) const {
    return name && *name && findTechnique(m_techniques, name, techniqueName) >= 0;
}

int RecordingShader::begin() {
    if (!m_valid || m_technique < 0 || size_t(m_technique) >= m_techniques.size()) return 0;
    if (RecordingContext* c = m_context.get()) {
        // Flushing first puts "flush" ahead of "begin" in the records.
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
