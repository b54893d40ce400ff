// The game's data packer: data files and levels (a one-entry 7z, then
// AES-CBC under the data-file key), saved tables (AES-CBC under the
// save-data key, no archive), and their inverse. The output is the same
// bytes for the same input and key. Keys are never printed.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/Settings.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/PathName.h"
#include "engine/io/Streams.h"
#include "engine/io/ZipFileInputStream.h"
#include "engine/lang/Optional.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/util/BaseN.h"
#include "engine/util/DecryptFile.h"
#include "pemberlock/core/DataPack.h"
#include "tools/cli/Command.h"
#include "tools/cli/FileOutput.h"

namespace {

// One text for the usage errors of parse and datapack and for the command's registration, so they
// cannot drift apart.
const char* const USAGE =
    "data|level|save|unpack|inspect [--key-file F] [--key-bytes TEXT] [--save] [--name ENTRY] IN [OUT|-]";

// What parse collected from the command line; paths holds IN first, then OUT. haveKeyBytes is kept
// apart from keyBytes so that an empty --key-bytes still counts as given: it reaches keyFor's
// length check and fails there, rather than falling back to the build's key.
struct Options {
    std::string mode;
    std::vector<std::string> paths;
    std::string keyFile;
    std::string keyBytes;
    bool haveKeyBytes = false;
    bool save = false;
    std::string entryName;
};

// The first argument is the mode, which is not checked here; options and paths may follow it in
// any order. An unknown mode needs two paths like the packing modes, and datapack refuses it
// afterwards.
Options parse(const std::vector<std::string>& args) {
    Options o;
    if (args.empty()) throw std::runtime_error(std::string("usage: tessel datapack ") + USAGE);
    o.mode = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument by moving the loop's own index, so the loop does not read the
        // value again as an option or a path. A value that starts with '-' is accepted as it
        // stands.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
            return args[++i];
        };
        if (a == "--key-file") {
            o.keyFile = value();
        } else if (a == "--key-bytes") {
            o.keyBytes = value();
            o.haveKeyBytes = true;
        } else if (a == "--name") {
            o.entryName = value();
        } else if (a == "--save") {
            o.save = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw std::runtime_error("unknown option " + a + "; usage: tessel datapack " + USAGE);
        } else {
            // A lone "-" is one character long, so the option test above lets it through to the
            // paths; unpack reads it as standard output.
            o.paths.push_back(a);
        }
    }
    // inspect only reads, so it has no OUT.
    const size_t wanted = o.mode == "inspect" ? 1 : 2;
    if (o.paths.size() != wanted) throw std::runtime_error(std::string("usage: tessel datapack ") + USAGE);
    if (!o.keyFile.empty() && o.haveKeyBytes) throw std::runtime_error("give --key-file or --key-bytes, not both");
    return o;
}

// Whitespace is skipped, so a key file may end in a newline or group its digits. source only names
// the origin in the errors, which do not quote the text, so no part of a key is shown.
std::vector<uint8_t> keyFromHex(std::string hex, const std::string& source) {
    std::string digits;
    for (char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::runtime_error(source + " does not hold hex digits");
        digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // Two digits make one byte: 32, 48 and 64 digits are the 16, 24 and 32 byte lengths that AES
    // takes.
    if (digits.size() != 32 && digits.size() != 48 && digits.size() != 64)
        throw std::runtime_error(source + " must hold a key of 16, 24 or 32 bytes");
    const std::string bytes = util::Hex::decode(digits);
    // hex came by value, so it can be overwritten here without touching the caller's text.
    std::fill(hex.begin(), hex.end(), '\0');
    std::fill(digits.begin(), digits.end(), '\0');
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The key: a key file (hex), the bytes of a text (levels), or the build's
// data-file or save-data key.
std::vector<uint8_t> keyFor(const Options& o, bool saveKey) {
    if (!o.keyFile.empty()) return keyFromHex(cli::readWholeFile(o.keyFile), "the key file " + o.keyFile);
    if (o.haveKeyBytes) {
        // The characters themselves are the key and are not read as hex: 32 hex digits given here
        // make a 32-byte key, while the same digits in a key file make one of 16 bytes.
        if (o.keyBytes.size() != 16 && o.keyBytes.size() != 24 && o.keyBytes.size() != 32)
            throw std::runtime_error("--key-bytes must be 16, 24 or 32 bytes long");
        return std::vector<uint8_t>(o.keyBytes.begin(), o.keyBytes.end());
    }
    // saveKey matters only here; a key given by option is used as it is, whatever the kind of
    // file.
    return keyFromHex(saveKey ? settings::kSaveDataKeyHex : settings::kDataFileKeyHex, "the build's key setting");
}

std::string baseName(const std::string& path) {
    return io::PathName(path).getFileName();
}

// The decrypting step of unpack and inspect. Their modes do not tell what kind of file IN is, so
// --save picks between the build's two keys, where pack goes by the mode. With unpack false the
// result is still the 7z archive, which inspect opens itself.
std::vector<uint8_t> decode(const Options& o, const std::string& bytes, bool unpack) {
    io::MemoryAliasInputStream stream(bytes.data(), static_cast<int>(bytes.size()), o.paths[0]);
    lang::optional<std::vector<uint8_t>> key(keyFor(o, o.save));
    std::vector<uint8_t> plain = util::decryptFile(stream, key, unpack);
    std::fill(key->begin(), key->end(), 0);
    return plain;
}

// Builds the whole output in memory before writing it, so a failure in reading, in the key or in
// packing leaves OUT untouched.
int pack(const Options& o) {
    const std::string content = cli::readWholeFile(o.paths[0]);
    std::vector<uint8_t> key = keyFor(o, o.mode == "save");
    std::vector<uint8_t> out;
    if (o.mode == "save") {
        out = DataPack::savedTable(content, key);
    } else if (o.mode == "level") {
        // The name comes from OUT, not IN, and goes both into the archive entry and into the
        // content: for OUT "maps/cave.lua" both get "cave.lua". A bare ".lua" is refused, as no
        // level name is left.
        const std::string name = baseName(o.paths[1]);
        // The loader looks for NAME.lua and checks the file names itself.
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".lua") != 0)
            throw std::runtime_error("a level's file name is its level name and \".lua\": " + o.paths[1]);
        out = DataPack::dataFile(name, DataPack::withFilename(content, name), key);
    } else {
        // --name is read in this mode only; without it the entry is called after IN, so the same
        // content under another file name gets another entry name.
        out = DataPack::dataFile(o.entryName.empty() ? baseName(o.paths[0]) : o.entryName, content, key);
    }
    std::fill(key.begin(), key.end(), 0);
    cli::writeFileAtomically(o.paths[1], out.data(), out.size());
    return 0;
}

