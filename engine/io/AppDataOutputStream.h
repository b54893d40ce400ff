#pragma once

#include <string>

#include "engine/io/OutputStream.h"
#include "engine/lang/Ptr.h"

namespace io {

// Saves a file under the app-data root atomically: the bytes go to
// NAME.tmp (mode 0600); when the stream is closed (or released) the file is
// flushed and synced, renamed over NAME, and the folder is synced. Until
// then, and after any failure, NAME keeps its previous content.
class AppDataOutputStream : public OutputStream {
public:
    // Refuses a relative path that would leave the root (io::checkRelativePath).
    explicit AppDataOutputStream(const std::string& relativePath);
    // Finishes the save unless close() did; failures are logged (tag
    // "AppDataOutputStream"), never thrown.
    ~AppDataOutputStream() override;

    void write(const void* data, int length) override;
    // The target path, without ".tmp".
    std::string toString() override;

    // Finishes the save now and throws io::IOException when it did not reach
    // NAME (a failed write, flush, sync, close or rename). Later writes throw.
    void close();

private:
    class Impl;
    lang::Ptr<Impl> impl_;
};

}  // namespace io
