/*
 * Wraps bytes that are already serialized; they are copied at construction, so the caller's string
 * may change or go away afterwards.
 */
#pragma once

#include "cloud/core/Body.h"

namespace qcs {

// Serialized protobuf bytes, sent unchanged.
class ProtoBufBody : public Body {
public:
    explicit ProtoBufBody(const std::string& serialized) : m_data(serialized) {}
    std::set<std::string> getHeaders() const override { return {"Content-Type: application/protobuf"}; }
    std::string getData() const override { return m_data; }

private:
    std::string m_data;
};

}  // namespace qcs
