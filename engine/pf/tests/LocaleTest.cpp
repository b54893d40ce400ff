/*
 * Checks how the user's preferred languages are found and written. A LocaleSource supplies codes
 * such as "pt-BR", and Locale maps each one to the form "pt_BR", keeping order and duplicates. On
 * the desktop the source derives its codes from environment variables. Most of its rules are
 * tested with a lookup in a map, and one test uses the real environment and must put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "engine/pf/Locale.h"
#include "engine/pf/ScriptedLocaleSource.h"
#include "engine/pf/linux/EnvironmentLocaleSource.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

TEST(LocaleMappingTest, PlatformCodesBecomeLocaleCodes) {
    // Two letters become language and country, so "DE" gives "de_DE", but "pt" stands for "pt_BR".
    // "zh-Hans" and "zh-Hant" on their own become the Chinese and Taiwanese codes. Otherwise a
    // dash becomes an underscore, and a code without one stays as it is, as "haw" shows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"en", "en_EN"},       {"DE", "de_DE"},        {"pt", "pt_BR"},    {"pt-BR", "pt_BR"},
        {"pt-PT", "pt_PT"},    {"en-GB", "en_GB"},     {"fr-CA", "fr_CA"}, {"zh-Hans", "zh_CN"},
        {"zh-Hant", "zh_TW"},  {"zh-Hans-CN", "zh_Hans_CN"}, {"zh-Hant-HK", "zh_Hant_HK"},
        {"e", "e"},            {"", ""},               {"-", "_"},         {"es-419", "es_419"},
        {"haw", "haw"},
    };
    for (const auto& [code, mapped] : cases) EXPECT_EQ(pf::Locale::mapLanguageCode(code), mapped) << code;
}

TEST_F(PlatformTest, PreferredLanguagesKeepTheirOrderAndDuplicates) {
    pf::LocaleSource::set(new pf::ScriptedLocaleSource({"en", "pt", "zh-Hans", "zh-Hant", "fr-CA", "en"}));
    lang::Ptr<pf::Locale> locale(new pf::Locale);
    EXPECT_EQ(locale->getPreferedLanguages(),
              (std::vector<std::string>{"en_EN", "pt_BR", "zh_CN", "zh_TW", "fr_CA", "en_EN"}));
    // The same Locale object sees the new source, so the source is looked up at each call.
    pf::LocaleSource::set(new pf::ScriptedLocaleSource({}));
    EXPECT_TRUE(locale->getPreferedLanguages().empty());
}

// The codes of an environment of the given variables.
std::vector<std::string> codesOf(const std::map<std::string, std::string>& environment) {
    // The lookup behaves like getenv(), with null for a variable that is not set, so these cases
    // leave the process's environment alone.
    return pf::EnvironmentLocaleSource::codesOf([&](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
}

TEST(EnvironmentLocaleSourceTest, LanguageThenTheMessagesLocaleInPosixOrder) {
    using Env = std::map<std::string, std::string>;
    // "C.UTF-8" in LC_ALL hides LANG and gives no code at all; it does not fall back to "de_DE".
    // In "x y::fr_C A" the first part is no tag, the second is empty, and the third keeps only its
    // "fr".
    const std::vector<std::pair<Env, std::vector<std::string>>> cases = {
        // LANGUAGE's list first, then the one messages locale: LC_ALL over LC_MESSAGES over LANG.
        {{{"LANGUAGE", "de:fr_FR"}, {"LC_MESSAGES", "es_ES.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"de", "fr-FR", "es-ES"}},
        {{{"LC_ALL", "pt_BR.UTF-8"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "en_US"}}, {"pt-BR"}},
        {{{"LC_MESSAGES", "it_IT"}, {"LANG", "en_US"}}, {"it-IT"}},
        {{{"LANG", "en_GB.UTF-8"}}, {"en-GB"}},
        {{{"LANGUAGE", "nl"}, {"LANG", "en_US"}}, {"nl", "en-US"}},
        // An empty variable is not set.
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "sv_SE"}}, {"sv-SE"}},
        // C and POSIX are no preference; encodings and modifiers are cut off.
        {{{"LANG", "C"}}, {}},
        {{{"LANG", "POSIX"}}, {}},
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE"}}, {}},
        {{{"LANGUAGE", "sr@latin:C:de_DE@euro"}, {"LANG", "C"}}, {"sr", "de-DE"}},
        // Not language tags.
        {{{"LANGUAGE", "x y::fr_C A"}, {"LANG", "/etc/passwd"}}, {"fr"}},
        {{}, {}},
    };
    for (const auto& [environment, codes] : cases) {
        std::string text;
        for (const auto& [k, v] : environment) text += k + "=" + v + " ";
        EXPECT_EQ(codesOf(environment), codes) << text;
    }
}

TEST_F(PlatformTest, TheDesktopReadsTheEnvironment) {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* n : names) {
        // Copied before the variable is removed, as the pointer from getenv() may not stay valid
        // after that. A variable that was not set is not saved, so it ends unset again and not
        // empty.
        if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
        unsetenv(n);
    }
    setenv("LANG", "pt_BR.UTF-8", 1);
    lang::Ptr<pf::Locale> locale(new pf::Locale);
    std::vector<std::string> languages = locale->getPreferedLanguages();
    setenv("LANG", "C", 1);
    std::vector<std::string> none = locale->getPreferedLanguages();
    setenv("LANGUAGE", "fr", 1);
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    // LANG is still "C", but LANGUAGE comes first and LC_MESSAGES wins over LANG, hence French and
    // then German.
    std::vector<std::string> ordered = locale->getPreferedLanguages();
    // The environment is restored before the first check, because a failing ASSERT leaves the
    // function and would pass the changed variables on to later tests.
    for (const char* n : names) unsetenv(n);
    for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
    ASSERT_FALSE(languages.empty());
    EXPECT_EQ(languages.front(), "pt_BR");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(ordered, (std::vector<std::string>{"fr_FR", "de_DE"}));
}

}  // namespace
