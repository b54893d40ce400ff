#pragma once

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct XML_ParserStruct;

namespace qcs::ads {

// What one video ad document yields: element or event name to text, equal
// keys in document order. Keys: "Impression", "VASTAdTagURI", "Error",
// "ClickThrough", "ClickTracking", "MediaFile", "type", "delivery" and the
// "event" of each "Tracking" element.
using VastTable = std::multimap<std::string, std::string>;

// Reads one video ad document in a single pass with expat's event
// callbacks, keeping no tree and checking no version: matching elements
// count wherever they stand. A wrapper's "VASTAdTagURI" counts only after
// its "Wrapper" start tag; media files count only in documents without a
// "Wrapper"; click and tracking addresses only inside a creative's "Linear"
// part; "Impression" and "Error" anywhere. Texts are trimmed; empty ones add
// nothing. A malformed document gives what was read before the error.
//
// A supported media file adds "type" and "delivery" at its start tag (an
// absent delivery attribute gives an empty "delivery", so the three rows
// of one file stay side by side).
//
// No namespace processing, no external entities (none is ever fetched).
// One parser per thread; it is not shared.
class HVTVastParser {
public:
    // The text is read in place: it must outlive the parser, unchanged.
    explicit HVTVastParser(const std::string& text);
    HVTVastParser(const HVTVastParser&) = delete;
    HVTVastParser& operator=(const HVTVastParser&) = delete;

    // Reads the whole document; a copy of the table. A parser that is a
    // temporary hands its table over instead.
    VastTable parse() &;
    VastTable parse() &&;

    // "video/mp4", "video/m4v" and "video/quicktime", exactly.
    static bool isVideoTypeSupported(const std::string& type);

    // The XML callbacks (called by expat through the parser's user data).
    void startElement(const char* name, const char** attributes);
    void characters(const char* text, int length);
    void endElement(const char* name);

private:
    void run();

    // Text is reported only while an element's text is collected.
    void collectText(bool on);

    // Rows are gathered with their texts in one buffer and go into the
    // table once, at the end, each at its end: inserting every row where it
    // sorts, with a text of its own made twice, cost more than the XML
    // reading itself. The text being collected is written straight into that
    // buffer, past the rows' texts, and becomes a row where it lies.
    struct Row {
        std::size_t key;  // index in m_keys
        std::size_t offset, length;  // of its text in m_texts, or in m_attributeTexts
        bool attribute;
    };
    // The index of key in m_keys (found, or added at the end).
    std::size_t keyOf(const char* key);
    // A row whose text is an attribute's value.
    void addRow(std::size_t key, const char* text, std::size_t length);
    // Moves the gathered rows into m_result.
    void flushRows();

    const std::string& m_text;
    XML_ParserStruct* m_parser = nullptr;
    std::vector<std::string> m_keys;
    std::map<std::string, std::size_t, std::less<>> m_eventKeys;  // past the first few event keys -> index
    std::vector<Row> m_rows;
    // The rows' texts, then the text being collected. Appends are the
    // reader's most frequent work (expat hands text over in pieces), so
    // this is a plain buffer rather than a string.
    struct Texts {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t capacity = 0;
        void append(const char* text, std::size_t length) {
            if (length > capacity - size) grow(length);
            if (length) std::memcpy(bytes.get() + size, text, length);
            size += length;
        }
        void grow(std::size_t more);
        void reserve(std::size_t n) {
            if (n > capacity) grow(n - size);
        }
    };
    Texts m_texts;
    Texts m_attributeTexts;
    std::size_t m_key = 0;  // the row key of the text collected, while m_storingChars
    bool m_keyEmpty = true;
    std::size_t m_valueStart = 0;  // where the text collected begins in m_texts
    bool m_storingChars = false;
    bool m_isCreative = false;
    bool m_isLinearCreative = false;
    bool m_isWrapper = false;
    VastTable m_result;
};

}  // namespace qcs::ads
