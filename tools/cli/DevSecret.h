#pragma once

#include <cstdio>
#include <string>

namespace cli {

// The header a local development cloud takes its secret in (the cloud
// writes the secret to a private file: its state folder's "dev-secret").
inline constexpr const char* kDevSecretHeader = "X-Dev-Secret";

// The secret in the file: its first line. False, with the reason in error,
// when the file cannot be read or holds no secret.
inline bool readDevSecret(const std::string& path, std::string& secret, std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = "cannot read the development secret file " + path;
        return false;
    }
    char buffer[256];
    const size_t n = std::fread(buffer, 1, sizeof buffer, in);
    std::fclose(in);
    std::string text(buffer, n);
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    if (text.empty()) {
        error = "no development secret in " + path;
        return false;
    }
    secret = text;
    return true;
}

}  // namespace cli
