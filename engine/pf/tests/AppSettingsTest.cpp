/*
 * Checks settings reads and the JSON file that stores them, from value conversion down to what is
 * left on disk. The tests write the user's file or the settings bundle directly, read through
 * AppSettings or the file classes, and then inspect the files. Bundle values act as defaults
 * beneath the user's own. Much of the rest concerns keeping the user's data: damaged files are set
 * aside, unreadable ones are left alone, and processes writing at once do not lose each other's
 * keys. The last test swaps the file for scripted defaults.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "engine/io/IOException.h"
#include "engine/pf/AppSettings.h"
#include "engine/pf/PrivateJSONFile.h"
#include "engine/pf/ScriptedUserDefaults.h"
#include "engine/pf/linux/FileUserDefaults.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;
using testing_support::readFile;
using testing_support::writeFile;

class AppSettingsTest : public PlatformTest {
protected:
    std::string defaultsFile() const { return appData + "/UserDefaults.json"; }
    // Call it once per test and before the settings are made: a second mkdir of the same folder
    // would fail the assertion.
    void writeBundleDefaults(const std::string& json) {
        ASSERT_EQ(::mkdir((bundle + "/Settings.bundle").c_str(), 0700), 0);
        writeFile(bundle + "/Settings.bundle/Notifications.json", json);
    }
};

TEST_F(AppSettingsTest, ReadingsOfEachKind) {
    writeFile(defaultsFile(), R"({"on": true, "off": false, "one": 1, "zero": 0, "half": 0.5, "yes": "YES",
        "no": "no", "t": "true", "digits": " 007", "zeros": "000", "text": "pt_BR", "list": [1], "null": null})");
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    struct Case {
        const char* key;
        bool hasKey, hasString, asBool;
        const char* asString;
    };
    // hasString tells how a value is stored, not whether it can be read as text: the number 0.5
    // has no string, yet reads as "0.5". As a bool, "YES", "true" and " 007" are true, while "000"
    // and plain text such as "pt_BR" are false. A list is present but reads as false and "", and a
    // stored null counts as no key at all.
    const Case cases[] = {
        {"on", true, false, true, "1"},      {"off", true, false, false, "0"},   {"one", true, false, true, "1"},
        {"zero", true, false, false, "0"},   {"half", true, false, true, "0.5"}, {"yes", true, true, true, "YES"},
        {"no", true, true, false, "no"},     {"t", true, true, true, "true"},   {"digits", true, true, true, " 007"},
        {"zeros", true, true, false, "000"}, {"text", true, true, false, "pt_BR"}, {"list", true, false, false, ""},
        {"null", false, false, false, ""},   {"never", false, false, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings->hasKey(c.key), c.hasKey) << c.key;
        EXPECT_EQ(settings->hasString(c.key), c.hasString) << c.key;
        EXPECT_EQ(settings->getBool(c.key), c.asBool) << c.key;
        EXPECT_EQ(settings->getString(c.key), c.asString) << c.key;
    }
}

TEST_F(AppSettingsTest, TheSettingsBundleGivesDefaultsUnderTheUsersValues) {
    pftest::LogCapture log;
    // The entries without a key or without a default are there to show that they are passed over
    // and do not stop the later "locale" from being registered.
    writeBundleDefaults(R"({"PreferenceSpecifiers": [
        {"Key": "notifications", "DefaultValue": true},
        {"Key": "notificationsSound", "DefaultValue": false},
        {"Key": "noDefault"},
        {"DefaultValue": 3},
        {"Key": "locale", "DefaultValue": "en_EN"}]})");
    // The opposite of the bundle's value, so the read below shows which one was used.
    writeFile(defaultsFile(), R"({"notificationsSound": true})");
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    EXPECT_TRUE(settings->getBool("notifications"));
    EXPECT_TRUE(settings->getBool("notificationsSound"));  // the user's value wins
    EXPECT_FALSE(settings->hasKey("noDefault"));
    EXPECT_EQ(settings->getString("locale"), "en_EN");
    EXPECT_TRUE(log.contains("registerDefaultsFromSettingsBundle: notifications"));
}

TEST_F(AppSettingsTest, ABadSettingsBundleGivesNoDefaults) {
    pftest::LogCapture log;
    // The array is cut short, so parsing fails; the settings must still be usable, only without
    // defaults.
    writeBundleDefaults("{\"PreferenceSpecifiers\": [");
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    EXPECT_FALSE(settings->hasKey("notifications"));
    EXPECT_TRUE(log.contains("The settings bundle's defaults could not be read"));
}

TEST_F(AppSettingsTest, AChangeMadeOutsideIsSeenAtTheNextRead) {
    writeFile(defaultsFile(), R"({"locale": "de_DE"})");
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    EXPECT_EQ(settings->getString("locale"), "de_DE");
    // The same settings object must notice the new content, so a value read once may not be kept
    // without checking the file again.
    writeFile(defaultsFile(), R"({"locale": "fr_FR", "x": 1})");
    EXPECT_EQ(settings->getString("locale"), "fr_FR");
    ASSERT_EQ(::unlink(defaultsFile().c_str()), 0);
    // Deleting the file takes its values away too; the last ones read do not linger.
    EXPECT_FALSE(settings->hasKey("locale"));
}

TEST_F(AppSettingsTest, ACorruptFileIsSetAsideAndLoggedNotReplacedByDefaults) {
    writeBundleDefaults(R"({"PreferenceSpecifiers": [{"Key": "notifications", "DefaultValue": true}]})");
    const std::string users = "{\"notifications\": false, \"secret\": \"abc\"";  // cut short
    writeFile(defaultsFile(), users);
    pftest::LogCapture log;
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    EXPECT_TRUE(settings->getBool("notifications"));  // the default stands meanwhile
    EXPECT_EQ(readFile(defaultsFile() + ".corrupt"), users);  // the user's bytes are kept
    EXPECT_TRUE(log.contains("it was set aside as"));
    // The log may name the file but not quote it, since stored values can be private.
    EXPECT_FALSE(log.contains("abc"));
    // A later save neither touches the set-aside copy nor another one.
    pf::UserDefaults::get()->setValue("notifications", util::JSON(std::string("off")));
    EXPECT_EQ(readFile(defaultsFile() + ".corrupt"), users);
    // The name ".corrupt" is taken by now, so this second bad file goes to ".corrupt.2" and the
    // first copy survives.
    writeFile(defaultsFile(), "[1, 2]");  // JSON, but no object
    EXPECT_TRUE(settings->getBool("notifications"));
    EXPECT_EQ(readFile(defaultsFile() + ".corrupt.2"), "[1, 2]");
}

TEST_F(AppSettingsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    // Opening a folder as a file fails for a reason other than bad JSON, so nothing is set aside
    // here. Reads act as if there were no keys, while a write throws, so that the caller learns
    // the value was not stored.
    ASSERT_EQ(::mkdir(defaultsFile().c_str(), 0700), 0);  // a folder in the file's place
    pftest::LogCapture log;
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    EXPECT_FALSE(settings->hasKey("anything"));
    EXPECT_THROW(pf::UserDefaults::get()->setValue("k", util::JSON(std::string("v"))), io::IOException);
    EXPECT_TRUE(log.contains("is kept as it is and not written"));
    struct stat st{};
    ASSERT_EQ(::stat(defaultsFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(AppSettingsTest, SavesArePrivateAndReplaceALinkPlantedAtTheName) {
    const std::string outside = dir.file("outside.txt");
    writeFile(outside, "not yours");
    ASSERT_EQ(::symlink(outside.c_str(), defaultsFile().c_str()), 0);
    pftest::LogCapture log;
    // The link's target is read (it is not a JSON object: set aside), never written.
    pf::UserDefaults::get()->setValue("locale", util::JSON(std::string("pt_BR")));
    EXPECT_EQ(readFile(outside), "not yours");
    struct stat st{};
    // lstat looks at the name itself; stat would follow a link and report its target as a regular
    // file.
    ASSERT_EQ(::lstat(defaultsFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    EXPECT_EQ(settings->getString("locale"), "pt_BR");
}

TEST_F(AppSettingsTest, AHugeFileIsNotRead) {
    // Braces around spaces form a valid empty object, so the size, 10 bytes over the limit, is all
    // that can make the load fail.
    std::string big(static_cast<size_t>(pf::PrivateJSONFile::MAX_BYTES) + 10, ' ');
    big[0] = '{';
    big.back() = '}';
    writeFile(defaultsFile(), big);
    pf::PrivateJSONFile file("UserDefaults.json", "Test");
    EXPECT_THROW(file.load(), io::IOException);
    // Saving is refused as well, because it would replace content that was never read.
    EXPECT_THROW(file.save(util::JSON(util::JSON::ObjectType())), io::IOException);
    EXPECT_EQ(readFile(defaultsFile()).size(), big.size());
}

TEST_F(AppSettingsTest, ValuesSetByProcessesAtOnceAreAllKept) {
    const int children = 24;
    // Each child process adds its own key to the one shared file. A save writes the whole
    // document, so reading, changing and writing must happen as one step across processes;
    // otherwise a child working from an older copy would drop the keys of others.
    std::vector<int> codes = pftest::raceInChildren(children, [](int i) {
        lang::Ptr<pf::FileUserDefaults> defaults(new pf::FileUserDefaults);
        util::JSON value;
        value = i;
        defaults->setValue("k" + std::to_string(i), value);
        return 0;
    });
    EXPECT_EQ(codes, std::vector<int>(children, 0));
    util::JSON document;
    document.parse(readFile(defaultsFile()));
    // Checked key by key, so a failure names the child whose value was lost.
    for (int i = 0; i < children; ++i) EXPECT_EQ(document.hasNumber("k" + std::to_string(i)), true) << i;
}

// A value the file holds already writes nothing (each write is durable: a
// long frame); another value, or another key, writes.
TEST_F(AppSettingsTest, SettingAValueTheFileHoldsWritesNothing) {
    lang::Ptr<pf::FileUserDefaults> defaults(new pf::FileUserDefaults);
    util::JSON on;
    on = true;
    defaults->setValue("loggedIn", on);
    // A stored null is a value like others here: setting it again must not write either.
    defaults->setValue("account", util::JSON());
    struct stat first{};
    ASSERT_EQ(::stat(defaultsFile().c_str(), &first), 0);
    for (int i = 0; i < 3; ++i) {
        defaults->setValue("loggedIn", on);
        defaults->setValue("account", util::JSON());
        // Another writer of the file (a second object) sees it the same way.
        lang::Ptr<pf::FileUserDefaults> other(new pf::FileUserDefaults);
        other->setValue("loggedIn", on);
    }
    struct stat now{};
    ASSERT_EQ(::stat(defaultsFile().c_str(), &now), 0);
    // A save puts a new file in place of the old, so an unchanged inode means that none took
    // place; the time would also reveal a write into the same file.
    EXPECT_EQ(now.st_ino, first.st_ino) << "the file was replaced";
    EXPECT_EQ(now.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    util::JSON off;
    off = false;
    defaults->setValue("loggedIn", off);
    ASSERT_EQ(::stat(defaultsFile().c_str(), &now), 0);
    // A changed value must reach the disk, or the checks above would also pass for an object that
    // never saves.
    EXPECT_NE(now.st_ino, first.st_ino);
    EXPECT_FALSE(util::JSON().parse(readFile(defaultsFile())).getBool("loggedIn"));
    EXPECT_EQ(defaults->value("loggedIn")->getBool(), false);
}

TEST_F(AppSettingsTest, AnUpdateSavesOnlyWhenAskedAndPassesFailuresOn) {
    pf::PrivateJSONFile file("UserDefaults.json", "Test");
    // The callback edits the document in memory and its result decides about saving. With false
    // the caller still gets the edited document, a = 1, but no file appears.
    util::JSON now = file.update([](util::JSON& d) {
        d["a"] = 1;
        return false;  // nothing to save
    });
    EXPECT_EQ(now.getInt("a"), 1);
    struct stat st{};
    EXPECT_NE(::stat(defaultsFile().c_str(), &st), 0);
    file.update([](util::JSON& d) {
        d["a"] = 2;
        return true;
    });
    // The return type is spelled out because a lambda that only throws would otherwise return
    // void, which does not fit a callback that answers with a bool.
    EXPECT_THROW(file.update([](util::JSON& d) -> bool {
        d["a"] = 3;
        throw std::runtime_error("changed its mind");
    }),
                 std::runtime_error);
    // Still 2: the 3 was set in memory before the throw and must not have been saved.
    EXPECT_EQ(util::JSON().parse(readFile(defaultsFile())).getInt("a"), 2);
}

TEST_F(AppSettingsTest, ScriptedDefaultsAnswerAsSet) {
    lang::Ptr<pf::ScriptedUserDefaults> defaults(new pf::ScriptedUserDefaults);
    pf::UserDefaults::set(defaults);
    defaults->registerDefaults({{"notifications", util::JSON(std::string("1"))}});
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings);
    EXPECT_TRUE(settings->getBool("notifications"));
    // Set over the registered "1", so the false below shows that a set value wins over a default
    // here as well.
    defaults->setValue("notifications", util::JSON(std::string("0")));
    EXPECT_FALSE(settings->getBool("notifications"));
    // A lower bound, so that additional synchronising does not break the test.
    EXPECT_GE(defaults->synchronized, 3);  // every read synchronises first
}

}  // namespace
