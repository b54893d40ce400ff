#include "cloud/ads/HVTVastParser.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/lang/Log.h"

namespace qcs::ads {

namespace {

const char* attribute(const char** attributes, const char* name) {
    for (const char** a = attributes; a && a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The elements the table cares about; one comparison tells which a name is.
enum class Element {
    Other, Wrapper, Impression, VASTAdTagURI, Error, Creative, Linear, ClickThrough, ClickTracking, MediaFile, Tracking
};

Element elementOf(const char* name) {
    auto pick = [name](const char* text, Element element) {
        return std::strcmp(name, text) == 0 ? element : Element::Other;
    };
    switch (name[0]) {
        case 'W':
            return pick("Wrapper", Element::Wrapper);
        case 'I':
            return pick("Impression", Element::Impression);
        case 'V':
            return pick("VASTAdTagURI", Element::VASTAdTagURI);
        case 'E':
            return pick("Error", Element::Error);
        case 'L':
            return pick("Linear", Element::Linear);
        case 'M':
            return pick("MediaFile", Element::MediaFile);
        case 'T':
            return pick("Tracking", Element::Tracking);
        case 'C':
            if (std::strcmp(name, "Creative") == 0) return Element::Creative;
            if (std::strcmp(name, "ClickThrough") == 0) return Element::ClickThrough;
            return pick("ClickTracking", Element::ClickTracking);
        default:
            return Element::Other;
    }
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// expat takes an int length: larger documents go in pieces.
constexpr size_t PIECE = size_t(1) << 20;

// The most the texts' buffer takes at once before any text is read.
constexpr size_t TEXTS_RESERVED = size_t(1) << 16;

// Event keys found by a scan before the lookup; past them, a lookup.
constexpr std::size_t SCANNED_EVENT_KEYS = 16;

// The keys the document's own elements give; they come first in m_keys, in
// this order, and no tracking event may take their names.
const char* const kOwnKeys[] = {"Impression", "VASTAdTagURI", "Error",    "ClickThrough",
                                "ClickTracking", "MediaFile", "type", "delivery"};
enum OwnKeys : std::size_t {
    KEY_IMPRESSION, KEY_AD_TAG, KEY_ERROR, KEY_CLICK_THROUGH, KEY_CLICK_TRACKING, KEY_MEDIA_FILE, KEY_TYPE,
    KEY_DELIVERY, OWN_KEYS
};

}  // namespace

HVTVastParser::HVTVastParser(const std::string& text) : m_text(text) {
    m_keys.reserve(OWN_KEYS + 8);
    for (const char* key : kOwnKeys) m_keys.emplace_back(key);
}

std::size_t HVTVastParser::keyOf(const char* key) {
    // Documents name a handful of events: those are found by a scan, and
    // any number beyond them by a lookup.
    const std::string_view name(key);
    const std::size_t scanned = std::min(m_keys.size(), OWN_KEYS + SCANNED_EVENT_KEYS);
    for (std::size_t i = OWN_KEYS; i < scanned; ++i)
        if (m_keys[i] == name) return i;
    if (m_keys.size() > scanned) {
        auto found = m_eventKeys.find(name);
        if (found != m_eventKeys.end()) return found->second;
    }
    m_keys.emplace_back(name);
    if (m_keys.size() > OWN_KEYS + SCANNED_EVENT_KEYS) m_eventKeys.emplace(std::string(name), m_keys.size() - 1);
    return m_keys.size() - 1;
}

void HVTVastParser::addRow(std::size_t key, const char* text, std::size_t length) {
    // In a buffer of their own: a text being collected may go on around this
    // attribute, and moving it at every such start could take time
    // quadratic in the document.
    m_rows.push_back(Row{key, m_attributeTexts.size, length, true});
    m_attributeTexts.append(text, length);
}

void HVTVastParser::Texts::grow(std::size_t more) {
    if (more > std::numeric_limits<std::size_t>::max() / 2 - size) throw std::length_error("VAST texts too long");
    const std::size_t wanted = std::max({size + more, capacity * 2, std::size_t(256)});
    std::unique_ptr<char[]> grown(new char[wanted]);
    if (size) std::memcpy(grown.get(), bytes.get(), size);
    bytes = std::move(grown);
    capacity = wanted;
}

void HVTVastParser::flushRows() {
    // The keys' places in the table's order, then the rows counted into
    // those places, each key's in document order.
    const std::size_t keys = m_keys.size();
    std::vector<std::size_t> order(keys);
    for (std::size_t i = 0; i < keys; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return m_keys[a] < m_keys[b]; });
    std::vector<std::size_t> place(keys), start(keys + 1, 0);
    for (std::size_t i = 0; i < keys; ++i) place[order[i]] = i;
    for (const Row& row : m_rows) ++start[place[row.key] + 1];
    for (std::size_t i = 0; i < keys; ++i) start[i + 1] += start[i];
    std::vector<const Row*> sorted(m_rows.size());
    for (const Row& row : m_rows) sorted[start[place[row.key]]++] = &row;
    // Each row lands at the table's end, after any an earlier parse left.
    for (const Row* row : sorted)
        m_result.emplace_hint(m_result.end(), std::piecewise_construct, std::forward_as_tuple(m_keys[row->key]),
                              std::forward_as_tuple((row->attribute ? m_attributeTexts : m_texts).bytes.get() +
                                                        row->offset,
                                                    row->length));
    m_rows.clear();
    m_attributeTexts.size = 0;
    // A text a broken document left half collected stays, for a next read.
    const std::size_t kept = m_storingChars ? m_valueStart : m_texts.size;
    if (kept < m_texts.size) std::memmove(m_texts.bytes.get(), m_texts.bytes.get() + kept, m_texts.size - kept);
    m_texts.size -= kept;
    m_valueStart = 0;
}

namespace {

bool isSupportedType(std::string_view type) {
    return type == "video/mp4" || type == "video/m4v" || type == "video/quicktime";
}

}  // namespace

bool HVTVastParser::isVideoTypeSupported(const std::string& type) {
    return isSupportedType(type);
}

VastTable HVTVastParser::parse() & {
    run();
    return m_result;
}

VastTable HVTVastParser::parse() && {
    run();
    return std::move(m_result);
}

void HVTVastParser::run() {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) return;
    m_parser = parser.get();
    struct Unset {
        XML_ParserStruct*& parser;
        ~Unset() { parser = nullptr; }
    } unset{m_parser};
    XML_SetUserData(parser.get(), this);
    XML_SetElementHandler(
        parser.get(),
        [](void* self, const XML_Char* name, const XML_Char** attributes) {
            static_cast<HVTVastParser*>(self)->startElement(name, attributes);
        },
        [](void* self, const XML_Char* name) { static_cast<HVTVastParser*>(self)->endElement(name); });
    collectText(m_storingChars);
    // The texts kept are a part of the document's bytes: one buffer for
    // most documents, grown as usual past that.
    m_texts.reserve(std::min(m_text.size() / 2, TEXTS_RESERVED));
    size_t offset = 0;
    for (;;) {
        const size_t length = std::min(PIECE, m_text.size() - offset);
        const bool last = offset + length == m_text.size();
        if (XML_Parse(parser.get(), m_text.data() + offset, static_cast<int>(length), last) == XML_STATUS_ERROR) {
            lang::log::write("Ads/VastParser", __FILE__, "parse", __LINE__, lang::log::LEVEL_ERROR,
                             "Parse error: %s (line %lu)", XML_ErrorString(XML_GetErrorCode(parser.get())),
                             static_cast<unsigned long>(XML_GetCurrentLineNumber(parser.get())));
            break;
        }
        if (last) break;
        offset += length;
    }
    flushRows();
}

void HVTVastParser::collectText(bool on) {
    if (!m_parser) return;
    if (on)
        XML_SetCharacterDataHandler(m_parser, [](void* self, const XML_Char* text, int length) {
            static_cast<HVTVastParser*>(self)->characters(text, length);
        });
    else
        XML_SetCharacterDataHandler(m_parser, nullptr);
}

namespace {

// A tracking event may not take the name of a row the document's own
// elements give (a "MediaFile" event would add a media row).
bool isReservedKey(const char* key) {
    for (const char* reserved : kOwnKeys)
        if (reserved[0] == key[0] && std::strcmp(key, reserved) == 0) return true;
    return false;
}

}  // namespace

void HVTVastParser::startElement(const char* name, const char** attributes) {
    const Element element = elementOf(name);
    if (!m_isWrapper && element == Element::Wrapper) m_isWrapper = true;
    // The key the element's text goes under; one of its own for a tracking event.
    constexpr std::size_t NONE = ~std::size_t(0);
    std::size_t key = NONE;
    bool emptyKey = false;
    if (element == Element::Impression)
        key = KEY_IMPRESSION;
    else if (m_isWrapper && element == Element::VASTAdTagURI)
        key = KEY_AD_TAG;
    else if (element == Element::Error)
        key = KEY_ERROR;
    else if (element == Element::Creative)
        m_isCreative = true;
    if (m_isCreative && element == Element::Linear) m_isLinearCreative = true;
    if (m_isLinearCreative) {
        if (element == Element::ClickThrough) {
            key = KEY_CLICK_THROUGH;
        } else if (element == Element::ClickTracking) {
            key = KEY_CLICK_TRACKING;
        } else if (!m_isWrapper && element == Element::MediaFile) {
            const char* type = attribute(attributes, "type");
            if (type != nullptr && isSupportedType(type)) {
                const char* delivery = attribute(attributes, "delivery");
                if (delivery == nullptr) delivery = "";
                addRow(KEY_TYPE, type, std::strlen(type));
                addRow(KEY_DELIVERY, delivery, std::strlen(delivery));
                key = KEY_MEDIA_FILE;
            }
        } else if (element == Element::Tracking) {
            const char* event = attribute(attributes, "event");
            if (event != nullptr && !isReservedKey(event)) {
                emptyKey = event[0] == 0;
                key = emptyKey ? KEY_IMPRESSION : keyOf(event);
            }
        }
    }
    if (key != NONE) {
        m_key = key;
        m_keyEmpty = emptyKey;
        if (!m_storingChars) {
            collectText(true);
            m_valueStart = m_texts.size;
        }
        m_storingChars = true;
    }
}

void HVTVastParser::characters(const char* text, int length) {
    if (!m_storingChars) return;
    std::size_t n = static_cast<std::size_t>(length);
    // Leading blanks are trimmed as they come, so they are never copied.
    if (m_texts.size == m_valueStart)
        while (n > 0 && isBlank(*text)) ++text, --n;
    m_texts.append(text, n);
}

void HVTVastParser::endElement(const char* name) {
    if (m_storingChars) {
        // Trimmed (the leading blanks never came in); an empty text adds nothing.
        std::size_t end = m_texts.size;
        while (end > m_valueStart && isBlank(m_texts.bytes[end - 1])) --end;
        if (!m_keyEmpty && end > m_valueStart)
            m_rows.push_back(Row{m_key, m_valueStart, end - m_valueStart, false});
        else
            end = m_valueStart;
        m_texts.size = end;
        collectText(false);
        m_storingChars = false;
    }
    m_keyEmpty = true;
    // Only the ends of a creative and of its linear part change anything.
    if (name[0] == 'L' || name[0] == 'C') {
        const Element element = elementOf(name);
        if (m_isCreative && element == Element::Linear)
            m_isLinearCreative = false;
        else if (element == Element::Creative)
            m_isCreative = false;
    }
}

}  // namespace qcs::ads
