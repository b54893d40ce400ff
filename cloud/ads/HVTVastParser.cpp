#include "cloud/ads/HVTVastParser.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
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

}  // namespace

HVTVastParser::HVTVastParser(const std::string& text) : m_text(text) {
    m_value.reserve(128);
}

bool HVTVastParser::isVideoTypeSupported(const std::string& type) {
    return type == "video/mp4" || type == "video/m4v" || type == "video/quicktime";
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

bool isReservedKey(const char* key) {
    for (const char* reserved :
         {"Impression", "VASTAdTagURI", "Error", "ClickThrough", "ClickTracking", "MediaFile", "type", "delivery"})
        if (std::strcmp(key, reserved) == 0) return true;
    return false;
}

}  // namespace

void HVTVastParser::startElement(const char* name, const char** attributes) {
    const Element element = elementOf(name);
    if (!m_isWrapper && element == Element::Wrapper) m_isWrapper = true;
    const char* key = nullptr;
    if (element == Element::Impression || (m_isWrapper && element == Element::VASTAdTagURI) ||
        element == Element::Error)
        key = name;
    else if (element == Element::Creative)
        m_isCreative = true;
    if (m_isCreative && element == Element::Linear) m_isLinearCreative = true;
    if (m_isLinearCreative) {
        if (element == Element::ClickThrough || element == Element::ClickTracking) {
            key = name;
        } else if (!m_isWrapper && element == Element::MediaFile) {
            const char* type = attribute(attributes, "type");
            if (type != nullptr && isVideoTypeSupported(type)) {
                const char* delivery = attribute(attributes, "delivery");
                m_result.emplace("type", type);
                m_result.emplace("delivery", delivery ? delivery : "");
                key = name;
            }
        } else if (element == Element::Tracking) {
            key = attribute(attributes, "event");
            // An event may not take the name of a row the document's own
            // elements give (a "MediaFile" event would add a media row).
            if (key != nullptr && isReservedKey(key)) key = nullptr;
        }
    }
    if (key != nullptr) {
        m_key = key;
        if (!m_storingChars) collectText(true);
        m_storingChars = true;
    }
}

void HVTVastParser::characters(const char* text, int length) {
    if (m_storingChars) m_value.append(text, static_cast<size_t>(length));
}

void HVTVastParser::endElement(const char* name) {
    if (m_storingChars && !m_key.empty()) {
        std::string value = trimmed(m_value);
        if (!value.empty()) m_result.emplace(m_key, std::move(value));
    }
    m_key.clear();
    m_value.clear();
    if (m_storingChars) collectText(false);
    m_storingChars = false;
    const Element element = elementOf(name);
    if (m_isCreative && element == Element::Linear)
        m_isLinearCreative = false;
    else if (element == Element::Creative)
        m_isCreative = false;
}

}  // namespace qcs::ads
