#pragma once

#include <string>

#include "engine/io/InputStream.h"
#include "engine/io/OutputStream.h"
#include "engine/io/URI.h"
#include "engine/lang/Ptr.h"

namespace io {

// A factory opens a new stream for a URI of its scheme, or throws.
using InputFactory = InputStream* (*)(const URI& uri);
using OutputFactory = OutputStream* (*)(const URI& uri);

// Opens a URI for reading: virtual folders are resolved (io::resolveVfs),
// then the factory of the resolved URI's scheme (as parsed, so lower case)
// opens the stream. The factory runs outside the registry lock, so a slow
// open (a download) does not hold up other threads. Knows "file", "bundle"
// and "appdata" from the start.
lang::Ptr<InputStream> openURI(const URI& uri);
// Opens a URI for writing through the output factories ("file", "appdata").
lang::Ptr<OutputStream> openURIForWriting(const URI& uri);

// Registers (or replaces) the factory of a scheme; the name is lower-cased.
void registerInputScheme(const std::string& scheme, InputFactory factory);
void registerOutputScheme(const std::string& scheme, OutputFactory factory);

// Makes mountPoint (a folder such as "/levels/") stand for target in "vfs"
// URIs and URIs without a scheme; replaces an earlier mount of that point.
void mount(const URI& target, const std::string& mountPoint);
// Replaces the longest mounted folder on the URI's path by its target, again
// and again while the result is itself a "vfs" URI. Other schemes come back
// unchanged. The path is folded first ("." and ".." segments, empty ones
// dropped); one that climbs above "/" is refused ("Refusing path ... outside
// its mount point"), so no "vfs" path leaves the target of its mount,
// whatever the target's scheme. Throws io::IOException for that, when
// nothing is mounted on the path, or when mounts lead into each other more
// than 16 times (a cycle).
URI resolveVfs(const URI& uri);

// Removes every mount; for tests, which must not leave mounts behind.
void clearMountsForTesting();

}  // namespace io
