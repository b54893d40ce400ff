#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace io {

// A reference-counted byte sink with a name. Forwards like io::InputStream;
// concrete streams override both operations.
class OutputStream : public lang::Object {
public:
    OutputStream();
    explicit OutputStream(const lang::Ptr<OutputStream>& source);
    ~OutputStream() override;

    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Writes every byte or throws.
    virtual void write(const void* data, int length);
    virtual std::string toString();

protected:
    OutputStream& forwardee();

private:
    lang::Ptr<OutputStream> source_;
    OutputStream* target_;
};

}  // namespace io
