/*
 * Pairs a JSON value with its content-type header line; the text is made anew at each getData
 * call, not at construction.
 */
#pragma once

#include "cloud/core/Body.h"
#include "engine/util/JSON.h"

namespace qcs {

// A JSON document, sent compact.
class JsonBody : public Body {
public:
    explicit JsonBody(const util::JSON& value) : m_value(value) {}
    std::set<std::string> getHeaders() const override { return {"Content-type: application/json"}; }
    std::string getData() const override { return m_value.toString(0); }

private:
    util::JSON m_value;
};

}  // namespace qcs
