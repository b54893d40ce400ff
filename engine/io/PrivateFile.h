#pragma once

#include <cstdio>
#include <string>

namespace io {

// Opens path for writing, created with mode 0600 (files the system writes
// hold saves, settings and caches of one user) and truncated. Returns null
// with errno set on failure.
FILE* openPrivateFileForWriting(const std::string& path);

}  // namespace io
