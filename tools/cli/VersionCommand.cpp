/*
 * Registers a command that ignores its arguments, prints one line with settings::kVersion and
 * returns 0.
 */
#include <cstdio>

#include "engine/Settings.h"
#include "tools/cli/Command.h"

TESSEL_COMMAND("version", "", "print the version of the tools and the engine",
               [](const std::vector<std::string>&) {
                   std::printf("tessel %s\n", settings::kVersion);
                   return 0;
               });
