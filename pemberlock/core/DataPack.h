#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the game's data formats, byte for byte the same for the same input
// (no times, owners or other machine state go into them):
// - a data file: a 7z archive (LZMA2) holding the content as its only entry,
//   under the given entry name, then AES-CBC (zero vector, PKCS#7) of the
//   whole archive;
// - a saved table: AES-CBC of the text, no archive.
// The tool (`tessel datapack`), the build's packing step and the tests use it.
class DataPack {
public:
    // The one-entry 7z archive. Throws std::runtime_error when the writer fails.
    static std::vector<uint8_t> archive(const std::string& entryName, const std::string& content);
    // AES-CBC with the key's size choosing AES-128/192/256.
    static std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& key);
    static std::vector<uint8_t> dataFile(const std::string& entryName, const std::string& content,
                                         const std::vector<uint8_t>& key);
    static std::vector<uint8_t> savedTable(const std::string& text, const std::vector<uint8_t>& key);
    // A level's text with the line that names its file appended, so that the
    // level loader's filename check holds: filename = "NAME".
    static std::string withFilename(const std::string& levelText, const std::string& fileName);
};
