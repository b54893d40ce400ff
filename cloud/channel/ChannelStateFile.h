#pragma once

#include <string>

#include "engine/lang/Ptr.h"
#include "engine/pf/PrivateJSONFile.h"

namespace channel {

class ChannelModel;

// The watch state kept in a private file (mode 0600) under the app-data
// root. A save is atomic, so a write cut short (a crash, a full disk)
// leaves the previous state; a file that does not read as a state is set
// aside as NAME.corrupt, logged, and the channel starts from an empty
// state instead of saving over it.
class ChannelStateFile {
public:
    static constexpr const char* DEFAULT_NAME = "channel_state.json";

    explicit ChannelStateFile(std::string name = DEFAULT_NAME);

    // The saved state, or an empty one. Throws io::IOException when the
    // file is there but cannot be read; nothing is saved over it then.
    lang::Ptr<ChannelModel> load();
    // Throws io::IOException; the previous file stays then.
    void save(const ChannelModel& model);

    std::string path() const { return m_file.path(); }

private:
    pf::PrivateJSONFile m_file;
};

}  // namespace channel
