// Text-group files from outside, in either layout: any bytes are read for
// their languages, then every language (and "ALL") is loaded. Only
// lang::Exception (and what derives from it) may come out.
#include <cstdint>
#include <string>

#include "engine/game/TextGroupSet.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/lang/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    lang::Ptr<game::TextGroupSet> set(new game::TextGroupSet("fuzz.dat", [&](const std::string&) {
        return lang::Ptr<io::InputStream>(new io::ByteArrayInputStream(data, static_cast<int>(size)));
    }));
    try {
        set->readLanguages();
    } catch (const lang::Exception&) {
        return 0;
    }
    int tried = 0;
    for (const std::string& language : set->getLanguages()) {
        if (++tried > 32) break;
        try {
            if (lang::Ptr<game::TextGroup> group = set->loadLanguage(language))
                for (const auto& text : group->getTexts()) group->getText(text.first);
            set->getTextGroup(language);
            set->releaseLanguage(language);
        } catch (const lang::Exception&) {
        }
    }
    try {
        set->loadLanguage(game::TextGroupSet::ALL);
        set->releaseLanguage(game::TextGroupSet::ALL);
    } catch (const lang::Exception&) {
    }
    return 0;
}
