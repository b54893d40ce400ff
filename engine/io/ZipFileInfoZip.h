#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/ZipFile.h"

namespace io {

// A PKZIP archive read with minizip through callbacks over the stream.
// No C++ exception crosses minizip's C frames: a failed read is noted in the
// adapter and thrown as lang::Exception "Error" once minizip has returned.
class ZipFileInfoZip : public ZipFile {
public:
    ZipFileInfoZip();
    ~ZipFileInfoZip() override;

    int open(InputStream& stream) override;
    int readHeader(std::vector<std::string>& names) override;
    int extract(int index, std::vector<char>& out) override;
    int archiveIndex(int listIndex) const override;

    // The adapter handed to minizip as its opaque pointer.
    struct Adapter {
        int32_t position = 0;
        int32_t size = 0;
        InputStream* stream = nullptr;
        bool failed = false;  // a read failed or the stream threw
    };

private:
    void throwIfFailed();

    void* m_handle = nullptr;  // unzFile
    Adapter m_adapter;
    std::vector<int> m_files;  // positions among all entries of the listed names
};

}  // namespace io
