/*
 * Finds the program's config.json, parses and checks it strictly, and turns a Config back into
 * JSON. loadConfig picks one path from a ConfigSources and hands the file's bytes to parseConfig,
 * which checks the UTF-8 and then runs a SAX parse. During that parse a TrackingIterator feeds
 * each byte to a TokenPositions, and ConfigReader asks the same object where the current token
 * began, so its messages can give a line and column. The tables kConfigFields and kHotKeyFields
 * drive type checks, required members, message texts and writing alike, so a new member needs a
 * row there. A file that cannot be read or parsed yields a message on the given stream and a
 * default Config, and LazyConfig keeps the loaded result for later calls.
 */
#include "core/config.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <span>
#include <system_error>

namespace quillmere {

namespace {

// ---------------------------------------------------------------- the members of the file

// The JSON a member takes. Members that are not required may also be null, which means none.
enum class Kind { String, Integer, Boolean, StringList, HotKeyList };

// The bounds differ in signedness so that one type can hold both the lowest int64 and the highest
// uint64. assignInteger compares negative input with min and non-negative input with max, so the
// two are never compared with each other.
struct IntegerRange {
    std::int64_t min;
    std::uint64_t max;
    const char *text; // how messages give the range
};

// The texts spell the bounds out by hand and nothing compares the two, so a changed bound needs
// its text changed as well.
constexpr IntegerRange kSigned64{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                 "-9223372036854775808 to 9223372036854775807"};
constexpr IntegerRange kPort{0, 65535, "0 to 65535"};
constexpr IntegerRange kUnsigned64{0, std::numeric_limits<std::uint64_t>::max(), "0 to 18446744073709551615"};

// Where a member's value goes in its record.
template <typename Record>
using Slot = std::variant<std::string Record::*, std::int64_t Record::*, std::uint16_t Record::*,
                          std::uint64_t Record::*, bool Record::*, std::optional<std::vector<std::string>> Record::*,
                          std::optional<std::vector<HotKeyItem>> Record::*>;

// One row of a member table: the JSON name, what the value must be, and a pointer to the data
// member that receives it. Reading and writing both go through the slot, so a row is enough to
// carry a member in both directions.
template <typename Record>
struct Field {
    std::string_view name;
    Kind kind;
    // Required means the member must be present and not null. For one that is not required,
    // absence leaves the record's initial value, while null clears it.
    bool required;
    Slot<Record> slot;
    const IntegerRange *range = nullptr; // integers only
};

// The top-level object; missing members are reported in this order. Members not listed are ignored.
constexpr Field<Config> kConfigFields[] = {
    {"server_name", Kind::String, true, &Config::server_name},
    {"username", Kind::String, true, &Config::username},
    {"password", Kind::String, true, &Config::password},
    {"last_password_change", Kind::Integer, true, &Config::last_password_change, &kSigned64},
    {"port_https", Kind::Integer, true, &Config::port_https, &kPort},
    {"port_http", Kind::Integer, true, &Config::port_http, &kPort},
    {"drive_list", Kind::StringList, false, &Config::drive_list},
    {"open_link_after_boot", Kind::Boolean, true, &Config::open_link_after_boot},
    {"max_batch", Kind::Integer, true, &Config::max_batch, &kUnsigned64},
    {"hot_keys", Kind::HotKeyList, false, &Config::hot_keys},
};

// One element of hot_keys. Members not listed are ignored.
constexpr Field<HotKeyItem> kHotKeyFields[] = {
    {"name", Kind::String, true, &HotKeyItem::name},
    {"hot_key", Kind::String, true, &HotKeyItem::hot_key},
    {"param", Kind::String, true, &HotKeyItem::param},
};

// Each kind goes into a slot of its own type, each integer's range fits its slot, and a hotkey (whose JSON
// type is named from this table) has string members only.
template <typename Record>
constexpr bool consistent(const Field<Record> &field)
{
    // Visiting the slot recovers the C++ type of the data member, which is then compared with the
    // declared kind. The lists must also be optional members, because null has to be storable for
    // them.
    return std::visit(
        [&]<typename Value>(Value Record::*) {
            switch (field.kind) {
            case Kind::String:
                return std::is_same_v<Value, std::string>;
            case Kind::Boolean:
                return std::is_same_v<Value, bool>;
            case Kind::StringList:
                return std::is_same_v<Value, std::optional<std::vector<std::string>>> && !field.required;
            case Kind::HotKeyList:
                return std::is_same_v<Value, std::optional<std::vector<HotKeyItem>>> && !field.required;
            case Kind::Integer:
                // For port_https, Value is uint16_t, so its range 0 to 65535 passes exactly;
                // giving that row kUnsigned64 would fail here. bool counts as an integral type in
                // C++, hence its explicit exclusion.
                if constexpr (std::is_integral_v<Value> && !std::is_same_v<Value, bool>) {
                    return field.range != nullptr &&
                           field.range->min >= std::int64_t(std::numeric_limits<Value>::min()) &&
                           field.range->max <= std::uint64_t(std::numeric_limits<Value>::max());
                } else {
                    return false;
                }
            }
            return false;
        },
        field.slot);
}
// Checked at compile time because the reader relies on it without testing: a mismatched slot would
// make std::get throw in assign or open, and an integer row without a range would make
// assignInteger dereference null.
static_assert(std::ranges::all_of(kConfigFields, [](const auto &f) { return consistent(f); }));
static_assert(std::ranges::all_of(kHotKeyFields,
                                  [](const auto &f) { return consistent(f) && f.kind == Kind::String && f.required; }));

// Returns a pointer into the static table, or null for a name that is not listed; callers take
// null to mean that the value is ignored.
template <typename Record, std::size_t N>
const Field<Record> *findField(const Field<Record> (&fields)[N], std::string_view name)
{
    const auto found = std::ranges::find(fields, name, &Field<Record>::name);
    return found == std::end(fields) ? nullptr : &*found;
}

// How messages name what a member must be.
template <typename Record>
std::string expectedText(const Field<Record> &field)
{
    const char *text = "";
    switch (field.kind) {
    case Kind::String:
        text = "a string";
        break;
    case Kind::Integer:
        text = "an integer";
        break;
    case Kind::Boolean:
        text = "a boolean";
        break;
    case Kind::StringList:
        text = "an array of strings";
        break;
    case Kind::HotKeyList:
        text = "an array of hotkey objects";
        break;
    }
    // The suffix follows the required flag, so a wrong drive_list is reported as needing "an array
    // of strings or null".
    return field.required ? std::string(text) : std::string(text) + " or null";
}

// What every element of hot_keys must be: "an object with the string members name, hot_key and param".
const std::string &hotKeyText()
{
    // Built on the first call and kept, so the returned reference stays valid for the rest of the
    // program.
    static const std::string text = [] {
        std::string members;
        const std::size_t n = std::size(kHotKeyFields);
        for (std::size_t i = 0; i < n; ++i) {
            // With three members, i = 1 adds ", " and i = 2, the last, adds " and ".
            if (i > 0) members += i + 1 == n ? " and " : ", ";
            members += kHotKeyFields[i].name;
        }
        return "an object with the string members " + members;
    }();
    return text;
}

// ---------------------------------------------------------------- positions in the text

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1; // in bytes
};

// Starts with a space so that it can be appended directly to a message.
std::string at(TextPosition pos)
{
    return " at line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column);
}

TextPosition positionOf(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    TextPosition pos;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            lineStart = i + 1;
        }
    }
    pos.column = offset - lineStart + 1;
    return pos;
}

