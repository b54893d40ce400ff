#pragma once

#include <exception>
#include <string>

#include "engine/lang/Format.h"

namespace lang {

// Root of the system's exceptions. The message is kept both as the Format it
// was made from and as the text formatted once at construction, so what()
// never formats and never throws.
class Throwable : public std::exception {
public:
    Throwable() = default;
    // Throws lang::FormatException instead when the pattern is malformed.
    explicit Throwable(const Format& message);
    ~Throwable() override = default;

    const char* what() const noexcept override { return m_text.c_str(); }
    const Format& getMessage() const { return m_message; }

private:
    Format m_message;
    std::string m_text;
};

}  // namespace lang
