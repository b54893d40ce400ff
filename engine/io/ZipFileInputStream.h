#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/io/InputStream.h"
#include "engine/io/ZipEntryInputStream.h"
#include "engine/io/ZipFile.h"
#include "engine/lang/Object.h"

namespace io {

// An archive opened over a stream: its entry names and one entry at a time
// unpacked into memory. The stream must stay alive and unread by anyone else
// while the archive is used.
class ZipFileInputStream : public lang::Object {
public:
    static constexpr int KIND_7ZIP = 0;  // any other kind opens PKZIP

    // Opens the archive and reads its names. Throws lang::Exception
    // "Error opening 7zip file. Error {0}" when it does not open.
    ZipFileInputStream(InputStream& stream, int kind);
    ~ZipFileInputStream() override;

    // Entries that are not folders, in archive order.
    int getEntryCount() const { return static_cast<int>(m_names.size()); }
    // Throws "Entry index out of bounds! (index: {0}, size: {1})".
    const std::string& getEntryName(int index) const;
    // A new stream over the unpacked entry index (of the name list); the
    // caller takes it into a lang::Ptr. Throws when the entry fails to unpack.
    ZipEntryInputStream* getEntry(int index);

private:
    std::unique_ptr<ZipFile> m_file;
    std::vector<std::string> m_names;
};

}  // namespace io