// Offset of the first byte that is not part of well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF), or none.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out because they could only begin overlong two-byte forms; they end
        // in the last branch with stray continuation bytes and F5 to FF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // The second byte alone rules out the remaining bad forms: below A0 after E0 or below
            // 90 after F0 is overlong, above 9F after ED is a surrogate, and above 8F after F4
            // lies beyond U+10FFFF.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        // The length is tested before the byte is read, so a sequence cut off by the end of the
        // text is invalid too. The result is the offset of the lead byte, not of the byte that
        // broke the sequence: for 61 E2 82 it is 1.
        if (i + 1 >= n || s[i + 1] < low || s[i + 1] > high) return i;
        for (std::size_t k = 2; k < length; ++k) {
            if (i + k >= n || s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
        }
        i += length;
    }
    return std::nullopt;
}

// Where the JSON reader's tokens start, recorded byte by byte as the reader takes them. The reader reads every
// byte once and in order, and announces a token only once it has read all of it (a number one byte more), so at
// each event the token's start is the latest start of its sort: a string's opening quote, the first byte of a
// number or literal, or the bracket just read.
class TokenPositions {
public:
    // Must see each byte exactly once and in order, since positions are counted and not looked up.
    // A newline still belongs to the line it ends; the byte after it is column 1 of the next.
    void take(char c)
    {
        const TextPosition here = next_;
        if (c == '\n') {
            ++next_.line;
            next_.column = 1;
        } else {
            ++next_.column;
        }
        last_ = here;
        // Inside a string just the escapes and the closing quote matter; digits, letters and
        // brackets there must not pass for tokens. An escape covers one byte, so in \\" the second
        // backslash is used up and the quote closes the string.
        if (inString_) {
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"')
                inString_ = false;
            return;
        }
        // A start is recorded when a run of such bytes begins, not at each byte. In [12,true] the
        // 1 sets column 2, the 2 continues the run, the comma ends it and the t sets column 5.
        // When the reader announces 12 it has already taken the comma, but bareStart_ is still
        // column 2.
        const bool bare = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
        if (bare && !inBare_) bareStart_ = here;
        inBare_ = bare;
        if (c == '"') {
            inString_ = true;
            stringStart_ = here;
        }
    }

