/*
 * Keeps the selected interface language and its table of texts, and answers lookups from it. One
 * state object under one mutex holds everything: select turns a language into a folder code, loads
 * that folder's table and records both. Lookups fall back to the caller's text when there is no
 * table or no such key. Selecting a language first is optional, since the first lookup loads the
 * device's language if no table is there. The public functions take the lock themselves, so code
 * that already holds it must not call them.
 */
#include "cloud/loginui/LoginUILanguage.h"

#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"
#include "engine/pf/LocaleSource.h"
#include "engine/util/JSON.h"

namespace qcs {
namespace {

constexpr const char* TAG = "LoginUI";
// A strings table larger than this is not a table of interface texts.
constexpr std::streamoff MAX_TABLE_BYTES = 1 << 20;

struct LanguageState {
    std::mutex lock;
    std::string selected;  // folder code; "" never selected
    // No value means that no folder was found or nothing was loaded; an empty map means the folder
    // exists but gave no usable texts.
    std::optional<std::map<std::string, std::string>> texts;
    // Set only together with texts, so it stays empty when the selected language has no table
    // file.
    std::string textFolder;
    bool firstLookupDone = false;
};

LanguageState& state() {
    static LanguageState s;
    return s;
}

// Read in both directions, by folderOf and localeOf, so each code and each folder may appear once
// only. Codes not listed pass through unchanged.
const std::pair<const char*, const char*> LOCALE_TO_FOLDER[] = {
    {"pt_BR", "pt"},
    {"zh_CN", "zh-Hans"},
    {"zh_TW", "zh-Hant"},
};

std::string folderOf(const std::string& locale) {
    for (const auto& [code, folder] : LOCALE_TO_FOLDER)
        if (locale == code) return folder;
    return locale;
}

std::string localeOf(const std::string& folder) {
    for (const auto& [code, f] : LOCALE_TO_FOLDER)
        if (folder == f) return code;
    return folder;
}

std::string deviceLanguage() {
    lang::Ptr<pf::LocaleSource> source = pf::LocaleSource::get();
    if (!source) return "";
    const std::vector<std::string> codes = source->getPreferredLanguageCodes();
    return codes.empty() ? "" : codes.front();
}

// The code names a folder of the bundle: a plain name only, so that a
// settable language can never reach outside "halverndata/".
bool isPlainName(const std::string& code) {
    if (code.empty() || code.size() > 32) return false;
    for (unsigned char c : code)
        if (!(std::isalnum(c) || c == '-' || c == '_')) return false;
    return true;
}

// Returns no value when the name is not plain or the file cannot be opened. A file that is too
// large or broken gives an empty table instead, which select still counts as a folder found.
std::optional<std::map<std::string, std::string>> loadTable(const std::string& folder) {
    if (!isPlainName(folder)) return std::nullopt;
    const std::string path =
        io::rootPath(io::getBundleRoot(), "halverndata/" + folder + ".lproj/Localizable.json");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1 and is treated like an oversized file.
    if (size < 0 || size > MAX_TABLE_BYTES) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "Texts of '%s' are too large", folder.c_str());
        return std::map<std::string, std::string>();
    }
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    std::map<std::string, std::string> table;
    try {
        util::JSON json;
        json.parse(text.str());
        if (!json.isObject()) throw std::runtime_error("not an object");
        for (const auto& [key, value] : json.getObject())
            if (value.isString()) table[key] = value.getString();
    } catch (const std::exception& e) {
        // A broken table is a present folder with no usable texts: the
        // fallbacks show, and the language is still the one selected.
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "Texts of '%s' cannot be read: %s", folder.c_str(), e.what());
        table.clear();
    }
    return table;
}

// The caller holds s.lock. The old texts go first, so a language without a table does not keep
// showing the previous one's.
void select(LanguageState& s, const std::string& language) {
    s.texts.reset();
    s.textFolder.clear();
    const std::string folder =
        (language.empty() || language == "auto") ? deviceLanguage() : folderOf(language);
    // Recorded before loading and whatever its outcome, so getLoginUILanguage reports the choice
    // even when it has no texts.
    s.selected = folder;
    s.texts = loadTable(folder);
    if (s.texts) s.textFolder = folder;
}

}  // namespace

void setLoginUILanguage(const std::string& language) {
    LanguageState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    select(s, language);
}

std::string getLoginUILanguage() {
    LanguageState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return localeOf(s.selected.empty() ? deviceLanguage() : s.selected);
}

std::string localizedString(const std::string& key, const std::string& fallback) {
    LanguageState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.firstLookupDone) {
        // Marked before the load, so a device language without a folder is tried once here and not
        // looked for on disk at every lookup.
        s.firstLookupDone = true;
        if (!s.texts) select(s, "");
    }
    if (!s.texts) return fallback;
    auto it = s.texts->find(key);
    return it == s.texts->end() ? fallback : it->second;
}

// Takes no lock itself, because the lookup it calls does and the mutex is not recursive. The text
// is scanned once and value is never rescanned, so a "%s" inside value stays as it is. "Hi %s!"
// with "Ann" gives "Hi Ann!".
std::string localizedString(const std::string& key, const std::string& fallback, const std::string& value) {
    const std::string text = localizedString(key, fallback);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            out += value;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace loginui_detail {

// Clearing the mark as well lets the next lookup load the device's texts again.
void resetLoginUILanguage() {
    LanguageState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.selected.clear();
    s.texts.reset();
    s.textFolder.clear();
    s.firstLookupDone = false;
}

std::string loadedTextFolder() {
    LanguageState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.textFolder;
}

}  // namespace loginui_detail

}  // namespace qcs
