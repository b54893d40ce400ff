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

VastTable HVTVastParser::parse() {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) return {};
    XML_SetUserData(parser.get(), this);
    XML_SetElementHandler(
        parser.get(),
        [](void* self, const XML_Char* name, const XML_Char** attributes) {
            static_cast<HVTVastParser*>(self)->startElement(name, attributes);
        },
        [](void* self, const XML_Char* name) { static_cast<HVTVastParser*>(self)->endElement(name); });
    XML_SetCharacterDataHandler(parser.get(), [](void* self, const XML_Char* text, int length) {
        static_cast<HVTVastParser*>(self)->characters(text, length);
    });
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
    return m_result;
}

void HVTVastParser::startElement(const char* name, const char** attributes) {
    auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    if (!m_isWrapper && is("Wrapper")) m_isWrapper = true;
    const char* key = nullptr;
    if (is("Impression") || (m_isWrapper && is("VASTAdTagURI")) || is("Error"))
        key = name;
    else if (is("Creative"))
        m_isCreative = true;
    if (m_isCreative && is("Linear")) m_isLinearCreative = true;
    if (m_isLinearCreative) {
        if (is("ClickThrough") || is("ClickTracking")) {
            key = name;
        } else if (!m_isWrapper && is("MediaFile")) {
            const char* type = attribute(attributes, "type");
            if (type != nullptr && isVideoTypeSupported(type)) {
                const char* delivery = attribute(attributes, "delivery");
                m_result.emplace("type", type);
                m_result.emplace("delivery", delivery ? delivery : "");
                key = name;
            }
        } else if (is("Tracking")) {
            key = attribute(attributes, "event");
        }
    }
    if (key != nullptr) {
        m_key = key;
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
    m_storingChars = false;
    if (m_isCreative && std::strcmp(name, "Linear") == 0)
        m_isLinearCreative = false;
    else if (std::strcmp(name, "Creative") == 0)
        m_isCreative = false;
}

}  // namespace qcs::ads
