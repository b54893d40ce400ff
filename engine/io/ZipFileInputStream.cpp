/*
 * Opens an archive through the reader chosen by kind, keeps its list of names, and unpacks entries
 * on request. Callers index that list, which getEntry() translates to the archive's own numbering
 * before extraction.
 */
#include "engine/io/ZipFileInputStream.h"

#include <utility>

#include "engine/io/ZipFile7Zip.h"
#include "engine/io/ZipFileInfoZip.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace io {

ZipFileInputStream::ZipFileInputStream(InputStream& stream, int kind) {
    if (kind == KIND_7ZIP)
        m_file = std::make_unique<ZipFile7Zip>();
    else
        m_file = std::make_unique<ZipFileInfoZip>();
    const int result = m_file->open(stream);
    if (result != 0)
        throw lang::Exception(lang::Format("Error opening 7zip file. Error {0}", double(result)));
    // The result is not examined: the PKZIP reader ends even a full walk with a nonzero code.
    m_file->readHeader(m_names);
}

ZipFileInputStream::~ZipFileInputStream() = default;

const std::string& ZipFileInputStream::getEntryName(int index) const {
    if (index < 0 || index >= static_cast<int>(m_names.size()))
        throw lang::Exception(lang::Format("Entry index out of bounds! (index: {0}, size: {1})",
                                           double(index), double(m_names.size())));
    return m_names[index];
}

ZipEntryInputStream* ZipFileInputStream::getEntry(int index) {
    const std::string& name = getEntryName(index);
    // The list skips folders; extraction counts every entry.
    std::vector<unsigned char> bytes;
    // getEntryName() has already thrown for a bad index. With entries "a/" and "a/x", list index 0
    // becomes archive index 1.
    const int result = m_file->extractBytes(m_file->archiveIndex(index), bytes);
    if (result != 0)
        throw lang::Exception(
            lang::Format("Error extracting entry {0} from archive. Error {1}", name, double(result)));
    return new ZipEntryInputStream(name, std::move(bytes));
}

}  // namespace io
