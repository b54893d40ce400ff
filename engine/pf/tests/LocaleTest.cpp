#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/pf/Locale.h"
#include "engine/pf/ScriptedLocaleSource.h"
#include "engine/pf/linux/SDLLocaleSource.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

TEST(LocaleMappingTest, PlatformCodesBecomeLocaleCodes) {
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
    pf::LocaleSource::set(new pf::ScriptedLocaleSource({}));
    EXPECT_TRUE(locale->getPreferedLanguages().empty());
}

TEST(SDLLocaleSourceTest, TheCLocaleAndNonLanguagesAreLeftOut) {
    SDL_Locale list[] = {{"C", nullptr},  {"POSIX", nullptr}, {"en", "GB.UTF-8"}, {"de", nullptr},
                         {"sr", "RS@latin"}, {"x y", nullptr}, {"fr", "C A"},   {nullptr, nullptr}};
    EXPECT_EQ(pf::SDLLocaleSource::codesOf(list), (std::vector<std::string>{"en-GB", "de", "sr-RS", "fr"}));
    EXPECT_TRUE(pf::SDLLocaleSource::codesOf(nullptr).empty());
}

TEST_F(PlatformTest, TheDesktopReadsTheEnvironment) {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* n : names) {
        if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
        unsetenv(n);
    }
    setenv("LANG", "pt_BR.UTF-8", 1);
    lang::Ptr<pf::Locale> locale(new pf::Locale);
    std::vector<std::string> languages = locale->getPreferedLanguages();
    setenv("LANG", "C", 1);
    std::vector<std::string> none = locale->getPreferedLanguages();
    unsetenv("LANG");
    for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
    ASSERT_FALSE(languages.empty());
    EXPECT_EQ(languages.front(), "pt_BR");
    EXPECT_TRUE(none.empty());
}

}  // namespace
