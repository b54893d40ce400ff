// The data packer: encrypted data files are a 7z archive with the content as
// its only entry, encrypted whole with AES-CBC (zero vector, PKCS#7, no
// header) under the data-file key.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/Settings.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/ZipFileInputStream.h"
#include "engine/lang/Ptr.h"
#include "engine/util/BaseN.h"
#include "engine/util/DecryptFile.h"
#include "pemberlock/core/DataPack.h"
#include "tools/cli/Command.h"
#include "tools/cli/FileOutput.h"

namespace {

// The paths keep their command-line order. An empty keyFile makes loadKey use the build's key.
struct Arguments {
    std::vector<std::string> paths;
    std::string keyFile;
};

// Separates the key option from the paths and throws std::runtime_error, with the usage in its
// text, for an unknown option, a missing option value or a wrong number of paths. The option may
// stand before, between or after the paths, and the last one given wins. A lone "-" is taken as a
// path.
Arguments parse(const std::vector<std::string>& args, size_t expectedPaths, const char* usage) {
    Arguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key-file") {
            if (i + 1 >= args.size())
                throw std::runtime_error(std::string("--key-file needs a file; usage: ") + usage);
            parsed.keyFile = args[++i];
        } else if (args[i].rfind("--key-file=", 0) == 0) {
            // 11 is the length of "--key-file=", so "--key-file=k.hex" leaves "k.hex".
            parsed.keyFile = args[i].substr(11);
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            throw std::runtime_error("unknown option " + args[i] + "; usage: " + usage);
        } else {
            parsed.paths.push_back(args[i]);
        }
    }
    if (parsed.paths.size() != expectedPaths) throw std::runtime_error(std::string("usage: ") + usage);
    return parsed;
}

// The key from a key file (hex digits, either case, surrounding white space
// ignored) or else the build's data-file key. Neither is ever printed.
std::vector<uint8_t> loadKey(const std::string& keyFile) {
    std::string hex = keyFile.empty() ? std::string(settings::kDataFileKeyHex) : cli::readWholeFile(keyFile);
    std::string digits;
    for (char c : hex) {
        // White space is skipped between digits too, so a key may be split over several lines: "ab
        // cd" is read as "ABCD".
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::runtime_error("the key file " + keyFile + " does not hold hex digits");
        digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // Two digits make one byte, so 64 digits give the 32 bytes of an AES-256 key.
    if (digits.size() % 2 != 0)
        throw std::runtime_error("the key file " + keyFile + " holds an odd number of digits");
    const std::string bytes = util::Hex::decode(digits);
    std::fill(hex.begin(), hex.end(), '\0');
    std::fill(digits.begin(), digits.end(), '\0');
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The part after the last slash: "data/a.txt" gives "a.txt", and a path without a slash is
// returned whole.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last part of IN's path is handed on as the name, so the folders it was read from do not
// reach the archive. OUT is written after the whole cipher text has been made; a failure before
// that leaves it alone.
int pack(const std::vector<std::string>& args) {
    const Arguments a = parse(args, 2, "tessel pack [--key-file F] IN OUT");
    const std::string content = cli::readWholeFile(a.paths[0]);
    std::vector<uint8_t> key = loadKey(a.keyFile);
    const std::vector<uint8_t> cipher = DataPack::dataFile(baseName(a.paths[0]), content, key);
    std::fill(key.begin(), key.end(), 0);
    cli::writeFileAtomically(a.paths[1], cipher.data(), cipher.size());
    return 0;
}

// Shared by unpack and list. With unpack true the result is the content of the archive's entry;
// with false only the encryption is taken off and the result is still a 7z archive.
std::vector<uint8_t> decrypted(const std::string& path, const std::string& keyFile, bool unpack) {
    const std::string bytes = cli::readWholeFile(path);
    // The stream gets a pointer into bytes, which therefore has to stay alive and unchanged until
    // decryptFile has returned.
    io::MemoryAliasInputStream stream(bytes.data(), static_cast<int>(bytes.size()), path);
    std::vector<uint8_t> key = loadKey(keyFile);
    lang::optional<std::vector<uint8_t>> optionalKey(std::move(key));
    std::vector<uint8_t> result = util::decryptFile(stream, optionalKey, unpack);
    std::fill(optionalKey->begin(), optionalKey->end(), 0);
    return result;
}

// The content is decrypted and unpacked in memory before OUT is written, so a wrong key that makes
// decryption throw does not disturb an existing file.
int unpack(const std::vector<std::string>& args) {
    const Arguments a = parse(args, 2, "tessel unpack [--key-file F] IN OUT");
    const std::vector<uint8_t> content = decrypted(a.paths[0], a.keyFile, true);
    cli::writeFileAtomically(a.paths[1], content.data(), content.size());
    return 0;
}

// Asks for the archive still packed, because the entry names are read from the 7z archive itself;
// unpacked content would no longer carry them. Prints one name a line, in index order.
int list(const std::vector<std::string>& args) {
    const Arguments a = parse(args, 1, "tessel list [--key-file F] IN");
    const std::vector<uint8_t> plain = decrypted(a.paths[0], a.keyFile, false);
    io::MemoryAliasInputStream stream(plain.data(), static_cast<int>(plain.size()), "");
    io::ZipFileInputStream zip(stream, io::ZipFileInputStream::KIND_7ZIP);
    for (int i = 0; i < zip.getEntryCount(); ++i) std::printf("%s\n", zip.getEntryName(i).c_str());
    return 0;
}

}  // namespace

TESSEL_COMMAND("pack", "[--key-file F] IN OUT",
               "write IN as an encrypted data file OUT (7z, then AES-256-CBC; key: F in hex or the build's)",
               pack);
TESSEL_COMMAND("unpack", "[--key-file F] IN OUT", "write entry 0 of the encrypted data file IN to OUT",
               unpack);
TESSEL_COMMAND("list", "[--key-file F] IN", "print the entry names of the encrypted data file IN", list);
