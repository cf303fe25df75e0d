/*
 * Reads XML property lists into PlistValue trees by way of libxml2, and writes such trees back as
 * text. Reading parses the document, checks that a plist root holds exactly one value, and walks
 * the nodes with ParseNode, which calls itself for nested values; AppendValue recurses in the same
 * way for writing. The public parse and serialize functions work on a local result and hand it
 * over only on success, so a failure leaves the caller's output unchanged. The two file functions
 * add the disk access and report through errno or PlistError.
 */
#include "platform/mac/property_list.h"

#include "platform/mac/atomic_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace platform::mac {

// Null means either that the key is absent or that this value is no dictionary. The pointer leads
// into this value's own storage, so it must not outlive the entry.
const PlistValue* PlistValue::find(std::string_view key) const {
    const Dictionary* dict = asDictionary();
    if (!dict) return nullptr;
    const auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

namespace {

// ---- reading ----

bool NameIs(const xmlNode* node, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Begins with the node itself. libxml2 keeps the white space and comments between tags as sibling
// nodes, which have to be passed over to reach the next value.
const xmlNode* FirstElement(const xmlNode* node) {
    for (; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE) return node;
    return nullptr;
}

const xmlNode* NextElement(const xmlNode* node) {
    return FirstElement(node ? node->next : nullptr);
}

// libxml2 returns a fresh copy that has to be given back with xmlFree; a missing text becomes an
// empty string.
std::string TextOf(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return result;
}

std::string_view Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Accepts decimal and 0x forms with a sign in front: "-0x10" gives -16. The sign and the prefix
// are taken off by hand because from_chars accepts neither for an unsigned number.
bool ParseInteger(std::string_view text, std::int64_t& out) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int base = 10;
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // A bare "0x" is not stripped; it goes on as decimal and fails below, as the x is left over.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Refuses numbers too large for 64 bits as well as trailing text, as in "12abc".
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is allowed
        // only after a minus. That value is mapped to INT64_MIN directly, since it has no positive
        // int64_t to negate.
        if (magnitude > std::uint64_t{1} << 63) return false;
        out =
            magnitude == std::uint64_t{1} << 63 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return false;
        out = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

// The spellings tested first include the ones AppendValue writes for NaN and the infinities, so
// these survive a round trip.
bool ParseReal(std::string_view text, double& out) {
    const std::string s(Trimmed(text));
    if (s == "nan") return out = NAN, true;
    if (s == "inf" || s == "+infinity" || s == "infinity") return out = INFINITY, true;
    if (s == "-inf" || s == "-infinity") return out = -INFINITY, true;
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5x" is caught by comparing where it
    // ended.
    if (end != s.c_str() + s.size()) return false;
    out = v;
    return true;
}

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Collects six bits per digit and puts out a byte whenever eight are ready. For "TWFu", T is 19
// and W is 22, so 19 * 64 + 22 = 1238, shifted right by 4, gives 77, the letter M. White space is
// skipped, because the writer breaks and indents its lines.
bool DecodeBase64(std::string_view text, PlistValue::Bytes& out) {
    PlistValue::Bytes bytes;
    std::uint32_t accumulator = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int digit = Base64Digit(c);
        // Once a '=' has been seen only more padding or white space may follow.
        if (digit < 0 || padding) return false;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The cast keeps the low eight bits, so older bits still in the accumulator do no
            // harm. Bits left at the end are dropped: "TQ==" carries 12, which make one byte and
            // leave 4.
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
        }
    }
    out = std::move(bytes);
    return true;
}

// Declared ahead because ParseDictionary and ParseNode call each other.
bool ParseNode(const xmlNode* node, PlistValue& out, int depth);

// Keys and values are siblings that take turns, so each pass uses up two elements. A key without a
// value, or a value where a key belongs, fails the whole dictionary.
bool ParseDictionary(const xmlNode* node, PlistValue& out, int depth) {
    PlistValue::Dictionary dict;
    for (const xmlNode* key = FirstElement(node->children); key; key = NextElement(key)) {
        if (!NameIs(key, "key")) return false;
        const xmlNode* valueNode = NextElement(key);
        if (!valueNode) return false;
        PlistValue value;
        if (!ParseNode(valueNode, value, depth + 1)) return false;
        // When a key occurs twice, the later value replaces the earlier one.
        dict.insert_or_assign(TextOf(key), std::move(value));
        // Steps onto the value, so that the loop's own NextElement lands on the following key.
        key = valueNode;
    }
    out = PlistValue::MakeDictionary(std::move(dict));
    return true;
}

bool ParseNode(const xmlNode* node, PlistValue& out, int depth) {
    if (depth > 256) return false;  // a nesting no real file has; keeps recursion bounded
    if (NameIs(node, "dict")) return ParseDictionary(node, out, depth);
    if (NameIs(node, "array")) {
        PlistValue::Array items;
        for (const xmlNode* child = FirstElement(node->children); child;
             child = NextElement(child)) {
            PlistValue item;
            if (!ParseNode(child, item, depth + 1)) return false;
            items.push_back(std::move(item));
        }
        out = PlistValue::MakeArray(std::move(items));
        return true;
    }
    // The text is kept exactly, white space included, unlike numbers and dates, which are trimmed.
    if (NameIs(node, "string")) return out = PlistValue::String(TextOf(node)), true;
    if (NameIs(node, "true")) return out = PlistValue::Boolean(true), true;
    if (NameIs(node, "false")) return out = PlistValue::Boolean(false), true;
    if (NameIs(node, "integer")) {
        std::int64_t v = 0;
        if (!ParseInteger(TextOf(node), v)) return false;
        out = PlistValue::Integer(v);
        return true;
    }
    if (NameIs(node, "real")) {
        double v = 0;
        if (!ParseReal(TextOf(node), v)) return false;
        out = PlistValue::Real(v);
        return true;
    }
    // The date's text is stored without checking its form.
    if (NameIs(node, "date"))
        return out = PlistValue::Date(std::string(Trimmed(TextOf(node)))), true;
    if (NameIs(node, "data")) {
        PlistValue::Bytes bytes;
        if (!DecodeBase64(TextOf(node), bytes)) return false;
        out = PlistValue::Data(std::move(bytes));
        return true;
    }
    // An unknown element makes the document malformed instead of being skipped, so no data is lost
    // silently.
    return false;
}

// ---- writing ----

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    std::size_t length;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0)
        length = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        length = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        length = 4, cp = c & 0x07;
    else
        return 0;
    // Has to come before the loop, which would otherwise read past the end of a text cut off in
    // mid-sequence.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs each length, indexed by the length. It refuses overlong
    // forms: the bytes C0 AF decode to 0x2F, below the 0x80 required for two bytes. Surrogates and
    // values past 0x10FFFF are refused on the next line.
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp == 0xFFFE || cp == 0xFFFF) return 0;  // not XML characters
    return length;
}

