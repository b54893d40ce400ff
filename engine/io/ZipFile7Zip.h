#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/ZipFile.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace io {

// A 7z archive read with libarchive (its 7z reader only), from a copy of the
// stream's bytes in memory.
class ZipFile7Zip : public ZipFile {
public:
    class Impl;

    ZipFile7Zip();
    ~ZipFile7Zip() override;

    int open(InputStream& stream) override;
    int readHeader(std::vector<std::string>& names) override;
    int extract(int index, std::vector<char>& out) override;
    int extractBytes(int index, std::vector<unsigned char>& out) override;
    int archiveIndex(int listIndex) const override;

private:
    lang::Ptr<Impl> m_impl;
};

class ZipFile7Zip::Impl : public lang::Object {
public:
    Impl();
    ~Impl() override;

    int open(InputStream& stream);
    int readHeader(std::vector<std::string>& names);
    int extract(int index, std::vector<char>& out);
    int extractBytes(int index, std::vector<unsigned char>& out);
    int archiveIndex(int listIndex) const;

private:
    template <class Bytes>
    int extractInto(int index, Bytes& out);

    struct Entry {
        std::string name;
        bool folder = false;
    };

    std::vector<unsigned char> m_data;
    std::vector<Entry> m_entries;  // every entry, folders included
    std::vector<int> m_files;      // positions in m_entries of the entries that are not folders
    bool m_open = false;
};

}  // namespace io