    TextPosition stringStart() const { return stringStart_; } // strings and member names
    TextPosition bareStart() const { return bareStart_; }     // numbers, true, false, null
    TextPosition last() const { return last_; }               // brackets

private:
    TextPosition next_, last_, stringStart_, bareStart_;
    bool inString_ = false, escaped_ = false, inBare_ = false;
};

// An input iterator over the text that shows every byte the JSON reader takes to a TokenPositions.
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    // Copies share the same TokenPositions, so the text may be walked by one of them only; a
    // second pass would count its bytes again.
    TrackingIterator(const char *at, TokenPositions *positions) : at_(at), positions_(positions) {}
    reference operator*() const { return *at_; }
    // The byte is reported when the iterator moves past it, so reading the same position several
    // times counts it once. The end iterator is never advanced and reports nothing.
    TrackingIterator &operator++()
    {
        positions_->take(*at_);
        ++at_;
        return *this;
    }
    TrackingIterator operator++(int)
    {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator &other) const { return at_ == other.at_; }
    bool operator!=(const TrackingIterator &other) const { return at_ != other.at_; }

private:
    const char *at_;
    TokenPositions *positions_;
};

// ---------------------------------------------------------------- the reader

struct RawNumber {
    std::string text; // a fraction, an exponent or an integer beyond 64 bits, as written
};
using Scalar = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, RawNumber, std::string>;

// Goes by the order of the alternatives in Scalar: indices 2, 3 and 4 are the three number forms
// and share the default. Reordering Scalar means changing these cases.
const char *typeName(const Scalar &value)
{
    switch (value.index()) {
    case 0:
        return "null";
    case 1:
        return "a boolean";
    case 5:
        return "a string";
    default:
        return "a number";
    }
}

// What an open container fills: the whole record, a record of hot_keys, one of the two lists, or nothing (a
// member that is not listed, at any depth).
using Target =
    std::variant<std::monostate, Config *, HotKeyItem *, std::vector<std::string> *, std::vector<HotKeyItem> *>;

// The target is a borrowed pointer into the reader's own config_. It stays valid while the frame
// is open: a repeated member is refused before its list could be replaced, and a hotkey's frame is
// popped before the next element can make the vector grow.
struct Frame {
    Target target;
    bool isObject;
    std::set<std::string> keys{}; // objects: members seen so far
    std::string key{};            // objects: the member whose value comes next
    std::size_t index = 0;        // arrays: the index of the next element
};

// Reads the configuration's SAX events, checking every rule as it goes; the first broken rule stops the reader.
class ConfigReader {
public:
    // Keeps a reference, so the TokenPositions must outlive the reader and be the one the
    // iterators report to.
    explicit ConfigReader(const TokenPositions &positions) : positions_(positions) {}

