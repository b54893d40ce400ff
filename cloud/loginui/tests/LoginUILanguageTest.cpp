// The login texts from language folders of a bundle in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SUtils.h"
#include "engine/io/AppFolders.h"
#include "engine/pf/LocaleSource.h"
#include "engine/pf/ScriptedLocaleSource.h"
#include "testing/TempDir.h"

namespace {

using qcs::getLoginUILanguage;
using qcs::localizedString;
using qcs::setLoginUILanguage;
namespace detail = qcs::loginui_detail;

// Writes small language folders into a temporary bundle and checks which folder a selected code
// loads, which code is reported back and which text a key gives. The bundle root, the device's
// locale source and the loaded texts outlive a single test, so SetUp replaces them and TearDown
// resets them. The tests then select a code, look keys up and compare the result with either a
// table's text or the fallback passed in the call.
class LoginUILanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot = io::getBundleRoot();
        io::setBundleRoot(dir.path());
        device("en");
        detail::resetLoginUILanguage();
        // The one month in this table lets the month test see a translated January beside a
        // December that falls back.
        table("pt", R"j({"quilm_id_email": "E-mail (pt)", "quilm_id_month_jan": "jan"})j");
        table("zh-Hant", R"j({"quilm_id_email": "zh-Hant"})j");
        table("zh-Hans", R"j({"quilm_id_email": "zh-Hans"})j");
        table("en", R"j({"quilm_id_email": "Email address"})j");
    }
    void TearDown() override {
        detail::resetLoginUILanguage();
        io::setBundleRoot(savedRoot);
        pf::LocaleSource::set(nullptr);
    }
    void device(const std::string& language) { pf::LocaleSource::set(new pf::ScriptedLocaleSource({language})); }
    // The folder name goes into the path as it stands, so "../outside" ends up beside
    // "halverndata" instead of inside it.
    void table(const std::string& folder, const std::string& text) {
        const std::string path = dir.path() + "/halverndata/" + folder + ".lproj";
        std::filesystem::create_directories(path);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a lookup reads it.
        std::ofstream(path + "/Localizable.json") << text;
    }

    testing_support::TempDir dir;
    std::string savedRoot;
};

TEST_F(LoginUILanguageTest, LocaleCodesMapToFoldersAndBack) {
    // The reported code follows from the folder and is no echo of the selection: "pt" comes back
    // as "pt_BR".
    struct Case {
        const char* selected;
        const char* folder;
        const char* reported;
        const char* email;
    } cases[] = {
        {"pt_BR", "pt", "pt_BR", "E-mail (pt)"},
        {"zh_TW", "zh-Hant", "zh_TW", "zh-Hant"},
        {"zh_CN", "zh-Hans", "zh_CN", "zh-Hans"},
        {"pt", "pt", "pt_BR", "E-mail (pt)"},
        {"fr", "", "fr", "Email"},  // no folder: the fallbacks, the code still reported
    };
    for (const Case& c : cases) {
        setLoginUILanguage(c.selected);
        EXPECT_EQ(detail::loadedTextFolder(), c.folder) << c.selected;
        EXPECT_EQ(getLoginUILanguage(), c.reported) << c.selected;
        EXPECT_EQ(localizedString("quilm_id_email", "Email"), c.email) << c.selected;
        EXPECT_EQ(localizedString("quilm_id_missing", "Fallback"), "Fallback") << c.selected;
    }
}

TEST_F(LoginUILanguageTest, AutoAndEmptyMeanTheDeviceLanguage) {
    EXPECT_EQ(getLoginUILanguage(), "en") << "nothing selected: the device's language";
    // No text has been looked up yet, so the new device language shows in the getter without a
    // reset.
    device("zh-Hans");
    EXPECT_EQ(getLoginUILanguage(), "zh_CN");
    for (const char* automatic : {"auto", ""}) {
        setLoginUILanguage(automatic);
        EXPECT_EQ(detail::loadedTextFolder(), "zh-Hans");
        EXPECT_EQ(getLoginUILanguage(), "zh_CN");
    }
}

TEST_F(LoginUILanguageTest, TheFirstLookupLoadsTheDeviceLanguageOnlyWhenNothingIsLoaded) {
    setLoginUILanguage("fr");  // no folder
    // "fr" loaded nothing, so this first lookup fetches the device's "en" table, and the reported
    // code changes with it.
    EXPECT_EQ(localizedString("quilm_id_email", "Email"), "Email address") << "the device's texts instead";
    EXPECT_EQ(getLoginUILanguage(), "en");
    setLoginUILanguage("fr");
    EXPECT_EQ(localizedString("quilm_id_email", "Email"), "Email") << "after the first lookup the fallbacks stay";

    detail::resetLoginUILanguage();
    setLoginUILanguage("pt_BR");
    EXPECT_EQ(localizedString("quilm_id_email", "Email"), "E-mail (pt)") << "a loaded language is kept";
    EXPECT_EQ(qcs::SUtils::monthArray()[0], "jan");
    EXPECT_EQ(qcs::SUtils::monthArray()[11], "Dec");
}

TEST_F(LoginUILanguageTest, CodesThatAreNotPlainNamesNeverLeaveTheTextFolder) {
    // A table planted outside "halverndata/" must not be reachable.
    table("../outside", R"j({"quilm_id_email": "planted"})j");
    // Without this call the first lookup in the loop would load "en" and give "Email address"
    // where "Email" is expected.
    localizedString("quilm_id_email", "Email");  // the first lookup's device texts are used up
    for (const char* code : {"../outside", "../outside.lproj/..", "/etc", "pt/../pt", "a\nb"}) {
        setLoginUILanguage(code);
        EXPECT_EQ(detail::loadedTextFolder(), "") << code;
        EXPECT_EQ(localizedString("quilm_id_email", "Email"), "Email") << code;
    }
}

TEST_F(LoginUILanguageTest, BrokenOrHugeTablesGiveTheFallbacks) {
    table("xx", "{\"quilm_id_email\": \"cut");
    table("yy", "[1, 2]");
    // A value that is no string spoils its own key alone; "quilm_id_other" is still read.
    table("zz", R"j({"quilm_id_email": 5, "quilm_id_other": "fine"})j");
    table("big", "{\"k\": \"" + std::string(2 << 20, 'a') + "\"}");
    struct Case {
        const char* code;
        const char* email;
        const char* other;
    } cases[] = {{"xx", "Email", "O"}, {"yy", "Email", "O"}, {"zz", "Email", "fine"}, {"big", "Email", "O"}};
    // No lookup comes before "xx", yet "Email" is expected and not the device's "Email address":
    // unlike a missing folder, a broken table still counts as the loaded language.
    for (const Case& c : cases) {
        setLoginUILanguage(c.code);
        EXPECT_EQ(getLoginUILanguage(), c.code);
        EXPECT_EQ(localizedString("quilm_id_email", "Email"), c.email) << c.code;
        EXPECT_EQ(localizedString("quilm_id_other", "O"), c.other) << c.code;
    }
}

}  // namespace
