/*
 * Maps a C++ type to its spelling as a compile-time C string, read as PropertyTypeName<T>::value.
 * The primary template is declared but not defined, so using a type without a specialisation fails
 * to compile instead of yielding a wrong name.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/lang/Identifier.h"

namespace lang {

// The name of a property's value type in declaration form, as recorded in the
// property tables. Other modules specialise it for their own types.
template <class T>
struct PropertyTypeName;

// The invocation supplies the closing semicolon. T must be a single macro argument, so a type with
// a top-level comma, such as std::pair<int, int>, needs an alias first.
#define TESSEL_PROPERTY_TYPE_NAME(T, NAME)         \
    template <>                                    \
    struct PropertyTypeName<T> {                   \
        static constexpr const char* value = NAME; \
    }

TESSEL_PROPERTY_TYPE_NAME(bool, "bool");
// Plain, signed and unsigned char are three distinct types in C++, so each needs its own entry.
TESSEL_PROPERTY_TYPE_NAME(char, "char");
TESSEL_PROPERTY_TYPE_NAME(signed char, "signed char");
TESSEL_PROPERTY_TYPE_NAME(unsigned char, "unsigned char");
TESSEL_PROPERTY_TYPE_NAME(short, "short");
TESSEL_PROPERTY_TYPE_NAME(unsigned short, "unsigned short");
TESSEL_PROPERTY_TYPE_NAME(int, "int");
TESSEL_PROPERTY_TYPE_NAME(unsigned int, "unsigned int");
TESSEL_PROPERTY_TYPE_NAME(long, "long");
TESSEL_PROPERTY_TYPE_NAME(unsigned long, "unsigned long");
TESSEL_PROPERTY_TYPE_NAME(long long, "long long");
TESSEL_PROPERTY_TYPE_NAME(unsigned long long, "unsigned long long");
TESSEL_PROPERTY_TYPE_NAME(float, "float");
TESSEL_PROPERTY_TYPE_NAME(double, "double");
TESSEL_PROPERTY_TYPE_NAME(long double, "long double");
TESSEL_PROPERTY_TYPE_NAME(std::string, "std::string");
TESSEL_PROPERTY_TYPE_NAME(std::vector<std::string>, "std::vector<std::string>");
TESSEL_PROPERTY_TYPE_NAME(lang::Identifier, "lang::Identifier");
TESSEL_PROPERTY_TYPE_NAME(std::vector<lang::Identifier>, "std::vector<lang::Identifier>");

}  // namespace lang