    Config &config() { return config_; }
    const std::string &error() const { return error_; }

    // Each handler below returns true to go on and false to stop the parse. The position must be
    // fetched during the event, because later tokens overwrite it.
    bool null() { return scalar(std::monostate{}, positions_.bareStart()); }
    bool boolean(bool value) { return scalar(value, positions_.bareStart()); }
    bool number_integer(std::int64_t value) { return scalar(value, positions_.bareStart()); }
    bool number_unsigned(std::uint64_t value) { return scalar(value, positions_.bareStart()); }
    bool number_float(double, const std::string &raw) { return scalar(RawNumber{raw}, positions_.bareStart()); }
    bool string(std::string &value) { return scalar(std::move(value), positions_.stringStart()); }
    bool binary(nlohmann::json::binary_t &) { return fail("binary data is not JSON", positions_.last()); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool end_object() { return close(); }

    bool key(std::string &name)
    {
        // The library announces a key only inside an object, so the stack is not empty here. Names
        // are recorded for ignored objects as well, so {"x": {"a": 1, "a": 2}} fails with
        // "duplicate member 'x.a'" although x is not listed.
        Frame &frame = stack_.back();
        if (!frame.keys.insert(name).second)
            return fail("duplicate member '" + memberPath(containerPath(stack_.size() - 1), name) + "'",
                        positions_.stringStart());
        frame.key = std::move(name);
        return true;
    }

    // Receives the library's own failures, such as a syntax error. A message already stored by
    // fail is kept.
    bool parse_error(std::size_t, const std::string &, const nlohmann::json::exception &ex)
    {
        if (error_.empty()) {
            std::string message = ex.what();
            // Drop the library's "[json.exception.parse_error.101] " tag; the rest names the line and column.
            if (!message.empty() && message.front() == '[') {
                const auto close = message.find("] ");
                if (close != std::string::npos) message.erase(0, close + 2);
            }
            // The one other failure, a number beyond a double's range, names no place: it is the number's.
            if (!dynamic_cast<const nlohmann::json::parse_error *>(&ex)) message += at(positions_.bareStart());
            error_ = message;
        }
        return false;
    }

private:
    const TokenPositions &positions_;
    Config config_;
    std::vector<Frame> stack_;
    std::string error_;

    // ------------------------------------------------ messages

    static std::string memberPath(const std::string &container, const std::string &name)
    {
        return container.empty() ? name : container + "." + name;
    }

    // How messages name the container stack_[depth], e.g. "hot_keys[1]"; built only for a message, since
    // containers can nest deeply.
    std::string containerPath(std::size_t depth) const
    {
        std::string path;
        for (std::size_t i = 0; i < depth; ++i) appendChild(path, stack_[i]);
        return path;
    }

    // Appends how messages name the frame's current member or element.
    static void appendChild(std::string &path, const Frame &frame)
    {
        if (frame.isObject) {
            if (!path.empty()) path += '.';
            path += frame.key;
        } else {
            path += '[' + std::to_string(frame.index) + ']';
        }
    }

    // How messages name the value that comes next.
    std::string valuePath() const
    {
        std::string path = containerPath(stack_.size() - 1);
        appendChild(path, stack_.back());
        return path;
    }

    // Returns false in every case, so a caller can write "return fail(...)" to report and stop at
    // once. The first message wins.
    bool fail(const std::string &problem, TextPosition where)
    {
        if (error_.empty()) error_ = problem + at(where);
        return false;
    }

    bool wrongType(const std::string &expected, const std::string &found, TextPosition where)
    {
        return fail("'" + valuePath() + "' must be " + expected + ", found " + found, where);
    }

    // Called once a value is complete, whether a scalar or a closed container, so that index names
    // the next element of the enclosing array. Objects need nothing, as key() sets their current
    // member.
    void advance()
    {
        if (!stack_.empty() && !stack_.back().isObject) ++stack_.back().index;
    }

    // ------------------------------------------------ values

    bool scalar(Scalar value, TextPosition where)
    {
        // With no container open, the value is the whole document.
        if (stack_.empty())
            return fail(std::string("the configuration must be a JSON object, found ") + typeName(value), where);
        // What happens depends on the container the value sits in. A frame without a target
        // matches none of the branches, so its values are dropped, as are those of unlisted
        // members.
        Frame &frame = stack_.back();
        bool ok = true;
        if (auto *config = std::get_if<Config *>(&frame.target)) {
            if (const auto *field = findField(kConfigFields, frame.key)) ok = assign(**config, *field, value, where);
        } else if (auto *item = std::get_if<HotKeyItem *>(&frame.target)) {
            if (const auto *field = findField(kHotKeyFields, frame.key)) ok = assign(**item, *field, value, where);
        } else if (auto *strings = std::get_if<std::vector<std::string> *>(&frame.target)) {
            if (auto *text = std::get_if<std::string>(&value))
                (*strings)->push_back(std::move(*text));
            else
                ok = wrongType("a string", typeName(value), where);
        } else if (std::holds_alternative<std::vector<HotKeyItem> *>(frame.target)) {
            ok = wrongType(hotKeyText(), typeName(value), where);
        }
        // The index moves on only after success; a wrong third element of drive_list is therefore
        // reported as 'drive_list[2]'.
        if (ok) advance();
        return ok;
    }

    // Stores a scalar in the field's slot or reports why it does not fit. A string is moved out of
    // value, which is harmless to messages because a mismatch is found before any move.
    template <typename Record>
    bool assign(Record &record, const Field<Record> &field, Scalar &value, TextPosition where)
    {
        const auto mismatch = [&] { return wrongType(expectedText(field), typeName(value), where); };
        if (std::holds_alternative<std::monostate>(value)) {
            if (field.required) return mismatch();
            // An explicit null clears the optional, which is not the same as leaving the member
            // out, where the value the record started with remains. The requires test lets the
            // visitor compile for slots that have no reset().
            std::visit(
                [&]<typename Value>(Value Record::*slot) {
                    if constexpr (requires { (record.*slot).reset(); }) (record.*slot).reset();
                },
                field.slot);
            return true;
        }
        switch (field.kind) {
        case Kind::String:
            if (auto *text = std::get_if<std::string>(&value)) {
                record.*std::get<std::string Record::*>(field.slot) = std::move(*text);
                return true;
            }
            return mismatch();
        case Kind::Boolean:
            if (const bool *flag = std::get_if<bool>(&value)) {
                record.*std::get<bool Record::*>(field.slot) = *flag;
                return true;
            }
            return mismatch();
        case Kind::Integer:
            if (std::holds_alternative<bool>(value) || std::holds_alternative<std::string>(value)) return mismatch();
            return assignInteger(record, field, value, where);
        // Arrays never come through here: open() handles them as containers, so any scalar for a
        // list is a wrong type.
        case Kind::StringList:
        case Kind::HotKeyList:
            return mismatch();
        }
        return mismatch();
    }

    // Numbers arrive as int64 (negative), uint64 (non-negative) or, for a fraction, an exponent or a magnitude
    // beyond 64 bits, as the number's text.
    template <typename Record>
    bool assignInteger(Record &record, const Field<Record> &field, const Scalar &value, TextPosition where)
    {
        // Safe to dereference because the static assertions on the tables demand a range for each
        // integer field.
        const IntegerRange &range = *field.range;
        const auto outOfRange = [&](const std::string &literal) {
            return fail("'" + valuePath() + "' is out of range (" + range.text + "): " + literal, where);
        };
        if (const auto *raw = std::get_if<RawNumber>(&value)) {
            // Raw text with one of these characters is refused even if its value is whole, such as
            // 1.0 or 1e3. Without them it is an integer too large for 64 bits, for example
            // 18446744073709551616, and counts as out of range.
            if (raw->text.find_first_of(".eE") != std::string::npos)
                return fail("'" + valuePath() + "' must be an integer without fraction or exponent, found " + raw->text,
                            where);
            return outOfRange(raw->text);
        }
        // One bound per form is enough: an int64 arrives only for a number written with a minus
        // sign, so it cannot exceed max, and a uint64 cannot be below min. For a port, -1 fails
        // here and 70000 fails in the next test.
        if (const auto *negative = std::get_if<std::int64_t>(&value); negative && *negative < range.min)
            return outOfRange(std::to_string(*negative));
        if (const auto *positive = std::get_if<std::uint64_t>(&value); positive && *positive > range.max)
            return outOfRange(std::to_string(*positive));
        // The cast cannot lose anything: the value lies within the range, and the range was
        // checked at compile time to fit the slot's type.
        const auto number = [&]<typename Integer>() {
            return std::holds_alternative<std::int64_t>(value) ? static_cast<Integer>(std::get<std::int64_t>(value))
                                                               : static_cast<Integer>(std::get<std::uint64_t>(value));
        };
        std::visit(
            [&]<typename Slot>(Slot Record::*slot) {
                if constexpr (std::is_integral_v<Slot> && !std::is_same_v<Slot, bool>)
                    record.*slot = number.template operator()<Slot>();
            },
            field.slot);
        return true;
    }

    // ------------------------------------------------ containers

    bool open(bool isObject)
    {
        // The bracket is the byte taken last, so this is its own position.
        const TextPosition where = positions_.last();
        const char *found = isObject ? "an object" : "an array";
        if (stack_.empty()) {
            if (!isObject) return fail("the configuration must be a JSON object, found an array", where);
            stack_.push_back(Frame{&config_, true});
            return true;
        }
        Frame &parent = stack_.back();
        Target target;
        // Decides what the new container fills. The target stays empty for an unlisted member and
        // for anything inside one, so such a subtree is walked and checked for duplicate names but
        // stored nowhere.
        if (auto *config = std::get_if<Config *>(&parent.target)) {
            if (const auto *field = findField(kConfigFields, parent.key)) {
                if (field->kind == Kind::StringList && !isObject)
                    target = &((*config)->*std::get<std::optional<std::vector<std::string>> Config::*>(field->slot))
                                  .emplace();
                else if (field->kind == Kind::HotKeyList && !isObject)
                    target = &((*config)->*std::get<std::optional<std::vector<HotKeyItem>> Config::*>(field->slot))
                                  .emplace();
                else
                    return wrongType(expectedText(*field), found, where);
            }
        } else if (std::holds_alternative<HotKeyItem *>(parent.target)) {
            if (const auto *field = findField(kHotKeyFields, parent.key))
                return wrongType(expectedText(*field), found, where);
        } else if (std::holds_alternative<std::vector<std::string> *>(parent.target)) {
            return wrongType("a string", found, where);
        } else if (auto *items = std::get_if<std::vector<HotKeyItem> *>(&parent.target)) {
            if (!isObject) return wrongType(hotKeyText(), found, where);
            // The element is added when its brace opens and filled in place. If a later rule
            // fails, parseConfig returns the message and the half-filled record is never handed
            // out.
            target = &(*items)->emplace_back();
        }
        // The push may move the stack's storage, so parent must not be used after it.
        stack_.push_back(Frame{target, isObject});
        return true;
    }

    // Required members can be checked only here, once all names of the object have been seen. They
    // are tested in table order and the position given is that of the closing brace.
    bool close()
    {
        const TextPosition where = positions_.last();
        const Frame &frame = stack_.back();
        const auto requireAll = [&](const auto &fields, const std::string &owner) {
            for (const auto &field : fields) {
                if (field.required && !frame.keys.contains(std::string(field.name)))
                    return fail(owner + "missing required member '" + std::string(field.name) + "'", where);
            }
            return true;
        };
        if (std::holds_alternative<Config *>(frame.target) && !requireAll(kConfigFields, "")) return false;
        // The path leaves out the object's own frame: for the second hotkey it is built from the
        // key hot_keys and the index 1, giving "'hot_keys[1]' is missing required member 'param'".
        if (std::holds_alternative<HotKeyItem *>(frame.target) &&
            !requireAll(kHotKeyFields, "'" + containerPath(stack_.size() - 1) + "' is "))
            return false;
        // The frame reference is dead after the pop. advance() then acts on the parent, for which
        // this container was one value; at the top level the stack is empty and it does nothing.
        stack_.pop_back();
        advance();
        return true;
    }
};

// ---------------------------------------------------------------- writing

// A record as the members of its table, in table order; an optional member that is none is written as null (left
// out, a drive list would read back as the default one).
template <typename Record, std::size_t N>
nlohmann::ordered_json recordToJson(const Record &record, const Field<Record> (&fields)[N])
{
    // The ordered variant keeps insertion order; the plain json type would sort the members by
    // name.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Field<Record> &field : fields) {
        std::visit(
            [&]<typename Value>(Value Record::*member) {
                const Value &value = record.*member;
                if constexpr (std::is_same_v<Value, std::optional<std::vector<HotKeyItem>>>) {
                    if (!value) {
                        object[std::string(field.name)] = nullptr;
                        return;
                    }
                    nlohmann::ordered_json items = nlohmann::ordered_json::array();
                    // Calls itself with the hotkey table, whose fields are plain strings, so the
                    // recursion ends one level down.
                    for (const HotKeyItem &item : *value) items.push_back(recordToJson(item, kHotKeyFields));
                    object[std::string(field.name)] = std::move(items);
                } else if constexpr (std::is_same_v<Value, std::optional<std::vector<std::string>>>) {
                    if (value)
                        object[std::string(field.name)] = *value;
                    else
                        object[std::string(field.name)] = nullptr;
                } else {
                    object[std::string(field.name)] = value;
                }
            },
            field.slot);
    }
    return object;
}

} // namespace

