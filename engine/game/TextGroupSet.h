#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/game/TextGroup.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace io {
class InputStream;
}

namespace game {

class ZE3VReader;

// The localised texts of one file: its languages, and the texts of each
// language loaded on demand as a TextGroup. The file is a ZE3V chunk file
// with a "TEXT" chunk ("LDAT" languages, "LIDS" text ids, one "TXGP" of
// texts per language), or the older plain layout (any file that does not
// start with "ZE3V"). Every read opens the file anew and reads a copy of it
// in memory; a failed read leaves the set as it was.
class TextGroupSet : public lang::Object {
public:
    // Opens the file; by default a bundle stream of the file name.
    using Opener = std::function<lang::Ptr<io::InputStream>(const std::string& fileName)>;

    // The word that stands for every language of the file.
    static const char* const ALL;

    explicit TextGroupSet(const std::string& fileName, Opener opener = Opener());
    ~TextGroupSet() override;

    // Reads the file's language list into the set.
    void readLanguages();
    const std::vector<std::string>& getLanguages() const { return m_languages; }
    const std::string& getFileName() const { return m_fileName; }

    // Loads the texts of a language of the list and returns them, or null
    // when the file holds none for it; "ALL" loads every language and
    // returns the first one's. A language not in the list throws
    // lang::Exception.
    lang::Ptr<TextGroup> loadLanguage(const std::string& language);
    // Forgets a loaded language ("ALL": every one); a language not in the
    // list throws lang::Exception.
    void releaseLanguage(const std::string& language);
    // The loaded group; throws lang::Exception when it is not loaded.
    lang::Ptr<TextGroup> getTextGroup(const std::string& language) const;
    const std::map<std::string, lang::Ptr<TextGroup>>& getTextGroups() const { return m_groups; }

private:
    bool isListed(const std::string& language) const;
    // The file, whole, in memory (named after the file).
    lang::Ptr<io::InputStream> openCopy() const;
    lang::Ptr<TextGroup> readGroup(int index) const;
    lang::Ptr<TextGroup> readZE3VGroup(ZE3VReader& in, int index) const;
    lang::Ptr<TextGroup> readPlainGroup(ZE3VReader& in, int index) const;

    std::vector<std::string> m_languages;
    std::map<std::string, lang::Ptr<TextGroup>> m_groups;
    std::string m_fileName;
    Opener m_opener;
};

}  // namespace game
