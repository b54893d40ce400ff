// Our parser against RapidJSON on valid documents, and our compact output
// parsed back (by both) to the same value.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iomanip>
#include <random>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <string>
#include <vector>

#include "engine/util/JSON.h"

using util::JSON;

namespace {

// Copies a RapidJSON tree into our type, one recursive call per element or member, so that same()
// can walk both results alike. The number tests go from narrow to wide, since IsNumber() holds for
// integers too: tested first, it would send 9007199254740993 through a double and lose its last
// digit.
JSON fromRapid(const rapidjson::Value& r) {
    JSON v;
    if (r.IsNull()) return v;
    if (r.IsBool()) {
        v = r.GetBool();
    } else if (r.IsInt64()) {
        // Integers up to 2^63 - 1 take this branch, so both fields of the value are set from the
        // exact integer.
        v = static_cast<int64_t>(r.GetInt64());
    } else if (r.IsUint64()) {
        // From 2^63 up: the integer field wraps, the double keeps the value.
        v = static_cast<uint64_t>(r.GetUint64());
    } else if (r.IsNumber()) {
        // JSON derives the integer field from the double here. same() compares that field as well,
        // so 1e2 has to end up with the integer 100 on both sides.
        v = r.GetDouble();
    } else if (r.IsString()) {
        // The length is passed because a decoded string may hold a zero byte, where a plain C
        // string would end.
        v = std::string(r.GetString(), r.GetStringLength());
    } else if (r.IsArray()) {
        // The type is set before the loop, so an empty array stays an array instead of coming back
        // as null.
        v = JSON::ArrayType();
        for (const auto& e : r.GetArray()) v.getArray().push_back(fromRapid(e));
    } else {
        v = JSON::ObjectType();
        // A repeated key keeps its last value, as in our parser.
        for (const auto& m : r.GetObject())
            v[std::string(m.name.GetString(), m.name.GetStringLength())] = fromRapid(m.value);
    }
    return v;
}

// Equal values, numbers with both of their fields. With bitwise set doubles
// must have the same bits (so -0.0 differs from 0.0), else compare equal.
::testing::AssertionResult same(const JSON& a, const JSON& b, bool bitwise, const std::string& path = "$") {
    // Kinds are compared first because the getters in the cases below read both sides as the kind
    // of a.
    if (a.getType() != b.getType())
        return ::testing::AssertionFailure() << path << ": kinds " << a.getType() << " and " << b.getType();
    switch (a.getType()) {
        case JSON::Bool:
            if (a.getBool() != b.getBool()) return ::testing::AssertionFailure() << path << ": bools differ";
            break;
        case JSON::Number: {
            double x = a.getDouble(), y = b.getDouble();
            // Both fields count: 9007199254740993 and 9007199254740992 share one double, and only
            // the integer field tells them apart. The message prints 17 significant digits, enough
            // to show two different doubles as different text.
            if ((bitwise ? std::memcmp(&x, &y, sizeof x) != 0 : x != y) || a.getInt64() != b.getInt64())
                return ::testing::AssertionFailure() << path << ": " << std::setprecision(17) << x << "/"
                                                     << a.getInt64() << " vs " << y << "/" << b.getInt64();
            break;
        }
        case JSON::String:
            if (a.getString() != b.getString())
                return ::testing::AssertionFailure()
                       << path << ": \"" << a.getString() << "\" vs \"" << b.getString() << "\"";
            break;
        case JSON::Array: {
            const auto& x = a.getArray();
            const auto& y = b.getArray();
            if (x.size() != y.size()) return ::testing::AssertionFailure() << path << ": sizes differ";
            for (size_t i = 0; i < x.size(); ++i) {
                // The path grows with the recursion, so a mismatch deep down reports a place such
                // as $[3].a[0] rather than just the root.
                auto r = same(x[i], y[i], bitwise, path + "[" + std::to_string(i) + "]");
                if (!r) return r;
            }
            break;
        }
        case JSON::Object: {
            const auto& x = a.getObject();
            const auto& y = b.getObject();
            if (x.size() != y.size())
                return ::testing::AssertionFailure() << path << ": member counts differ";
            // The two iterators run in step, which works because objects iterate in key order
            // whatever order the members had in the text. The size check above keeps j from
            // running past its end.
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
                if (i->first != j->first) return ::testing::AssertionFailure() << path << ": keys differ";
                auto r = same(i->second, j->second, bitwise, path + "." + i->first);
                if (!r) return r;
            }
            break;
        }
        // Null lands here: equal kinds are all there is to compare.
        default:
            break;
    }
    return ::testing::AssertionSuccess();
}