// Gives either a complete Config or a message as a string, never a partly filled record. The UTF-8
// check runs first and covers the whole text, so a bad byte is reported before any earlier syntax
// error.
ConfigParseResult parseConfig(std::string_view text)
{
    if (const auto bad = firstInvalidUtf8(text)) return "invalid UTF-8 byte" + at(positionOf(text, *bad));
    TokenPositions positions;
    // The reader and both iterators must use the same TokenPositions, or the places in messages
    // would not follow the parse.
    ConfigReader reader(positions);
    TrackingIterator first(text.data(), &positions);
    TrackingIterator last(text.data() + text.size(), &positions);
    const bool ok = nlohmann::json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json,
                                              /*strict: nothing may follow the value*/ true);
    if (!ok) return reader.error().empty() ? std::string("unreadable configuration") : reader.error();
    return std::move(reader.config());
}

// Writes password and all other listed members in plain form, so the result needs the same care as
// the file itself.
nlohmann::ordered_json configToJson(const Config &config)
{
    return recordToJson(config, kConfigFields);
}

// Null, empty and relative values are passed over. With XDG_CONFIG_HOME "conf" and HOME "/home/u"
// the result is /home/u/.config/quillmere/config.json; if neither is absolute there is no user
// file.
std::optional<std::filesystem::path> userConfigFile(const char *xdgConfigHome, const char *home)
{
    const auto absolute = [](const char *value) { return value && value[0] == '/'; };
    if (absolute(xdgConfigHome)) return std::filesystem::path(xdgConfigHome) / "quillmere" / "config.json";
    if (absolute(home)) return std::filesystem::path(home) / ".config" / "quillmere" / "config.json";
    return std::nullopt;
}