// Returns false for text XML cannot carry, such as a NUL or broken UTF-8. What was appended up to
// then stays in xml, so callers must discard it, as SerializePropertyList does.
bool AppendEscaped(std::string& xml, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto uc = static_cast<unsigned char>(c);
        // XML 1.0 does not allow these control characters even as character references, so
        // escaping would not help.
        if (uc < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        // Only single bytes match the cases; a longer sequence goes to the default and is copied
        // whole.
        switch (c) {
            case '&':
                xml += "&amp;";
                break;
            case '<':
                xml += "&lt;";
                break;
            case '>':
                xml += "&gt;";
                break;
            case '\r':
                xml += "&#13;";
                break;  // a bare CR would read back as LF
            default:
                xml.append(text.substr(i, length));
        }
        i += length;
    }
    return true;
}

// Turns three bytes into four digits, with '=' for bytes missing at the end. A lone 0x4D becomes
// 0x4D0000, whose top two groups are 19 and 16, giving "TQ==".
void AppendBase64(std::string& xml, const PlistValue::Bytes& bytes, const std::string& indent) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t lineLength = 0;
    xml += indent;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t b0 = bytes[i];
        const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        xml += kDigits[(triple >> 18) & 63];
        xml += kDigits[(triple >> 12) & 63];
        xml += i + 1 < bytes.size() ? kDigits[(triple >> 6) & 63] : '=';
        xml += i + 2 < bytes.size() ? kDigits[triple & 63] : '=';
        lineLength += 4;
        // Breaks after 17 groups, which is 68 digits or 51 bytes. The second test avoids an empty
        // line when the data ends exactly there.
        if (lineLength >= 68 && i + 3 < bytes.size()) {
            xml += '\n';
            xml += indent;
            lineLength = 0;
        }
    }
    xml += '\n';
}

