/*
 * Loads localised texts from one file in either of two layouts, told apart by the first four
 * bytes. readLanguages has to run first: it fills the language list, and a language's place in
 * that list is the index by which its texts are later found in the file. loadLanguage turns a name
 * into that index, readGroup opens a fresh copy and hands it to the reader for its layout, and the
 * result is stored by language name. getTextGroup and releaseLanguage work on the stored groups
 * and the list alone, without opening the file.
 */
#include "engine/game/TextGroupSet.h"

#include <algorithm>

#include "engine/game/ZE3VReader.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"
#include "engine/lang/Exception.h"

namespace game {

const char* const TextGroupSet::ALL = "ALL";

namespace {

// Checks the length, walks to the first "TEXT" chunk of version 1 (other
// chunks and versions are skipped) and hands each sub-chunk after it, to the
// end of the file (the "TEXT" chunk's size does not bound them), to
// subChunk, which reads or skips its payload within the sub-chunk's size
// and answers whether to go on.
void walkText(ZE3VReader& in, const std::function<bool(const std::string& id, int32_t size)>& subChunk) {
    in.readLength();
    bool inText = false;
    while (in.hasMore()) {
        std::string id;
        int32_t size;
        in.readChunkHeader(id, size);
        if (inText) {
            bool more = true;
            // readPayload skips whatever the callback leaves of the sub-chunk, so the next header
            // is found even after a partial read.
            in.readPayload(size, [&] { more = subChunk(id, size); });
            if (!more) return;
        } else if (id != "TEXT") {
            in.skip(size);
        } else if (in.readShort() == 1) {
            inText = true;
        } else {
            // The version's two bytes are already consumed, so a chunk of size 10 has 8 left. A
            // size below 2 makes the skip negative, which is refused as malformed.
            in.skip(int64_t(size) - 2);
        }
    }
}

std::vector<std::string> readStrings(ZE3VReader& in, int count) {
    std::vector<std::string> strings;
    if (count <= 0) return strings;
    // Each string takes at least its 2-byte length, so 100 strings need 200 bytes. Checking this
    // first keeps a bad count from driving the reserve below.
    in.requireRecords(count, 2);
    strings.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) strings.push_back(in.readUTF());
    return strings;
}

}  // namespace

TextGroupSet::TextGroupSet(const std::string& fileName, Opener opener)
    : m_fileName(fileName), m_opener(std::move(opener)) {}

TextGroupSet::~TextGroupSet() = default;

lang::Ptr<io::InputStream> TextGroupSet::openCopy() const {
    lang::Ptr<io::InputStream> file = m_opener ? m_opener(m_fileName) : new io::BundleInputStream(m_fileName);
    if (!file) throw io::IOException(lang::Format("Failed to open {0}", m_fileName));
    return new io::ByteArrayInputStream(file.get());
}

void TextGroupSet::readLanguages() {
    lang::Ptr<io::InputStream> copy = openCopy();
    ZE3VReader in(*copy, m_fileName);
    std::vector<std::string> languages;
    if (in.readMagic() == "ZE3V") {
        walkText(in, [&](const std::string& id, int32_t size) {
            if (id == "LDAT")
                languages = readStrings(in, in.readShort());
            else
                in.skip(size);
            return true;
        });
    } else {
        // The magic check has consumed up to four bytes, so the stream goes back to the start and
        // a new reader begins its byte counts afresh.
        copy->seek(0, 0);
        ZE3VReader plain(*copy, m_fileName);
        plain.readByte();
        plain.readInt();
        // The count is a signed byte: 128 and above read as negative and give an empty list.
        languages = readStrings(plain, plain.readByte());
    }
    // Assigned only once the whole read has succeeded, so an exception leaves the former list in
    // place.
    m_languages = std::move(languages);
}

bool TextGroupSet::isListed(const std::string& language) const {
    return std::find(m_languages.begin(), m_languages.end(), language) != m_languages.end();
}

lang::Ptr<TextGroup> TextGroupSet::readGroup(int index) const {
    lang::Ptr<io::InputStream> copy = openCopy();
    ZE3VReader in(*copy, m_fileName);
    if (in.readMagic() == "ZE3V") return readZE3VGroup(in, index);
    copy->seek(0, 0);
    ZE3VReader plain(*copy, m_fileName);
    return readPlainGroup(plain, index);
}

