#pragma once

#include <string>

#include "testing/TempDir.h"

namespace testing_support {

// A locale with a decimal comma, made at test time with localedef in a
// temporary folder and current for LC_NUMERIC while the object lives, so a
// test can show that number formatting and parsing ignore the locale.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Whether the locale was made and is in force.
    bool active() const { return m_active; }

private:
    TempDir m_dir;
    std::string m_savedLocale;
    std::string m_savedLocpath;
    bool m_hadLocpath = false;
    bool m_active = false;
};

}  // namespace testing_support
