/*
 * Checks what the launcher lets out of the game. URLs, program names, mail and shared files all
 * end at the current UrlOpener, which the fixture replaces with one that records what it was asked
 * and told to open. The launcher first tests a URL's form and its scheme, and only then hands it
 * on, so an empty record proves that a refusal came before the system was involved. The configured
 * program schemes are static state of Launcher, so a test that relies on them sets them first.
 */
#include <gtest/gtest.h>

#include "engine/pf/EmailerSender.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/ShareDelegate.h"
#include "engine/pf/linux/SDLUrlOpener.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

class LauncherTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // A new recorder for each test, so the lists of asked and opened URLs start empty.
        opener = new pf::RecordingUrlOpener;
        pf::UrlOpener::set(opener);
        launcher = new pf::Launcher;
    }
    lang::Ptr<pf::RecordingUrlOpener> opener;
    lang::Ptr<pf::Launcher> launcher;
};

TEST_F(LauncherTest, OnlyWellFormedURLsAreHandedOn) {
    pf::Launcher::setProgramSchemes(std::vector<std::string>{"game", "a+b.c-d"});
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.org/a?b=c", true}, {"mailto:a@b.c", true},       {"game-hd://open", true},
        {"a+b.c-d:x", true},                 {"", false},                  {"-option", false},
        {"--help://open", false},            {"no scheme", false},         {"/etc/passwd", false},
        {"1abc://open", false},              {"http://a b", false},        {"http://a\nb", false},
        {std::string("http://a\0b", 10), false}, {"ht tp://x", false},     {":", false},
        {"http://" + std::string(8200, 'a'), false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(pf::Launcher::isAcceptableURL(url), ok) << url;
}

TEST_F(LauncherTest, OnlyTheSchemesOfWebMailTheStoreAndConfiguredProgramsGoOut) {
    pf::Launcher::setProgramSchemes(std::vector<std::string>{"game"});
    // The recorder claims to handle every scheme in the table, so a refusal can only come from the
    // launcher, not from a missing handler.
    opener->schemes = {"http", "https", "mailto", "itms-apps", "game", "game-hd", "file", "javascript", "data",
                       "smb", "gamer", "ftp", "vfs", "bundle", "other"};
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.org/", true},
        {"HTTP://example.org/", true},  // schemes are case-blind
        {"mailto:a@b.c", true},
        {"itms-apps://apps.example/app/id1", true},
        {"game://open", true},
        {"Game-HD://open", true},  // a variant of a configured program
        {"file:///etc/passwd", false},
        {"FILE:///home", false},
        {"javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"smb://host/share", false},
        {"gamer://open", false},  // not a variant: no "-" after the name
        {"ftp://example.org/", false},
        {"vfs:///levels/", false},
        {"bundle:///x", false},
        {"other://open", false},
    };
    for (const auto& [url, ok] : cases) {
        EXPECT_EQ(pf::Launcher::isAcceptableURL(url), ok) << url;
        EXPECT_EQ(launcher->openURL(url), ok) << url;
    }
    std::vector<std::string> out;
    for (const auto& [url, ok] : cases)
        if (ok) out.push_back(url);
    EXPECT_EQ(opener->opened, out);  // the others never reach the system
    for (const char* name : {"file", "smb", "javascript", "other"}) {
        EXPECT_FALSE(launcher->openProgram(name)) << name;
        EXPECT_FALSE(launcher->canOpenProgram(name, "")) << name;
    }
    EXPECT_EQ(opener->opened, out);
    EXPECT_EQ(opener->asked, out);  // the recorder's open() asks for what it opens, and nothing else was asked

    // No program configured: programs cannot be reached at all.
    pf::Launcher::setProgramSchemes(std::vector<std::string>{});
    // An empty list takes away even "game", which worked above, while web addresses do not depend
    // on the list.
    EXPECT_FALSE(launcher->openProgram("game"));
    EXPECT_FALSE(pf::Launcher::isAcceptableURL("game://open"));
    EXPECT_TRUE(pf::Launcher::isAcceptableURL("https://example.org/"));
}

TEST(LauncherSchemesTest, ConfiguredProgramsMustBeSchemeNames) {
    // "a:b" contains the character that ends a scheme, "" names nothing, and "-x" does not begin
    // with a letter.
    EXPECT_THROW(pf::Launcher::setProgramSchemes(std::vector<std::string>{"a:b"}), std::invalid_argument);
    EXPECT_THROW(pf::Launcher::setProgramSchemes(std::vector<std::string>{""}), std::invalid_argument);
    EXPECT_THROW(pf::Launcher::setProgramSchemes(std::vector<std::string>{"-x"}), std::invalid_argument);
    // nullopt drops the override, whereas an empty list is itself an override that allows no
    // program.
    pf::Launcher::setProgramSchemes(std::nullopt);  // the build's setting again
    EXPECT_EQ(pf::Launcher::getProgramSchemes(), pf::Launcher::buildProgramSchemes());
}

TEST_F(LauncherTest, ProgramsAreReachedThroughTheirSchemes) {
    // "missing" is configured but has no handler in the recorder, so the launcher lets it through
    // and the opener is the one to fail.
    pf::Launcher::setProgramSchemes(std::vector<std::string>{"game", "missing"});
    opener->schemes = {"game", "game-hd"};
    EXPECT_TRUE(launcher->canOpenProgram("game", ""));
    EXPECT_TRUE(launcher->canOpenProgram("game", "hd"));
    EXPECT_FALSE(launcher->canOpenProgram("game", "sd"));
    // The URL is the name, a dash and the variant if there is one, and then "://open". "game-sd"
    // was asked about too, so its refusal came from the opener.
    EXPECT_EQ(opener->asked, (std::vector<std::string>{"game://open", "game-hd://open", "game-sd://open"}));
    EXPECT_TRUE(launcher->openProgram("game"));
    EXPECT_FALSE(launcher->openProgram("missing"));  // no program takes it
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"game://open", "missing://open"}));
}