ConfigSources currentConfigSources(int argc, const char *const *argv)
{
    ConfigSources sources;
    // Starts at 1 because argv[0] is the program's name and not an option.
    for (int i = 1; i < argc; ++i) sources.arguments.emplace_back(argv[i]);
    std::error_code ec;
    // Linux's link to the running executable. If it cannot be read, executablePath stays as it was
    // and loadConfig skips the places near the executable.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) sources.executablePath = exe;
    sources.userConfigFile = userConfigFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    sources.systemConfigFile = systemConfigPath;
    return sources;
}

// The first option with a value wins, in either spelling. The word after a bare --config is taken
// as it is, even if it begins with dashes; a bare option at the very end has no value and is
// passed over.
std::optional<std::string> explicitConfigPath(const std::vector<std::string> &arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        if (arg == "--config" || arg == "--config-path") {
            if (i + 1 < arguments.size()) return arguments[i + 1];
            continue;
        }
        for (std::string_view prefix : {std::string_view("--config="), std::string_view("--config-path=")}) {
            if (arg.compare(0, prefix.size(), prefix) == 0) return arg.substr(prefix.size());
        }
    }
    return std::nullopt;
}

// Looks at the last path component and ignores case: "Tool.App" counts, "tool.app.bak" does not,
// and neither does ".app", whose only dot comes first.
bool hasAppExtension(const std::filesystem::path &name)
{
    const std::string text = name.filename().string();
    const auto dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string extension = text.substr(dot + 1);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can have for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "app";
}