// Writes one value with its own indentation and closing newline, one tab per level of depth. False
// means that some text inside could not be written, and xml then holds an unfinished element.
bool AppendValue(std::string& xml, const PlistValue& value, int depth) {
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    xml += indent;
    switch (value.kind()) {
        case PlistValue::Kind::Boolean:
            xml += *value.asBoolean() ? "<true/>\n" : "<false/>\n";
            return true;
        case PlistValue::Kind::Integer:
            xml += "<integer>" + std::to_string(*value.asInteger()) + "</integer>\n";
            return true;
        case PlistValue::Kind::Real: {
            const double v = *value.asReal();
            // Seventeen significant digits are enough to read back the same double, so 0.1 is
            // written as 0.10000000000000001. The longest such text has 24 characters, well within
            // the buffer.
            char text[40];
            if (std::isnan(v))
                std::snprintf(text, sizeof text, "nan");
            else if (std::isinf(v))
                std::snprintf(text, sizeof text, v > 0 ? "+infinity" : "-infinity");
            else
                std::snprintf(text, sizeof text, "%.17g", v);
            xml += std::string("<real>") + text + "</real>\n";
            return true;
        }
        case PlistValue::Kind::String:
            xml += "<string>";
            if (!AppendEscaped(xml, *value.asString())) return false;
            xml += "</string>\n";
            return true;
        case PlistValue::Kind::Date:
            xml += "<date>";
            if (!AppendEscaped(xml, value.asDate()->iso8601)) return false;
            xml += "</date>\n";
            return true;
        case PlistValue::Kind::Data:
            xml += "<data>\n";
            AppendBase64(xml, *value.asData(), indent);
            xml += indent + "</data>\n";
            return true;
        case PlistValue::Kind::Array: {
            const auto& items = *value.asArray();
            if (items.empty()) return xml += "<array/>\n", true;
            xml += "<array>\n";
            for (const auto& item : items)
                if (!AppendValue(xml, item, depth + 1)) return false;
            xml += indent + "</array>\n";
            return true;
        }
        case PlistValue::Kind::Dictionary: {
            const auto& entries = *value.asDictionary();
            if (entries.empty()) return xml += "<dict/>\n", true;
            xml += "<dict>\n";
            for (const auto& [key, item] : entries) {
                xml += indent + "\t<key>";
                if (!AppendEscaped(xml, key)) return false;
                xml += "</key>\n";
                if (!AppendValue(xml, item, depth + 1)) return false;
            }
            xml += indent + "</dict>\n";
            return true;
        }
    }
    // Reached only when the kind matches none of the cases above.
    return false;
}

}  // namespace

PlistError ParsePropertyList(std::string_view xml, PlistValue& out) {
    // xmlReadMemory takes the length as an int, so a larger size could not be passed on intact.
    if (xml.size() > static_cast<std::size_t>(INT32_MAX)) return PlistError::Malformed;
    // No network, no external entities or DTDs: the file is data, never a fetch.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    static const bool initialised =
        (xmlInitParser(), true);  // once, before threads share the parser
    (void)initialised;
    // Owns the node tree and frees it on every return. The node pointers below lead into it, while
    // the parsed value holds copies and can outlive it.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options),
        xmlFreeDoc);
    if (!doc) return PlistError::Malformed;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !NameIs(root, "plist")) return PlistError::Malformed;
    const xmlNode* top = FirstElement(root->children);
    // An empty plist and one with two values are both refused.
    if (!top || NextElement(top)) return PlistError::Malformed;
    PlistValue value;
    if (!ParseNode(top, value, 0)) return PlistError::Malformed;
    out = std::move(value);
    return PlistError::None;
}

PlistError ReadPropertyListFile(const std::string& path, PlistValue& out) {
    std::string bytes;
    // Settings and bundle descriptions are small; a huge file is damage, not settings.
    constexpr std::size_t kMaxPropertyListBytes = std::size_t{64} << 20;
    // errno has to be read straight after the failed call. The difference matters to
    // PreferenceDomain, which may create a missing file but must not overwrite an unreadable one.
    if (!ReadWholeFile(path, bytes, kMaxPropertyListBytes))
        return errno == ENOENT || errno == ENOTDIR ? PlistError::Missing : PlistError::Unreadable;
    return ParsePropertyList(bytes, out);
}

// Replaces the contents of xml and does not append to them.
bool SerializePropertyList(const PlistValue& value, std::string& xml) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!AppendValue(text, value, 0)) return false;
    text += "</plist>\n";
    xml = std::move(text);
    return true;
}

// The value is turned into text first, so one that cannot be stored fails with EINVAL before the
// file is touched.
bool WritePropertyListFile(const std::string& path, const PlistValue& value) {
    std::string xml;
    if (!SerializePropertyList(value, xml)) {
        errno = EINVAL;
        return false;
    }
    return WriteFileAtomically(path, xml, 0644);
}

}  // namespace platform::mac
