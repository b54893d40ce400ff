/*
 * Builds encrypted files in memory. A data file passes through archive, which wraps the content as
 * the single entry of a 7z archive, and then encrypt; a saved table is encrypted directly, with no
 * archive around it. withFilename stands apart and only extends a level's text. Errors from the
 * archive writer are thrown, so no partial archive is returned.
 */
#include "pemberlock/core/DataPack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

#include "engine/io/ByteArrayOutputStream.h"
#include "engine/lua/LuaTable.h"
#include "engine/util/AES.h"

namespace {

// The bytes are copied because the buffer is libarchive's own; returning the full length tells it
// that all were taken.
la_ssize_t appendToVector(archive*, void* clientData, const void* buffer, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(clientData);
    const auto* p = static_cast<const uint8_t*>(buffer);
    out->insert(out->end(), p, p + length);
    return static_cast<la_ssize_t>(length);
}

}  // namespace

std::vector<uint8_t> DataPack::archive(const std::string& entryName, const std::string& content) {
    std::vector<uint8_t> out;
    // Declared after out so that it is destroyed first: the writer holds a pointer to out and may
    // still write to it while being freed after an error.
    std::unique_ptr<::archive, int (*)(::archive*)> a(archive_write_new(), archive_write_free);
    auto check = [&](int r, const char* what) {
        // Warnings count as failures too, as anything but ARCHIVE_OK throws.
        if (r != ARCHIVE_OK) {
            const char* e = archive_error_string(a.get());
            throw std::runtime_error(std::string("7z writer: ") + what + ": " + (e ? e : "failed"));
        }
    };
    check(archive_write_set_format_7zip(a.get()), "format");
    check(archive_write_set_format_option(a.get(), "7zip", "compression", "lzma2"), "compression");
    // A 1 MiB dictionary: scripts and tables are small, and the encoder and
    // the reader then need a few MiB, not the default's hundred.
    check(archive_write_set_format_option(a.get(), "7zip", "compression-level", "1"), "compression level");
    // Unblocked: the archive ends where its data ends.
    check(archive_write_set_bytes_per_block(a.get(), 0), "block size");
    // The format and its options must be set before this call, which starts the output.
    check(archive_write_open(a.get(), &out, nullptr, appendToVector, nullptr), "open");
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    // No times, owner or machine-dependent attributes: equal input, equal bytes.
    archive_entry_set_pathname_utf8(entry.get(), entryName.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size goes into the header, so it must be known before any data is written.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
    check(archive_write_header(a.get(), entry.get()), "header");
    size_t done = 0;
    // One call may take less than it is offered, so the rest is offered again. A result of zero
    // throws, which keeps the loop from spinning; empty content skips it.
    while (done < content.size()) {
        const la_ssize_t n = archive_write_data(a.get(), content.data() + done, content.size() - done);
        if (n <= 0) check(ARCHIVE_FATAL, "data");
        done += static_cast<size_t>(n);
    }
    // Closing writes the archive's remaining parts into out, so out is complete only after this.
    check(archive_write_close(a.get()), "close");
    return out;
}

std::vector<uint8_t> DataPack::encrypt(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& key) {
    std::vector<uint8_t> cipher;
    if (plain.empty()) {
        // The cipher leaves empty input alone; an empty text is one block of
        // padding, so that it still makes a file that decrypts.
        util::AES(key, util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_NOPAD)
            .encrypt(std::vector<uint8_t>(16, 16), cipher);
        return cipher;
    }
    // Padding always adds 1 to 16 bytes: 20 bytes become 32, and 16 also become 32.
    util::AES(key, util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7).encrypt(plain, cipher);
    return cipher;
}

std::vector<uint8_t> DataPack::dataFile(const std::string& entryName, const std::string& content,
                                        const std::vector<uint8_t>& key) {
    return encrypt(archive(entryName, content), key);
}

std::vector<uint8_t> DataPack::savedTable(const std::string& text, const std::vector<uint8_t>& key) {
    // A reader must decrypt this without unpacking, as decryptData does.
    return encrypt(std::vector<uint8_t>(text.begin(), text.end()), key);
}

std::string DataPack::withFilename(const std::string& levelText, const std::string& fileName) {
    io::ByteArrayOutputStream quoted;
    lua::LuaTable::writeLuaString(&quoted, fileName.data(), fileName.size());
    const std::vector<unsigned char>& bytes = *quoted.getBuffer();
    std::string text = levelText;
    // Without this newline the assignment would run on from an unfinished last line: "a = 1" and
    // "x.lua" give "a = 1", then filename = "x.lua" on its own line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += "filename = \"";
    text.append(bytes.begin(), bytes.end());
    text += "\"\n";
    return text;
}
