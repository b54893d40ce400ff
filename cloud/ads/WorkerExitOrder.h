#pragma once

namespace qcs::ads {

// Makes the process-wide objects that the ads' own threads use (the settings
// registry, the app-data root, the device platform, the URL opener and the
// launcher's schemes) exist now. Holders of such threads call it before
// their own function-local static is made: statics die in the reverse order
// of their making, so at exit the holder goes first and joins its thread
// while everything that thread touches still exists.
void prepareWorkerExitOrder();

}  // namespace qcs::ads
