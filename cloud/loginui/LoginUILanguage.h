#pragma once

#include <string>

namespace qcs {

// The language of the login interface, which may differ from the device's,
// and its texts. A language's texts are the JSON object (key to text) in
// "halverndata/<folder code>.lproj/Localizable.json" under the bundle root;
// the locale codes "pt_BR", "zh_CN" and "zh_TW" use the folders "pt",
// "zh-Hans" and "zh-Hant", any other code the folder of its own name.

// Selects the language ("auto" or "": the device's first preferred one) and
// loads its texts. A language without a folder (or whose code is not a plain
// name of letters, digits, "-" and "_") leaves no texts: every lookup gives
// its fallback. Views already built keep their texts.
void setLoginUILanguage(const std::string& language);

// The selected language as a locale code ("pt" reads "pt_BR"); the device's
// first preferred language when none was selected.
std::string getLoginUILanguage();

// The text for key in the selected language, else fallback. The first
// lookup of the process loads the device language's texts when none are
// loaded yet.
std::string localizedString(const std::string& key, const std::string& fallback);

// localizedString with every "%s" of the text replaced by value (a name or
// a title, whose place in the sentence differs between languages).
std::string localizedString(const std::string& key, const std::string& fallback, const std::string& value);

namespace loginui_detail {
// Forgets the language, the texts and the first-lookup mark (tests).
void resetLoginUILanguage();
// The folder code the language's texts were looked for under ("" for none).
std::string loadedTextFolder();
}  // namespace loginui_detail

}  // namespace qcs