lang::Ptr<TextGroup> TextGroupSet::readZE3VGroup(ZE3VReader& in, int index) const {
    bool idsRead = false;
    std::vector<std::string> ids;
    int groupsSeen = 0;
    lang::Ptr<TextGroup> group;
    walkText(in, [&](const std::string& id, int32_t size) {
        if (id == "LIDS") {
            const int count = in.readShort();
            // The list is resized to the count: a negative one is no list.
            if (count < 0) in.malformed();
            in.requireRecords(count, 2);
            ids.resize(static_cast<size_t>(count));
            for (std::string& text : ids) text = in.readUTF();
            // A flag rather than a test for empty ids, because a list of zero ids is accepted and
            // gives an empty group.
            idsRead = true;
        } else if (id == "TXGP") {
            if (!idsRead)
                throw io::IOException(lang::Format("Missing LIDS chunk before TXGP chunk in file {0}", m_fileName));
            // Groups are matched by their order in the file: for index 2 the first two TXGP chunks
            // are skipped and the third is read.
            if (groupsSeen++ != index) {
                in.skip(size);
                return true;
            }
            in.requireRecords(static_cast<int64_t>(ids.size()), 2);
            group = new TextGroup();
            for (const std::string& textId : ids) group->setText(textId, in.readUTF());
            // Ends the walk, so chunks after the wanted group are not looked at.
            return false;
        } else {
            in.skip(size);
        }
        return true;
    });
    // Still null when the file has no more than index groups.
    return group;
}

lang::Ptr<TextGroup> TextGroupSet::readPlainGroup(ZE3VReader& in, int index) const {
    in.readByte();
    in.skip(in.readInt());  // the language list, by its size
    const int count = in.readShort();
    if (count < 0) in.malformed();
    const std::vector<std::string> ids = readStrings(in, count);
    // The ids are followed by one 4-byte offset per language, so index 3 skips 12 bytes to reach
    // the fourth. A negative offset is refused by the skip that uses it.
    in.skip(int64_t(4) * index);
    in.skip(in.readInt());  // from the end of the entry to the language's texts
    in.requireRecords(static_cast<int64_t>(ids.size()), 2);
    lang::Ptr<TextGroup> group(new TextGroup());
    for (const std::string& textId : ids) group->setText(textId, in.readUTF());
    return group;
}

lang::Ptr<TextGroup> TextGroupSet::loadLanguage(const std::string& language) {
    if (language == ALL) {
        // All read first, then stored: a failure stores none of them.
        std::vector<lang::Ptr<TextGroup>> groups;
        for (size_t i = 0; i < m_languages.size(); ++i) groups.push_back(readGroup(static_cast<int>(i)));
        // A language without a group keeps whatever was stored for it before. If the first
        // language is the one without, the call returns null although others were loaded.
        for (size_t i = 0; i < m_languages.size(); ++i)
            if (groups[i]) m_groups[m_languages[i]] = groups[i];
        return groups.empty() ? nullptr : groups.front();
    }
    auto it = std::find(m_languages.begin(), m_languages.end(), language);
    if (it == m_languages.end())
        throw lang::Exception(lang::Format(
            "Trying to load TextGroup for language not present in data file. Language: \"{0}\"", language));
    lang::Ptr<TextGroup> group = readGroup(static_cast<int>(it - m_languages.begin()));
    if (group) m_groups[language] = group;
    return group;
}

void TextGroupSet::releaseLanguage(const std::string& language) {
    if (language == ALL) {
        m_groups.clear();
        return;
    }
    if (!isListed(language))
        throw lang::Exception(lang::Format(
            "Trying to release TextGroup for language not present in data file. Language: \"{0}\"", language));
    // Erasing a listed language that is not loaded does nothing.
    m_groups.erase(language);
}

lang::Ptr<TextGroup> TextGroupSet::getTextGroup(const std::string& language) const {
    auto it = m_groups.find(language);
    if (it != m_groups.end()) return it->second;
    // The list only decides which message is thrown; a language without a stored group fails
    // either way.
    if (isListed(language))
        throw lang::Exception(lang::Format(
            "Trying to get TextGroup for language which is not loaded. Language: \"{0}\"", language));
    throw lang::Exception(lang::Format(
        "Trying to get TextGroup for language not present in data file. Language: \"{0}\"", language));
}

}  // namespace game