// A saved table has no archive around it, so --save also turns the 7z step off.
int unpack(const Options& o) {
    const std::vector<uint8_t> plain = decode(o, cli::readWholeFile(o.paths[0]), !o.save);
    if (o.paths[1] == "-") {
        std::fwrite(plain.data(), 1, plain.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    cli::writeFileAtomically(o.paths[1], plain.data(), plain.size());
    return 0;
}

// Runs text as a data chunk in a table of its own; the error, or empty.
std::string runAsData(const std::vector<uint8_t>& text, int& fields) {
    // The text is executed, not just parsed, so it gets a fresh state that shares nothing with an
    // earlier run.
    lang::Ptr<lua::LuaState> state(new lua::LuaState());
    lua::LuaTable table(state.get());
    try {
        io::ByteArrayInputStream stream(text.data(), static_cast<int>(text.size()));
        table.loadScript(&stream);
        fields = table.countEntries();
        return std::string();
    } catch (const std::exception& e) {
        // Counted after a failure too, so that inspect can tell how far the chunk got.
        fields = table.countEntries();
        return e.what();
    }
}

// Works from the outermost layer inwards (decryption, then the 7z unless --save, then Lua) and
// stops with exit code 1 at the first that fails, so the last line printed names the bad layer. An
// unreadable IN throws instead.
int inspect(const Options& o) {
    const std::string bytes = cli::readWholeFile(o.paths[0]);
    std::printf("file: %s, %zu bytes\n", o.paths[0].c_str(), bytes.size());
    std::vector<uint8_t> plain;
    try {
        plain = decode(o, bytes, false);
    } catch (const std::exception& e) {
        // decode also fetches the key, so a malformed key file is reported here as well.
        std::printf("decrypt: failed (%s)\n", e.what());
        return 1;
    }
    std::printf("decrypt: ok, %zu bytes\n", plain.size());
    if (!o.save) {
        try {
            io::MemoryAliasInputStream archive(plain.data(), static_cast<int>(plain.size()), "");
            io::ZipFileInputStream zip(archive, io::ZipFileInputStream::KIND_7ZIP);
            std::printf("archive: 7z, %d entries\n", zip.getEntryCount());
            for (int i = 0; i < zip.getEntryCount(); ++i) std::printf("entry %d: %s\n", i, zip.getEntryName(i).c_str());
            // Only the first entry is taken as the payload; further ones are listed above but not
            // run.
            lang::Ptr<io::ZipEntryInputStream> entry(zip.getEntry(0));
            std::vector<uint8_t> payload = io::readAll(*entry);
            plain.swap(payload);
            std::printf("payload: %zu bytes\n", plain.size());
        } catch (const std::exception& e) {
            std::printf("archive: failed (%s)\n", e.what());
            return 1;
        }
    }
    int fields = 0;
    const std::string error = runAsData(plain, fields);
    if (!error.empty()) {
        std::printf("lua: nuked, %d fields read before the error: %s\n", fields, error.c_str());
        return 1;
    }
    std::printf("lua: ok, %d fields\n", fields);
    return 0;
}

// Parsing comes first, so a wrong number of paths is reported before an unknown mode. Errors leave
// as exceptions; the exit code 1 is kept for results that unpack and inspect find themselves.
int datapack(const std::vector<std::string>& args) {
    const Options o = parse(args);
    if (o.mode == "data" || o.mode == "level" || o.mode == "save") return pack(o);
    if (o.mode == "unpack") return unpack(o);
    if (o.mode == "inspect") return inspect(o);
    throw std::runtime_error("unknown mode " + o.mode + "; usage: tessel datapack " + USAGE);
}

}  // namespace

TESSEL_COMMAND("datapack", USAGE,
               "pack IN as a data file, a level (its filename added) or a saved table OUT; unpack or inspect one "
               "(keys: F in hex, the bytes of TEXT, or the build's)",
               datapack);
