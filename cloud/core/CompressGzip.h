#pragma once

#include "cloud/core/Body.h"

namespace qcs {

// Marks an inner body whose bytes the caller has already gzip-compressed:
// adds "Content-Encoding: gzip" and compresses nothing itself. The inner body
// is not owned and must outlive the decorator's use (Request::setBody).
class CompressGzip : public Body {
public:
    explicit CompressGzip(const Body* inner) : m_inner(inner) {}
    std::set<std::string> getHeaders() const override {
        std::set<std::string> lines = m_inner->getHeaders();
        lines.insert("Content-Encoding: gzip");
        return lines;
    }
    std::string getData() const override { return m_inner->getData(); }

private:
    const Body* m_inner;
};

}  // namespace qcs