// Returns none and sets error when the file cannot be opened or read; on success error is left
// alone. An empty file is a success with empty content.
std::optional<std::string> readWholeFile(const std::filesystem::path &path, std::string &error)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::string content;
    char buffer[1 << 14];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
    // A zero from fread means either the end or a failure, and ferror tells them apart. A
    // directory, for instance, opens on Linux but fails on the first read.
    const bool failed = std::ferror(file);
    // Saved before fclose, which may itself change errno.
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = std::strerror(readErrno);
        return std::nullopt;
    }
    return content;
}

namespace {

enum class Found { Explicitly, ByLookup };

// Never fails: an unreadable or invalid file gives a message and the defaults. The two forms of
// the message tell a path the user named from one found by searching.
Config readConfigAt(const std::filesystem::path &path, Found how, std::ostream &out)
{
    std::string error;
    if (auto content = readWholeFile(path, error)) {
        auto parsed = parseConfig(*content);
        if (auto *config = std::get_if<Config>(&parsed)) return std::move(*config);
        error = std::get<std::string>(parsed);
    }
    if (how == Found::Explicitly)
        out << "Failed to read config.json from " << path.string() << ": " << error << ", using default config"
            << std::endl;
    else
        out << "config.json not found or invalid at " << path.string() << ": " << error << ", using default config"
            << std::endl;
    return Config{};
}

// Uses the overload with an error code, so a path that cannot be examined counts as absent and
// does not throw.
bool existsAt(const std::filesystem::path &path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace

// Places are tried in a fixed order, and the first file that exists settles the matter. If it
// turns out to be invalid the defaults are used; later places are not consulted, so a broken file
// cannot silently bring another one into effect.
Config loadConfig(const ConfigSources &sources, std::ostream &out)
{
    if (auto path = explicitConfigPath(sources.arguments)) return readConfigAt(*path, Found::Explicitly, out);

    const std::filesystem::path inWorkingDir = sources.workingDirectory.empty()
                                                   ? std::filesystem::path("config.json")
                                                   : sources.workingDirectory / "config.json";
    if (existsAt(inWorkingDir)) return readConfigAt(inWorkingDir, Found::ByLookup, out);

    if (sources.executablePath) {
        const std::filesystem::path &exe = *sources.executablePath;
        const auto besideExe = exe.parent_path() / "config.json";
        if (existsAt(besideExe)) return readConfigAt(besideExe, Found::ByLookup, out);
        // Walk up to the first "*.app" ancestor (an application bundle) and look beside it.
        for (std::filesystem::path at = exe; !at.empty(); at = at.parent_path()) {
            if (hasAppExtension(at)) {
                const auto besideBundle = at.parent_path() / "config.json";
                if (existsAt(besideBundle)) return readConfigAt(besideBundle, Found::ByLookup, out);
                break;
            }
            // The parent of "/" is "/" itself, so without this the walk would never end. A
            // relative path ends at the empty path instead.
            if (at == at.parent_path()) break;
        }
    }
    // The user's file comes before the system-wide one and replaces it whole; the two are not
    // merged.
    for (const auto &installed : {sources.userConfigFile, sources.systemConfigFile})
        if (installed && existsAt(*installed)) return readConfigAt(*installed, Found::ByLookup, out);
    out << "config.json not found, using default config" << std::endl;
    return Config{};
}

// Nothing is read yet. The stream is used at the first get(), so it must still exist then.
LazyConfig::LazyConfig(ConfigSources sources, std::ostream &out) : sources_(std::move(sources)), out_(out) {}

const Config &LazyConfig::get()
{
    // Concurrent first calls wait for a single load, so the file is read and any message printed
    // once. Should loading throw, the flag stays unset and the next call tries again. The returned
    // reference lives as long as this object.
    std::call_once(once_, [this] { config_ = loadConfig(sources_, out_); });
    return config_;
}

} // namespace quillmere
