#pragma once

#include <cstdio>
#include <string>

namespace io {

// Opens path for writing, created with mode 0600 (files the system writes
// hold saves, settings and caches of one user) and truncated. Returns null
// with errno set on failure.
FILE* openPrivateFileForWriting(const std::string& path);

// Creates path as a new file (mode 0600) and opens it for writing. Never
// opens what is already there: an existing file, or a symbolic link planted
// at the name, makes it fail with EEXIST. Returns null with errno set.
FILE* createPrivateFile(const std::string& path);

// Creates a new private file named prefix + "." + six random letters or
// digits + suffix, as createPrivateFile does, trying other names while one
// exists. Sets chosen to the name; returns null with errno set on failure.
FILE* createUniquePrivateFile(const std::string& prefix, const std::string& suffix, std::string& chosen);

}  // namespace io
