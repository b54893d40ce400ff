#pragma once

#include <cstdint>
#include <string>

#include "engine/io/PathName.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace io {

// Iterates over the matches of one glob(3) pattern, optionally in every
// sub-folder of the pattern's folder too. All globbing happens in the
// constructor:
//   for (io::FindFile f(pattern, 0); f.hasNext(); f.next()) use(f.getData());
class FindFile : public lang::Object {
public:
    // flags bit 0: also search every sub-folder.
    static constexpr int RECURSIVE = 1;

    struct Data {
        int32_t attributes = 0;  // bit 0 regular file, bit 3 folder
        int32_t modificationTime = 0;
        int32_t size = 0;
        PathName path;     // as glob returned it (folders end in "/" in plain searches)
        std::string text;  // the same, exactly as glob returned it
    };

    FindFile(const std::string& pattern, int flags);
    ~FindFile() override;

    bool hasNext() const;
    const Data& getData() const;
    void next();

    // The pattern that matches exactly the text (its "*", "?" and "[" made literal).
    static std::string escape(const std::string& literal);
    // A name pattern whose only wildcard is "*" ("?" and "[" made literal).
    static std::string escapeAllButStar(const std::string& pattern);

    class Impl;

private:
    lang::Ptr<Impl> impl_;
};

}  // namespace io
