/*
 * Checks that a text group set reads its languages from a data file and loads, hands out and
 * releases the texts of each. The fixture writes small files, opens a set on them and calls
 * readLanguages, which gives the list that later calls check their language against. loadLanguage
 * then goes back to the file for the texts, so a test can change the file in between. Groups are
 * shared: the set keeps a reference until a release, and a caller may keep its own.
 */
#include <gtest/gtest.h>

#include "engine/game/TextGroupSet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/io/ByteArrayInputStream.h"

namespace game {
namespace {

using testing::thrown;
using testing::ZE3VWriter;

// The three lists go together by position: TEXTS[n][i] is the text of IDS[i] in LANGUAGES[n]. Some
// texts hold two-byte UTF-8 characters, which must come through unchanged.
const std::vector<std::string> LANGUAGES = {"en", "fi", "de"};
const std::vector<std::string> IDS = {"hello", "bye"};
const std::vector<std::vector<std::string>> TEXTS = {
    {"Hello", "Bye"}, {"Hei", "N\xC3\xA4hd\xC3\xA4\xC3\xA4n"}, {"Hallo", "Tsch\xC3\xBCss"}};

class TextGroups : public testing::AssetTest {
protected:
    // The set comes back with its languages known but no group loaded.
    lang::Ptr<TextGroupSet> open(const std::string& name) {
        lang::Ptr<TextGroupSet> set(new TextGroupSet(name));
        set->readLanguages();
        return set;
    }
};

TEST_F(TextGroups, EachLanguageOfBothLayouts) {
    ZE3VWriter w;
    // A chunk of another kind ahead of the texts must be skipped.
    w.chunk("JUNK", "before");
    w.text(LANGUAGES, IDS, TEXTS);
    put("texts.dat", w);
    // The same data in the plain layout. Both files are opened in the same way, so the set has to
    // tell the layouts apart by itself.
    put("plain.dat", testing_support::plainTextGroup(LANGUAGES, IDS, TEXTS));
    for (const char* file : {"texts.dat", "plain.dat"}) {
        lang::Ptr<TextGroupSet> set = open(file);
        EXPECT_EQ(set->getLanguages(), LANGUAGES) << file;
        for (size_t n = 0; n < LANGUAGES.size(); ++n) {
            lang::Ptr<TextGroup> group = set->loadLanguage(LANGUAGES[n]);
            ASSERT_NE(group, nullptr) << file << " " << LANGUAGES[n];
            EXPECT_EQ(group->getText("hello"), TEXTS[n][0]) << file;
            EXPECT_EQ(group->getText("bye"), TEXTS[n][1]) << file;
            // The set hands out the very group that the load returned, not a second copy.
            EXPECT_EQ(set->getTextGroup(LANGUAGES[n]), group);
        }
        // Releasing one language leaves the others loaded; "fi" is still in the list, so the
        // message says not loaded and not unknown.
        set->releaseLanguage("fi");
        EXPECT_EQ(thrown([&] { set->getTextGroup("fi"); }),
                  "Trying to get TextGroup for language which is not loaded. Language: \"fi\"");
        set->releaseLanguage(TextGroupSet::ALL);
        EXPECT_TRUE(set->getTextGroups().empty());
        // "ALL" loads every language and answers the first.
        lang::Ptr<TextGroup> first = set->loadLanguage(TextGroupSet::ALL);
        EXPECT_EQ(first, set->getTextGroup("en"));
        EXPECT_EQ(set->getTextGroup("de")->getText("hello"), "Hallo");
        EXPECT_EQ(set->getTextGroups().size(), 3u);
    }
}

TEST_F(TextGroups, MissingTextsAndLanguages) {
    // Three languages, texts for two.
    put("short.dat", ZE3VWriter().text(LANGUAGES, IDS, {TEXTS[0], TEXTS[1]}).bytes());
    lang::Ptr<TextGroupSet> set = open("short.dat");
    // "de" is listed but has no texts, which answers null; "sv" below is not listed at all and
    // throws.
    EXPECT_EQ(set->loadLanguage("de"), nullptr);
    EXPECT_EQ(thrown([&] { set->getTextGroup("de"); }),
              "Trying to get TextGroup for language which is not loaded. Language: \"de\"");
    EXPECT_EQ(thrown([&] { set->getTextGroup("EN"); }),
              "Trying to get TextGroup for language not present in data file. Language: \"EN\"");
    EXPECT_EQ(thrown([&] { set->loadLanguage("sv"); }),
              "Trying to load TextGroup for language not present in data file. Language: \"sv\"");
    // In lower case "all" is taken for a language name and not for the word that means every
    // language.
    EXPECT_EQ(thrown([&] { set->releaseLanguage("all"); }),
              "Trying to release TextGroup for language not present in data file. Language: \"all\"");
    set->releaseLanguage("fi");  // never loaded: nothing happens
    EXPECT_TRUE(set->getTextGroups().empty());
    // Loading everything passes over "de" and still answers a group, so the count is 2 and not 3.
    EXPECT_NE(set->loadLanguage(TextGroupSet::ALL), nullptr);
    EXPECT_EQ(set->getTextGroups().size(), 2u);

    // A text id the group lacks answers itself, and is kept.
    lang::Ptr<TextGroup> en = set->getTextGroup("en");
    EXPECT_EQ(en->getText("nothing"), "nothing");
    // Asking for an unknown id adds it to the map, so a lookup can change what getTexts returns.
    EXPECT_EQ(en->getTexts().count("nothing"), 1u);
    // A group handed out outlives its release from the set.
    set->releaseLanguage(TextGroupSet::ALL);
    EXPECT_EQ(en->getText("hello"), "Hello");

    // A file without a text chunk has no languages; an empty list loads
    // nothing for "ALL".
    put("empty.dat", ZE3VWriter().chunk("JUNK", "").bytes());
    lang::Ptr<TextGroupSet> none = open("empty.dat");
    EXPECT_TRUE(none->getLanguages().empty());
    EXPECT_EQ(none->loadLanguage(TextGroupSet::ALL), nullptr);
}

TEST_F(TextGroups, TheIdListAndLaterChunks) {
    // A second LIDS cuts the list; an unknown sub-chunk is skipped; a TEXT
    // chunk of another version is skipped whole; the last LDAT counts.
    ZE3VWriter w;
    // The number after the chunk name is its version; 2 is not read, and its contents need not
    // make sense.
    w.begin("TEXT").i16(2).raw("ignored").end();
    w.begin("TEXT").i16(1);
    w.begin("LDAT").i16(1).utf("xx").end();
    w.begin("LDAT").i16(2).utf("en").utf("fi").end();
    w.begin("LIDS").i16(3).utf("a").utf("b").utf("c").end();
    // One id now stands where there were three, so each group below holds a single text.
    w.begin("LIDS").i16(1).utf("only").end();
    w.begin("NOTE").raw("skip me").end();
    w.begin("TXGP").utf("first").end();
    // Groups belong to languages by position: the second one is for "fi", the second name of the
    // last LDAT.
    w.begin("TXGP").utf("toinen").end();
    put("texts.dat", w);
    lang::Ptr<TextGroupSet> set = open("texts.dat");
    EXPECT_EQ(set->getLanguages(), (std::vector<std::string>{"en", "fi"}));
    EXPECT_EQ(set->loadLanguage("fi")->getTexts(), (std::map<std::string, std::string>{{"only", "toinen"}}));
}

TEST_F(TextGroups, AFailedLoadKeepsWhatWasLoaded) {
    put("texts.dat", ZE3VWriter().text(LANGUAGES, IDS, TEXTS).bytes());
    lang::Ptr<TextGroupSet> set = open("texts.dat");
    lang::Ptr<TextGroup> en = set->loadLanguage("en");
    // The set is still open on this name; the next load reads the file anew and meets the damage.
    put("texts.dat", ZE3VWriter().text(LANGUAGES, IDS, TEXTS).bytes(1));  // now broken
    EXPECT_EQ(thrown([&] { set->loadLanguage("fi"); }), "Malformed ZE3V file: texts.dat");
    EXPECT_EQ(thrown([&] { set->loadLanguage(TextGroupSet::ALL); }), "Malformed ZE3V file: texts.dat");
    EXPECT_EQ(set->getTextGroups().size(), 1u);
    // The group is still the same object, so the failed loads neither emptied nor replaced it.
    EXPECT_EQ(set->getTextGroup("en"), en);
    EXPECT_EQ(thrown([&] { set->readLanguages(); }), "Malformed ZE3V file: texts.dat");
    // A failed readLanguages keeps the old list too.
    EXPECT_EQ(set->getLanguages(), LANGUAGES);
    EXPECT_NE(thrown([&] { TextGroupSet("missing.dat").readLanguages(); }), "");
}

TEST_F(TextGroups, AnOpenerOfOnesOwn) {
    const std::string bytes = ZE3VWriter().text({"en"}, {"k"}, {{"v"}}).bytes();
    // The opener gets the set's name and must give a fresh stream at each call, since
    // readLanguages and loadLanguage both read from the start. It refers to bytes, which must
    // outlive the set's last load.
    lang::Ptr<TextGroupSet> set(new TextGroupSet("memory", [&](const std::string& name) {
        EXPECT_EQ(name, "memory");
        return lang::Ptr<io::InputStream>(new io::ByteArrayInputStream(bytes.data(), int(bytes.size())));
    }));
    set->readLanguages();
    EXPECT_EQ(set->loadLanguage("en")->getText("k"), "v");
}

}  // namespace
}  // namespace game
