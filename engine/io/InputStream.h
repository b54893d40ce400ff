#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace io {

// A reference-counted byte source with a name that every message about it
// quotes. The base class forwards each operation to its target, or to its
// owned source when the stream is its own target; concrete streams override
// all five operations.
class InputStream : public lang::Object {
public:
    // No source; the stream is its own target (every concrete stream).
    InputStream();
    // Keeps (and counts) source; the stream is its own target.
    explicit InputStream(const lang::Ptr<InputStream>& source);
    // A proxy onto target, which the caller keeps alive; nothing is owned.
    // A null target makes a stream with no source, as the default does.
    explicit InputStream(InputStream* target);
    ~InputStream() override;

    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Bytes copied into buffer; 0 at the end.
    virtual int read(void* buffer, int length);
    // Bytes skipped.
    virtual int skip(int count);
    // whence 0 from the start, 1 from the current position, 2 from the end.
    virtual bool seek(int offset, int whence);
    // Bytes left, or a negative value when the stream cannot tell.
    virtual int available();
    // The stream's name.
    virtual std::string toString();

protected:
    // The stream the base operations go to: the target, or the source when
    // the stream is its own target. Throws when there is neither.
    InputStream& forwardee();

private:
    lang::Ptr<InputStream> source_;
    InputStream* target_;
};

}  // namespace io
