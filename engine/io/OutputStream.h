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
    // Ends the writing and throws when the bytes did not reach their place
    // (a failed flush or close, a save that could not replace its file).
    // Streams that buffer nothing do nothing; a stream released without it
    // can only log such failures (and an atomic save then keeps the old
    // file). Writes after it throw.
    virtual void close();

protected:
    OutputStream& forwardee();

private:
    lang::Ptr<OutputStream> source_;
    OutputStream* target_;
};

}  // namespace io
