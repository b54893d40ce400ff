#pragma once

#include <string>

#include "engine/util/JSON.h"

namespace qcs::payment {

// The payment queue's recovery record in the settings registry:
//   <section> -> "recovery" -> {"version": 1, "transactions": {id: transaction JSON}}
// under the section key of the build's settings. The registry writes its
// file atomically and sets a file it cannot read aside, so a cut write
// leaves the previous record. Entries that no longer read as transactions
// are moved to <section> -> "recoverySetAside" (kept, never loaded again).
// Each operation holds the registry's lock for its own duration.
class RecoveryRecord {
public:
    // A copy of "transactions" when the record is valid (version 1), else null.
    static util::JSON load();
    // Writes "transactions" under version 1; a record of another version is
    // replaced whole.
    static void save(const util::JSON& transactions);
    // Sets the entry id to value (a null record becomes one holding only it)
    // and writes the record; throws when that did not reach the file.
    static void put(const std::string& id, const util::JSON& value);
    // Erases the entry id, when there is one, and writes the record; throws
    // when that did not reach the file (the entry then still stands there).
    static void erase(const std::string& id);
    // Moves the entry id out of the record to the set-aside entries.
    static void setAside(const std::string& id, const util::JSON& value, const std::string& why);

    static const char* sectionKey();
};

}  // namespace qcs::payment
