#include "engine/util/JSONTokenizer.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "engine/util/JSON.h"

namespace util {

namespace {

// strtod in the C locale, whatever LC_NUMERIC says.
double strtodC(const char* text, char** end) {
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text, end, cLocale);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at p, or -1.
int32_t readUnit(const char* p) {
    int32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        int v = hexValue(p[i]);
        if (v < 0) return -1;
        unit = unit * 16 + v;
    }
    return unit;
}

char* writeUTF8(char* out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsNumber(char c) {
    return c == 0 || isSpace(c) || c == ',' || c == ']' || c == '}';
}

}  // namespace

JSONParseNode* tokenizeJSON(char* text, char*& errorPosition, const char*& reason, int32_t& line,
                            JSONBlockAllocator& allocator) {
    JSONParseNode* current = nullptr;
    JSONParseNode* root = nullptr;
    const char* pendingKey = nullptr;
    int depth = 0;
    int32_t lineNumber = 1;
    char* p = text;

    auto fail = [&](char* at, const char* why) -> JSONParseNode* {
        errorPosition = at;
        reason = why;
        line = lineNumber;
        return nullptr;
    };
    auto makeNode = [&](int32_t kind) {
        JSONParseNode* node = static_cast<JSONParseNode*>(allocator.allocate(sizeof(JSONParseNode)));
        node->parent = nullptr;
        node->next = nullptr;
        node->firstChild = nullptr;
        node->lastChild = nullptr;
        node->key = pendingKey;
        node->value.integer = 0;
        node->kind = kind;
        pendingKey = nullptr;
        return node;
    };
    auto append = [&](JSONParseNode* node) {
        node->parent = current;
        if (current->lastChild)
            current->lastChild->next = node;
        else
            current->firstChild = node;
        current->lastChild = node;
    };

    for (;;) {
        char c = *p;
        if (c == 0) {
            if (current) return fail(p, "Not all objects/arrays have been properly closed");
            return root;
        }
        switch (c) {
            case '{':
            case '[': {
                if (depth >= JSON::MAX_DEPTH) return fail(p, "Nesting deeper than 512 levels");
                if (!current && root) return fail(p + 1, "Second root. Only one root allowed");
                JSONParseNode* node = makeNode(c == '{' ? JSONParseNode::Object : JSONParseNode::Array);
                if (current)
                    append(node);
                else
                    root = node;
                current = node;
                ++depth;
                ++p;
                break;
            }
            case '}':
            case ']': {
                int32_t kind = c == '}' ? JSONParseNode::Object : JSONParseNode::Array;
                if (!current || current->kind != kind) return fail(p, "Mismatch closing brace/bracket");
                current = current->parent;
                --depth;
                ++p;
                break;
            }
            case ',':
                if (!current) return fail(p, "Unexpected character");
                ++p;
                break;
            case ':':
                if (!current || current->kind != JSONParseNode::Object)
                    return fail(p, "Unexpected character");
                ++p;
                break;
            case '"': {
                if (!current) return fail(p, "Unexpected character");
                char* start = p + 1;
                char* r = start;
                char* w = start;
                for (;;) {
                    unsigned char b = static_cast<unsigned char>(*r);
                    if (b == 0) {
                        *w = 0;
                        break;
                    }
                    if (b == '"') {
                        *w = 0;
                        ++r;
                        break;
                    }
                    if (b < 0x20) return fail(start, "Control characters not allowed in strings");
                    if (b != '\\') {
                        *w++ = *r++;
                        continue;
                    }
                    char e = r[1];
                    switch (e) {
                        case '"':
                        case '/':
                        case '\\':
                            *w++ = e;
                            break;
                        case 'b':
                            *w++ = 8;
                            break;
                        case 'f':
                            *w++ = 12;
                            break;
                        case 'n':
                            *w++ = 10;
                            break;
                        case 'r':
                            *w++ = 13;
                            break;
                        case 't':
                            *w++ = 9;
                            break;
                        case 'u': {
                            int32_t unit = readUnit(r + 2);
                            if (unit < 0) return fail(r, "Bad unicode codepoint");
                            // A high and a low surrogate in a row are one character; a
                            // lone half keeps its own three-byte form.
                            if (unit >= 0xD800 && unit < 0xDC00 && r[6] == '\\' && r[7] == 'u') {
                                int32_t low = readUnit(r + 8);
                                if (low >= 0xDC00 && low < 0xE000) {
                                    uint32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                                    w = writeUTF8(w, cp);
                                    r += 12;
                                    continue;
                                }
                            }
                            w = writeUTF8(w, static_cast<uint32_t>(unit));
                            r += 6;
                            continue;
                        }
                        default:
                            return fail(start, "Unrecognized escape sequence");
                    }
                    r += 2;
                }
                if (current->kind == JSONParseNode::Object && !pendingKey) {
                    pendingKey = start;
                } else {
                    JSONParseNode* node = makeNode(JSONParseNode::String);
                    node->value.string = start;
                    append(node);
                }
                p = r;
                break;
            }
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': {
                if (!current) return fail(p, "Unexpected character");
                char* q = p;
                bool real = false;
                while (!endsNumber(*q)) {
                    if (*q == '.' || *q == 'e' || *q == 'E') real = true;
                    ++q;
                }
                JSONParseNode* node;
                if (real) {
                    char saved = *q;
                    *q = 0;
                    char* end = nullptr;
                    double value = strtodC(p, &end);
                    *q = saved;
                    if (end != q) return fail(p, "Bad float number");
                    node = makeNode(JSONParseNode::Real);
                    node->value.real = value;
                } else {
                    const char* d = p;
                    bool negative = *d == '-';
                    if (negative) ++d;
                    uint64_t value = 0;
                    for (; d < q; ++d) {
                        if (*d < '0' || *d > '9') return fail(p, "Bad integer number");
                        value = value * 10 + static_cast<uint64_t>(*d - '0');  // wraps modulo 2^64
                    }
                    if (negative) value = 0 - value;
                    node = makeNode(JSONParseNode::Integer);
                    node->value.integer = static_cast<int64_t>(value);
                }
                append(node);
                p = q;
                break;
            }
            case 'n':
            case 't':
            case 'f': {
                if (!current) return fail(p, "Unexpected character");
                JSONParseNode* node;
                if (std::strncmp(p, "null", 4) == 0) {
                    node = makeNode(JSONParseNode::Null);
                    p += 4;
                } else if (std::strncmp(p, "true", 4) == 0) {
                    node = makeNode(JSONParseNode::Bool);
                    node->value.boolean = 1;
                    p += 4;
                } else if (std::strncmp(p, "false", 5) == 0) {
                    node = makeNode(JSONParseNode::Bool);
                    node->value.boolean = 0;
                    p += 5;
                } else {
                    return fail(p, "Unknown identifier");
                }
                append(node);
                break;
            }
            default:
                return fail(p, "Unexpected character");
        }
        while (isSpace(*p)) {
            if (*p == '\n') ++lineNumber;
            ++p;
        }
    }
}

}  // namespace util