TEST_F(LauncherTest, NamesFromScriptsCannotBecomeOptionsOrOtherURLs) {
    pf::Launcher::setProgramSchemes(std::vector<std::string>{"game"});
    // Each name would change what the URL means if it were simply put in front of "://open":
    // "a:b", for one, would have the scheme "a".
    for (const char* name : {"-x", "a/b", "a:b", "a b", "", "a\nb", "--help"}) {
        EXPECT_FALSE(launcher->openProgram(name)) << name;
        EXPECT_FALSE(launcher->canOpenProgram(name, "")) << name;
    }
    // The variant is checked as strictly as the name, even when the name itself is configured.
    EXPECT_FALSE(launcher->canOpenProgram("game", "a b"));
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(opener->asked.empty());
}

TEST_F(LauncherTest, MailGoesToTheMailProgramWithEachPartEncoded) {
    struct Delegate : pf::LauncherDelegate {
        void onMailFinished(int result) override { results.push_back(result); }
        std::vector<int> results;
    } delegate;
    pf::EmailerSender& mail = launcher->getEmailer();
    mail.setDelegate(&delegate);
    mail.sendEmail("friend@example.org", "Hi & bye", "Line 1\r\nBcc: x@y.z");
    ASSERT_EQ(opener->opened.size(), 1u);
    // The "&" of the subject becomes %26 and the line break of the body %0D%0A, so neither can
    // start another mail field and the Bcc line stays plain text in the body.
    EXPECT_EQ(opener->opened[0], "mailto:friend@example.org?subject=Hi%20%26%20bye&body=Line%201%0D%0ABcc%3A%20x%40y.z");
    // From here the opener refuses, so the second mail ends with a failure.
    opener->openResult = false;
    mail.sendEmail("a@b.c", "s", "b");
    // The platform's own outcomes: sent 1, failed with an error 0, anything else 2.
    mail.mailComposeFinished(pf::EmailerSender::RESULT_SENT, false);
    mail.mailComposeFinished(0, false);
    mail.mailComposeFinished(pf::EmailerSender::RESULT_SENT, true);
    // In order: the link handed on gives 2, the refused one 0, then sent without an error 1,
    // another result 2, and sent with an error 0.
    EXPECT_EQ(delegate.results, (std::vector<int>{2, 0, 1, 2, 0}));
    // The delegate is a local variable while the launcher belongs to the fixture, so the pointer
    // is taken back before the delegate goes away.
    mail.setDelegate(nullptr);
}

TEST_F(LauncherTest, ASharesCallbackRunsWhenItsOwnKindOfViewEnds) {
    pf::ShareDelegate share;
    int calls = 0;
    // The callback has already run when the call returns. The callbacks in this test add 1, 10 and
    // 100, so the sum tells which of them ran.
    share.openImageFromView("pic", "/tmp/a b.png", [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(opener->opened.back(), "file:///tmp/a%20b.png");
    // A dismissed menu ends a file's view and an ended preview an image's, so the wrong kind of
    // end must not run the callback again.
    share.documentInteractionControllerDidDismissOptionsMenu();  // not an image's end
    EXPECT_EQ(calls, 1);
    share.openFileFromView("doc", "/tmp/doc.txt", [&] { calls += 10; });
    EXPECT_EQ(calls, 11);
    share.documentInteractionControllerDidEndPreview();  // not a file's end
    EXPECT_EQ(calls, 11);
    share.openFileFromView("bad", "relative/path", [&] { calls += 100; });  // no file URL: nothing
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(opener->opened.size(), 2u);
}

TEST(SDLUrlOpenerTest, ASchemeWithoutHandlerCannotBeOpened) {
    pf::SDLUrlOpener opener;
    // Only asks the real opener and opens nothing, so no program is started on the machine running
    // the tests.
    EXPECT_FALSE(opener.canOpen("no-such-scheme-for-tests://open"));
}

}  // namespace
