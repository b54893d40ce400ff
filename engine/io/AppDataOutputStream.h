#pragma once

#include <string>

#include "engine/io/OutputStream.h"
#include "engine/lang/Ptr.h"

namespace io {

// Saves a file under the app-data root atomically. The bytes go to a
// temporary file of its own, NAME.XXXXXX.tmp (mode 0600, created new, so a
// file or link planted at a name is never written through); close() flushes
// and syncs it, renames it over NAME and syncs the folder. Until then, and
// after any failure, NAME keeps its previous content.
//
// Two streams that save one NAME at the same time never mix: each writes
// its own temporary file, and a close() that finds NAME replaced since its
// stream was opened (by the other save) fails and keeps what the other
// saved.
class AppDataOutputStream : public OutputStream {
public:
    // Refuses a relative path that would leave the root (io::checkRelativePath).
    explicit AppDataOutputStream(const std::string& relativePath);
    // The same save at a path of the caller's own, outside the root too (a
    // screenshot whose path the game or the command line names).
    struct AtPath {};
    AppDataOutputStream(AtPath, const std::string& path);
    // A stream released without close() (an exception in the middle of the
    // writing, say) discards its temporary file and leaves NAME as it was;
    // that is logged (tag "AppDataOutputStream"), never thrown.
    ~AppDataOutputStream() override;

    void write(const void* data, int length) override;
    // The target path, without the temporary suffix.
    std::string toString() override;

    // Finishes the save and throws io::IOException when NAME does not now
    // hold the bytes written (a failed write, flush, sync, close or rename,
    // or another save of NAME that closed first). Later writes throw; a
    // later close() reports the same outcome again.
    void close() override;

    // The temporary file being written (empty once closed or discarded).
    std::string getTemporaryPath() const;

private:
    class Impl;
    lang::Ptr<Impl> impl_;
};

}  // namespace io
