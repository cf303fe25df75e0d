// Property lists: the value tree behind Info.plist files and preference domains,
// read from and written to the XML property-list format.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::mac {

class PlistValue {
public:
    enum class Kind { Boolean, Integer, Real, String, Date, Data, Array, Dictionary };

    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue, std::less<>>;
    using Bytes = std::vector<std::uint8_t>;

    // A date keeps its ISO 8601 text ("2026-12-14T05:00:00Z") so it survives a round trip.
    struct DateText {
        std::string iso8601;
        bool operator==(const DateText&) const = default;
    };

    PlistValue() : value_(Dictionary{}) {}  // an empty dictionary
    static PlistValue Boolean(bool v) { return PlistValue(v); }
    static PlistValue Integer(std::int64_t v) { return PlistValue(v); }
    static PlistValue Real(double v) { return PlistValue(v); }
    static PlistValue String(std::string utf8) { return PlistValue(std::move(utf8)); }
    static PlistValue Date(std::string iso8601) { return PlistValue(DateText{std::move(iso8601)}); }
    static PlistValue Data(Bytes bytes) { return PlistValue(std::move(bytes)); }
    static PlistValue MakeArray(Array items = {}) { return PlistValue(std::move(items)); }
    static PlistValue MakeDictionary(Dictionary entries = {}) {
        return PlistValue(std::move(entries));
    }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool is(Kind k) const { return kind() == k; }

    // Typed reads; null when the value is of another kind.
    const bool* asBoolean() const { return std::get_if<bool>(&value_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&value_); }
    const double* asReal() const { return std::get_if<double>(&value_); }
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const DateText* asDate() const { return std::get_if<DateText>(&value_); }
    const Bytes* asData() const { return std::get_if<Bytes>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    Array* asArray() { return std::get_if<Array>(&value_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&value_); }

    // Dictionary member by key; null when absent or when this is not a dictionary.
    const PlistValue* find(std::string_view key) const;

    bool operator==(const PlistValue&) const = default;

private:
    using Storage =
        std::variant<bool, std::int64_t, double, std::string, DateText, Bytes, Array, Dictionary>;
    template <typename T>
    explicit PlistValue(T v) : value_(std::move(v)) {}
    Storage value_;
};

enum class PlistError {
    None,
    Missing,     // no such file
    Unreadable,  // it exists but cannot be read
    Malformed,   // not a well-formed XML property list
};

// Parses an XML property list. On failure `out` is left unchanged.
PlistError ParsePropertyList(std::string_view xml, PlistValue& out);
PlistError ReadPropertyListFile(const std::string& path, PlistValue& out);

// The XML text of `value`. Fails (false) for text that XML cannot carry: invalid UTF-8
// or control characters other than tab, line feed and carriage return; writing such a
// value would give a file that no longer reads back.
bool SerializePropertyList(const PlistValue& value, std::string& xml);

// Serialises and writes atomically (temporary file in the same folder, then rename);
// a failure leaves the old file as it was.
bool WritePropertyListFile(const std::string& path, const PlistValue& value);

}  // namespace platform::mac