// Generates strict JSON text with a fixed seed.
class Generator {
public:
    explicit Generator(uint32_t seed) : rng(seed) {}

    // The root is an object or an array because our parser refuses a bare scalar there. No
    // whitespace is put before it, for the same reason.
    std::string document() {
        std::string out;
        if (pick(2) == 0)
            object(out, 0);
        else
            array(out, 0);
        return out;
    }

private:
    // Uniform in 0 .. n - 1. n must not be 0, as n - 1 would wrap to the largest uint32_t. The
    // standard fixes the output of mt19937 but not of the distribution, so a seed repeats its
    // documents with one standard library but may give others with another.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

    // Three of the seven entries are empty, so compact and spaced-out stretches both occur in one
    // document.
    void ws(std::string& out) {
        static const char* const kSpace[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
        out += kSpace[pick(7)];
    }

    void codePoint(std::string& out, uint32_t cp) {
        bool escape = pick(2) == 0 || cp < 0x20 || cp == '"' || cp == '\\';
        if (escape) {
            char buffer[16];
            if (cp >= 0x10000) {
                // Above 0xFFFF a surrogate pair is needed. For 0x1F600, v is 0xF600, its top bits
                // 0x3D give D83D and its low ten bits 0x200 give DE00. One half is in upper and
                // the other in lower case, so both forms of hex digit are read.
                uint32_t v = cp - 0x10000;
                snprintf(buffer, sizeof buffer, "\\u%04X\\u%04x", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
            } else {
                snprintf(buffer, sizeof buffer, pick(2) ? "\\u%04X" : "\\u%04x", cp);
            }
            out += buffer;
            return;
        }
        // UTF-8 by length: 0xE9 becomes the two bytes C3 A9, 0x20AC the three bytes E2 82 AC. The
        // limits have to be these, since a longer form than needed is an overlong one, which our
        // parser rejects.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Up to eleven pieces, possibly none. Five of the eight choices are special characters, the
    // rest plain letters, so escapes and raw runs alternate within one string.
    void string(std::string& out) {
        out += '"';
        uint32_t n = pick(12);
        for (uint32_t i = 0; i < n; ++i) {
            switch (pick(8)) {
                case 0: {
                    static const char* const kEscapes[] = {"\\\"", "\\\\", "\\/", "\\b",
                                                           "\\f",  "\\n",  "\\r", "\\t"};
                    out += kEscapes[pick(8)];
                    break;
                }
                case 1:
                    // 1 to 0x7F; the zero character is left out.
                    codePoint(out, 1 + pick(0x7F));
                    break;
                case 2:
                    // 0x80 to 0xD7FF, ending just below the surrogates. The next case resumes
                    // right above them, at 0xE000.
                    codePoint(out, 0x80 + pick(0xD800 - 0x80));
                    break;
                case 3:
                    codePoint(out, 0xE000 + pick(0x2000));
                    break;
                case 4:
                    codePoint(out, 0x10000 + pick(0x100000));
                    break;
                default:
                    out += static_cast<char>('a' + pick(26));
            }
        }
        out += '"';
    }

    // An integer of any magnitude: near a power of two or of ten, up to and
    // beyond 64 bits, of either sign.
    void integer(std::string& out) {
        std::string digits;
        if (pick(2)) {
            // 2^k + d for k up to 66, as exact decimal digits.
            unsigned k = pick(67);
            // The number is kept as decimal digits because 2^66 does not fit in 64 bits. Doubling
            // carries from digit to digit: 8 becomes 16, stored as 6 then 1.
            std::vector<int> n(1, 1);  // little-endian decimal digits
            for (unsigned i = 0; i < k; ++i) {
                int carry = 0;
                for (int& d : n) {
                    d = d * 2 + carry;
                    carry = d / 10;
                    d %= 10;
                }
                if (carry) n.push_back(carry);
            }
            int delta = static_cast<int>(pick(5)) - 2;  // -2 .. 2
            // For 2^0 = 1 a negative delta is dropped, as 1 - 2 would fall below zero. 2 - 2 = 0
            // is still possible.
            if (delta < 0 && n.size() == 1 && n[0] < 2) delta = 0;
            for (int step = 0; step < (delta < 0 ? -delta : delta); ++step) {
                for (size_t i = 0; i < n.size(); ++i) {
                    if (delta > 0) {
                        // Without a carry the step is done. Otherwise the digit turns to 0 and the
                        // next one is raised, with a new 0 appended when there is none: 8 + 2 goes
                        // 8, 9, then 0 and 1, which reads as 10.
                        if (++n[i] < 10) break;
                        n[i] = 0;
                        if (i + 1 == n.size()) n.push_back(0);
                    } else {
                        if (--n[i] >= 0) break;
                        n[i] = 9;
                    }
                }
                while (n.size() > 1 && n.back() == 0) n.pop_back();
            }
            for (auto it = n.rbegin(); it != n.rend(); ++it) digits += static_cast<char>('0' + *it);
        } else {
            // 1 to 25 digits.
            unsigned count = 1 + pick(25);
            // The first digit is never 0, as strict JSON allows no leading zeros.
            digits += static_cast<char>('1' + pick(9));
            for (unsigned i = 1; i < count; ++i) digits += static_cast<char>('0' + pick(10));
        }
        // Zero gets no sign here, so this method does not write -0.
        if (pick(2) && digits != "0") out += '-';
        out += digits;
    }

    void number(std::string& out) {
        char buffer[64];
        if (pick(3) == 0) {
            integer(out);
            return;
        }
        switch (pick(6)) {
            case 0:
                snprintf(buffer, sizeof buffer, "%d", static_cast<int>(pick(2000)) - 1000);
                break;
            case 1: {
                // Two 32-bit draws fill all 64 bits, so most values are large and either sign
                // turns up.
                int64_t v = static_cast<int64_t>((static_cast<uint64_t>(rng()) << 32) | rng());
                snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
                break;
            }
            case 2:
                // 17 significant digits are enough to name one double exactly.
                snprintf(buffer, sizeof buffer, "%.17g",
                         std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
                break;
            // The largest value here is 50e299, still finite as a double, so no case depends on
            // how overflow is handled.
            case 3:
                // A zero significand is left out: RapidJSON's full-precision path reads
                // 0e-230 as a tiny non-zero number.
                snprintf(buffer, sizeof buffer, "%s%de%s%d", pick(2) ? "-" : "",
                         1 + static_cast<int>(pick(50)), pick(2) ? "+" : "-", static_cast<int>(pick(300)));
                break;
            case 4:
                snprintf(buffer, sizeof buffer, "%u.%uE%d", pick(1000), pick(100000),
                         static_cast<int>(pick(40)) - 20);
                break;
            default:
                // A draw of 0 gives -0.0, whose sign must survive the round trip in
                // checkDocument().
                snprintf(buffer, sizeof buffer, "-0.%u", pick(1000000));
        }
        out += buffer;
    }

    // Past depth 6 only the scalar kinds 0 to 4 are drawn, which ends the recursion. With the root
    // at depth 0, containers reach depth 7 at most, eight levels in all. Numbers have two of the
    // kinds and so come up twice as often as the other ones.
    void value(std::string& out, int depth) {
        uint32_t kind = depth > 6 ? pick(5) : pick(7);
        switch (kind) {
            case 0:
                out += "null";
                break;
            case 1:
                out += pick(2) ? "true" : "false";
                break;
            case 2:
            case 3:
                number(out);
                break;
            case 4:
                string(out);
                break;
            case 5:
                object(out, depth + 1);
                break;
            default:
                array(out, depth + 1);
        }
    }

    void object(std::string& out, int depth) {
        out += '{';
        ws(out);
        uint32_t n = pick(6);
        for (uint32_t i = 0; i < n; ++i) {
            if (i) out += ',';
            ws(out);
            // One key in ten is the same fixed name, so objects with a repeated key really occur
            // and the rule that the last value wins is tested.
            if (pick(10) == 0)
                out += "\"dup\"";
            else
                string(out);
            ws(out);
            out += ':';
            ws(out);
            value(out, depth);
            ws(out);
        }
        out += '}';
    }

    void array(std::string& out, int depth) {
        out += '[';
        ws(out);
        uint32_t n = pick(6);
        for (uint32_t i = 0; i < n; ++i) {
            // Commas go strictly between elements. Our parser would put up with a stray one,
            // RapidJSON would not.
            if (i) out += ',';
            ws(out);
            value(out, depth);
            ws(out);
        }
        out += ']';
    }

    // Shared by all the methods: adding, removing or reordering a single draw changes everything
    // generated after it.
    std::mt19937 rng;
};

JSON parseRapid(const std::string& text) {
    rapidjson::Document d;
    // Full precision is asked for because RapidJSON's default number parsing may be off in the
    // last bits, which would show up as a false difference.
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    // ADD_FAILURE and not ASSERT, which cannot be used in a function that returns a value. The
    // test is marked as failed and runs on.
    if (d.HasParseError())
        ADD_FAILURE() << "RapidJSON refused: " << rapidjson::GetParseError_En(d.GetParseError()) << " at "
                      << d.GetErrorOffset() << " in " << text;
    return fromRapid(d);
}

// Returns void so that ASSERT can leave it. That ends this document only; the calling loop goes on
// with the next one.
void checkDocument(const std::string& text) {
    SCOPED_TRACE(text.substr(0, 200));
    JSON ours;
    ASSERT_NO_THROW(ours.parse(text));
    JSON theirs = parseRapid(text);
    // Compared by value, so a zero that lost its sign on the RapidJSON side does not count as a
    // difference.
    EXPECT_TRUE(same(ours, theirs, false));

    // Our text reads back as the very same value, integers and doubles included.
    std::string written = ours.toString(0);
    JSON back;
    ASSERT_NO_THROW(back.parse(written)) << written;
    // Bitwise this time: both values are our own, so even the sign of a zero has to be kept.
    EXPECT_TRUE(same(ours, back, true)) << written;
    // The writer's text is strict JSON, not only text our lenient parser takes.
    EXPECT_TRUE(same(parseRapid(written), back, false)) << written;
}

TEST(JSONDifferentialTest, HandMadeDocuments) {
    const std::string cases[] = {
        "{}",
        "[]",
        "[null,true,false]",
        R"({"a":1,"b":[true,null,"x"],"c":{"d":-2.5e-3}})",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u00C9\u20ac\uFFFF", "\uD83D\uDE00 \ud834\udd1e", "caf\u00e9"])",
        "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]",
        "[9223372036854775807,-9223372036854775808,-1,0,-0,4294967296,9007199254740993]",
        "[1e308,-1e-308,5e-324,2.2250738585072014e-308,0.1,1.797693134862315e308,123456789012345678]",
        "[0.30000000000000004,1E+2,1e-2,-0.0,3.141592653589793238462643383279]",
        "[9007199254740992,9007199254740993,-9007199254740993,9223372036854775806,9223372036854775808,"
        "18446744073709551615,18446744073709551616,-9223372036854775809,99999999999999999999999,1e19,"
        "-1e19,1.8446744073709552e19,4.5e15,0.1e1,123456789012345678901234567890]",
        R"({"":"empty key","B":1,"a":2,"10":3,"9":4,"\u00e9":5})",
        R"({"x":1,"x":{"y":2},"x":[3]})",
        " \n[\n\t1 ,\r\n\t2\n]  \n",
        std::string(512, '[') + std::string(512, ']'),
        [] {
            // 256 objects around one array, 257 levels, to nest through members as well as
            // elements.
            std::string s;
            for (int i = 0; i < 256; ++i) s += "{\"k\":";
            s += "[1]";
            for (int i = 0; i < 256; ++i) s += "}";
            return s;
        }(),
    };
    for (const std::string& text : cases) {
        // Our parser takes no whitespace before the root; trim it for both.
        size_t start = text.find_first_not_of(" \t\r\n");
        // Only the start is trimmed; whitespace after the root is left for both parsers to skip.
        checkDocument(text.substr(start));
    }
}

TEST(JSONDifferentialTest, GeneratedDocuments) {
    Generator generator(20261215);
    for (int i = 0; i < 400; ++i) checkDocument(generator.document());
}

TEST(JSONDifferentialTest, OneLargeDocument) {
    Generator generator(7);
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
        if (i) text += ',';
        text += generator.document();
    }
    text += "]";
    // Guards the test itself: if the generator came to write shorter documents, this would fail
    // instead of quietly testing a small text.
    ASSERT_GT(text.size(), 100000u);  // spans several allocator blocks
    checkDocument(text);
}

}  // namespace
