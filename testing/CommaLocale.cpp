/*
 * Builds a small locale with localedef, points LOCPATH at it and switches LC_NUMERIC to it. The
 * destructor then puts back both the locale and the variable. The outcome is judged by setlocale
 * alone, not by the exit code of localedef.
 */
#include "testing/CommaLocale.h"

#include <clocale>
#include <cstdlib>

namespace testing_support {

CommaLocale::CommaLocale() {
    writeFile(m_dir.file("comma.src"),
              "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    const std::string command = "localedef -c -i '" + m_dir.file("comma.src") + "' -f ANSI_X3.4-1968 '" +
                                m_dir.file("comma") + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());  // warns about the missing categories
    const char* locpath = std::getenv("LOCPATH");
    m_hadLocpath = locpath != nullptr;
    if (locpath) m_savedLocpath = locpath;
    ::setenv("LOCPATH", m_dir.path().c_str(), 1);
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    m_savedLocale = current ? current : "C";
    m_active = std::setlocale(LC_NUMERIC, "comma") != nullptr;
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_NUMERIC, m_savedLocale.c_str());
    if (m_hadLocpath) {
        ::setenv("LOCPATH", m_savedLocpath.c_str(), 1);
    } else {
        ::unsetenv("LOCPATH");
    }
}

}  // namespace testing_support
