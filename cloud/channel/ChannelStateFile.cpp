#include "cloud/channel/ChannelStateFile.h"

#include <utility>

#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelModel.h"
#include "engine/util/JSON.h"

namespace channel {

ChannelStateFile::ChannelStateFile(std::string name) : m_file(std::move(name), LOG_TAG) {}

lang::Ptr<ChannelModel> ChannelStateFile::load() {
    const util::JSON document = m_file.load();
    // A file holding an empty object is an empty state.
    const bool empty = document.isObject() && document.getObject().empty();
    return lang::Ptr<ChannelModel>(new ChannelModel(empty ? std::string() : document.toString(0)));
}

void ChannelStateFile::save(const ChannelModel& model) {
    util::JSON document;
    const std::string text = model.toString();
    // The file holds an object: an empty state ("null") is saved as one.
    if (text != "null") document.parse(text);
    if (!document.isObject()) document = util::JSON::ObjectType();
    m_file.save(document);
}

}  // namespace channel
