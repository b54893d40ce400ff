/*
 * Keeps its own list of the pairs and encodes it anew at each getData call, so the body text is
 * not stored.
 */
#pragma once

#include "cloud/core/Body.h"
#include "cloud/core/Parameters.h"

namespace qcs {

// Pairs sent as an x-www-form-urlencoded body.
class FormDataBody : public Body {
public:
    explicit FormDataBody(const ParameterList& pairs) : m_pairs(pairs) {}
    std::set<std::string> getHeaders() const override {
        return {"Content-type: application/x-www-form-urlencoded"};
    }
    std::string getData() const override { return formEncode(m_pairs); }

private:
    ParameterList m_pairs;
};

}  // namespace qcs
