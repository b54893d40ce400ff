#pragma once

#include <string>

// The cloud client's configuration; with no cloud client the identity is empty.
class CloudConfiguration {
public:
    static std::string getIdentity() { return std::string(); }
};
