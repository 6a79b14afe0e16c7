#include "config.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <system_error>

namespace quillmere {

namespace {

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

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

std::string at(std::string_view text, std::size_t offset)
{
    const TextPosition pos = positionOf(text, offset);
    return " at line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column);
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
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        if (i + 1 >= n || s[i + 1] < low || s[i + 1] > high) return i;
        for (std::size_t k = 2; k < length; ++k) {
            if (i + k >= n || s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
        }
        i += length;
    }
    return std::nullopt;
}

// An input iterator over the text that records how many bytes the JSON reader has taken, so that events can be
// placed in the text.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    CountingIterator(const char *at, const char *begin, std::size_t *consumed)
        : at_(at), begin_(begin), consumed_(consumed)
    {}
    reference operator*() const { return *at_; }
    CountingIterator &operator++()
    {
        ++at_;
        *consumed_ = static_cast<std::size_t>(at_ - begin_);
        return *this;
    }
    CountingIterator operator++(int)
    {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator &other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator &other) const { return at_ != other.at_; }

private:
    const char *at_;
    const char *begin_;
    std::size_t *consumed_;
};

enum class Place { Top, HotKeys, HotKeyItem, DriveList, Ignored };

struct Frame {
    Place place;
    bool isObject;
    std::string path; // how messages name this container, e.g. "hot_keys[1]"
    std::set<std::string> keys;
    std::string key;       // member whose value comes next (objects)
    std::size_t index = 0; // index of the next element (arrays)
};

enum class IntegerKind { Int64, Port, UInt64 };

// Reads the configuration's SAX events, checking every rule as it goes; the first broken rule stops the reader.
class ConfigReader {
public:
    explicit ConfigReader(std::string_view text) : text_(text) {}

    std::size_t consumed = 0;

    Config &config() { return config_; }
    const std::string &error() const { return error_; }

    bool null()
    {
        return scalar("null", [&] { return fromEnd(4); });
    }
    bool boolean(bool value)
    {
        return scalar(
            "a boolean", [&] { return fromEnd(value ? 4 : 5); }, value);
    }
    bool number_integer(std::int64_t value) { return number(value); }
    bool number_unsigned(std::uint64_t value) { return number(value); }
    bool number_float(double, const std::string &raw) { return number(raw); }
    bool string(std::string &value)
    {
        return scalar(
            "a string", [&] { return stringStart(); }, std::move(value));
    }
    bool binary(nlohmann::json::binary_t &) { return fail("binary data is not JSON", consumed); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool end_object() { return close(); }

    bool key(std::string &name)
    {
        Frame &frame = stack_.back();
        if (!frame.keys.insert(name).second)
            return fail("duplicate member '" + memberPath(frame, name) + "'", stringStart());
        frame.key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::json::exception &ex)
    {
        if (error_.empty()) {
            std::string message = ex.what();
            // Drop the library's "[json.exception.parse_error.101] " tag; the rest names the line and column.
            if (!message.empty() && message.front() == '[') {
                const auto close = message.find("] ");
                if (close != std::string::npos) message.erase(0, close + 2);
            }
            error_ = message;
        }
        return false;
    }

private:
    using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, std::string>;

    std::string_view text_;
    Config config_;
    std::vector<Frame> stack_;
    std::string error_;

    std::size_t fromEnd(std::size_t length) const { return consumed >= length ? consumed - length : 0; }

    // Offset of the opening quote of the string token that ends at `consumed`.
    std::size_t stringStart() const
    {
        if (consumed < 2) return 0;
        for (std::size_t i = consumed - 1; i-- > 0;) {
            if (text_[i] != '"') continue;
            std::size_t backslashes = 0;
            while (backslashes < i && text_[i - 1 - backslashes] == '\\') ++backslashes;
            if (backslashes % 2 == 0) return i;
        }
        return 0;
    }

    // Offset of the first character of the number token just read (the reader looks one character past it).
    std::size_t numberStart() const
    {
        auto isNumberChar = [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' ||
                   c == '-';
        };
        std::size_t end = consumed;
        if (end > 0 && !isNumberChar(text_[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && isNumberChar(text_[start - 1])) --start;
        return start;
    }

    static std::string memberPath(const Frame &frame, const std::string &name)
    {
        return frame.path.empty() ? name : frame.path + "." + name;
    }

    std::string valuePath() const
    {
        const Frame &frame = stack_.back();
        if (frame.isObject) return memberPath(frame, frame.key);
        return frame.path + "[" + std::to_string(frame.index) + "]";
    }

    bool fail(const std::string &problem, std::size_t offset)
    {
        if (error_.empty()) error_ = problem + at(text_, offset);
        return false;
    }

    bool wrongType(const std::string &expected, const std::string &found, std::size_t offset)
    {
        return fail("'" + valuePath() + "' must be " + expected + ", found " + found, offset);
    }

    void advance()
    {
        if (!stack_.empty() && !stack_.back().isObject) ++stack_.back().index;
    }

    // The JSON type expected at the current place, or none when any value is accepted there.
    std::optional<std::string> expectedType() const
    {
        const Frame &frame = stack_.back();
        switch (frame.place) {
        case Place::Top: {
            const std::string &k = frame.key;
            if (k == "server_name" || k == "username" || k == "password") return "a string";
            if (k == "last_password_change" || k == "port_https" || k == "port_http" || k == "max_batch")
                return "an integer";
            if (k == "open_link_after_boot") return "a boolean";
            if (k == "drive_list") return "an array of strings or null";
            if (k == "hot_keys") return "an array of hotkey objects or null";
            return std::nullopt;
        }
        case Place::HotKeys:
            return "an object with the string members name, hot_key and param";
        case Place::HotKeyItem:
            if (frame.key == "name" || frame.key == "hot_key" || frame.key == "param") return "a string";
            return std::nullopt;
        case Place::DriveList:
            return "a string";
        case Place::Ignored:
            return std::nullopt;
        }
        return std::nullopt;
    }

    template <typename Offset>
    bool scalar(const char *typeName, Offset offsetOf, Value value = {})
    {
        if (stack_.empty())
            return fail(std::string("the configuration must be a JSON object, found ") + typeName, offsetOf());
        Frame &frame = stack_.back();
        const auto expected = expectedType();
        if (expected) {
            const bool isNull = std::holds_alternative<std::monostate>(value);
            const bool optionalMember =
                frame.place == Place::Top && (frame.key == "drive_list" || frame.key == "hot_keys");
            if (isNull && optionalMember) {
                if (frame.key == "drive_list")
                    config_.drive_list.reset();
                else
                    config_.hot_keys.reset();
            } else if (*expected == "a string" && std::holds_alternative<std::string>(value)) {
                store(std::get<std::string>(std::move(value)));
            } else if (*expected == "a boolean" && std::holds_alternative<bool>(value)) {
                config_.open_link_after_boot = std::get<bool>(value);
            } else {
                return wrongType(*expected, typeName, offsetOf());
            }
        }
        advance();
        return true;
    }

    void store(std::string value)
    {
        Frame &frame = stack_.back();
        switch (frame.place) {
        case Place::Top:
            if (frame.key == "server_name")
                config_.server_name = std::move(value);
            else if (frame.key == "username")
                config_.username = std::move(value);
            else if (frame.key == "password")
                config_.password = std::move(value);
            break;
        case Place::DriveList:
            config_.drive_list->push_back(std::move(value));
            break;
        case Place::HotKeyItem: {
            HotKeyItem &item = config_.hot_keys->back();
            if (frame.key == "name")
                item.name = std::move(value);
            else if (frame.key == "hot_key")
                item.hot_key = std::move(value);
            else
                item.param = std::move(value);
            break;
        }
        default:
            break;
        }
    }

    // Integers arrive as int64 (negative), uint64 (non-negative) or, for a fraction, an exponent or a magnitude
    // beyond 64 bits, as the number's text.
    bool number(std::variant<std::int64_t, std::uint64_t, std::string> value)
    {
        const std::size_t offset = numberStart();
        if (stack_.empty()) return fail("the configuration must be a JSON object, found a number", offset);
        const Frame &frame = stack_.back();
        std::optional<IntegerKind> kind;
        if (frame.place == Place::Top) {
            if (frame.key == "last_password_change")
                kind = IntegerKind::Int64;
            else if (frame.key == "port_https" || frame.key == "port_http")
                kind = IntegerKind::Port;
            else if (frame.key == "max_batch")
                kind = IntegerKind::UInt64;
        }
        if (!kind) {
            if (auto expected = expectedType()) return wrongType(*expected, "a number", offset);
            advance();
            return true;
        }
        const std::string found(text_.substr(offset, consumed - offset));
        const char *range = *kind == IntegerKind::Int64  ? "-9223372036854775808 to 9223372036854775807"
                            : *kind == IntegerKind::Port ? "0 to 65535"
                                                         : "0 to 18446744073709551615";
        auto outOfRange = [&] {
            std::string literal = found;
            while (!literal.empty() && !std::isdigit(static_cast<unsigned char>(literal.back()))) literal.pop_back();
            return fail("'" + valuePath() + "' is out of range (" + range + "): " + literal, offset);
        };
        if (const auto *raw = std::get_if<std::string>(&value)) {
            if (raw->find_first_of(".eE") != std::string::npos)
                return fail("'" + valuePath() + "' must be an integer without fraction or exponent, found " + *raw,
                            offset);
            return outOfRange();
        }
        if (const auto *negative = std::get_if<std::int64_t>(&value)) {
            if (*kind != IntegerKind::Int64 && *negative < 0) return outOfRange();
            if (*kind == IntegerKind::Int64)
                config_.last_password_change = *negative;
            else if (*kind == IntegerKind::UInt64)
                config_.max_batch = static_cast<std::uint64_t>(*negative);
            else
                setPort(static_cast<std::uint16_t>(*negative));
            return true;
        }
        const std::uint64_t n = std::get<std::uint64_t>(value);
        switch (*kind) {
        case IntegerKind::Int64:
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return outOfRange();
            config_.last_password_change = static_cast<std::int64_t>(n);
            break;
        case IntegerKind::Port:
            if (n > 65535) return outOfRange();
            setPort(static_cast<std::uint16_t>(n));
            break;
        case IntegerKind::UInt64:
            config_.max_batch = n;
            break;
        }
        return true;
    }

    void setPort(std::uint16_t port)
    {
        if (stack_.back().key == "port_https")
            config_.port_https = port;
        else
            config_.port_http = port;
    }

    bool open(bool isObject)
    {
        const std::size_t offset = fromEnd(1);
        const char *typeName = isObject ? "an object" : "an array";
        if (stack_.empty()) {
            if (!isObject) return fail("the configuration must be a JSON object, found an array", offset);
            stack_.push_back(Frame{Place::Top, true, "", {}, {}, 0});
            return true;
        }
        Frame &parent = stack_.back();
        const std::string path = valuePath();
        Place place = Place::Ignored;
        switch (parent.place) {
        case Place::Top:
            if (parent.key == "drive_list" && !isObject) {
                place = Place::DriveList;
                config_.drive_list.emplace();
            } else if (parent.key == "hot_keys" && !isObject) {
                place = Place::HotKeys;
                config_.hot_keys.emplace();
            } else if (expectedType()) {
                return wrongType(*expectedType(), typeName, offset);
            }
            break;
        case Place::HotKeys:
            if (!isObject) return wrongType(*expectedType(), typeName, offset);
            place = Place::HotKeyItem;
            config_.hot_keys->emplace_back();
            break;
        case Place::HotKeyItem:
        case Place::DriveList:
            if (expectedType()) return wrongType(*expectedType(), typeName, offset);
            break;
        case Place::Ignored:
            break;
        }
        stack_.push_back(Frame{place, isObject, path, {}, {}, 0});
        return true;
    }

    bool close()
    {
        const std::size_t offset = fromEnd(1);
        const Frame &frame = stack_.back();
        static const char *const requiredTop[] = {"server_name",          "username",   "password",
                                                  "last_password_change", "port_https", "port_http",
                                                  "open_link_after_boot", "max_batch"};
        static const char *const requiredItem[] = {"name", "hot_key", "param"};
        auto requireAll = [&](const auto &names, const std::string &owner) {
            for (const char *name : names) {
                if (!frame.keys.count(name)) return fail(owner + "missing required member '" + name + "'", offset);
            }
            return true;
        };
        if (frame.place == Place::Top && !requireAll(requiredTop, "")) return false;
        if (frame.place == Place::HotKeyItem && !requireAll(requiredItem, "'" + frame.path + "' is ")) return false;
        stack_.pop_back();
        advance();
        return true;
    }
};

} // namespace

ConfigParseResult parseConfig(std::string_view text)
{
    if (const auto bad = firstInvalidUtf8(text)) return "invalid UTF-8 byte" + at(text, *bad);
    ConfigReader reader(text);
    const char *begin = text.data();
    CountingIterator first(begin, begin, &reader.consumed);
    CountingIterator last(begin + text.size(), begin, &reader.consumed);
    const bool ok = nlohmann::json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json,
                                              /*strict: nothing may follow the value*/ true);
    if (!ok) return reader.error().empty() ? std::string("unreadable configuration") : reader.error();
    return std::move(reader.config());
}

ConfigSources currentConfigSources(int argc, const char *const *argv)
{
    ConfigSources sources;
    for (int i = 1; i < argc; ++i) sources.arguments.emplace_back(argv[i]);
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) sources.executablePath = exe;
    return sources;
}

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

bool hasAppExtension(const std::filesystem::path &name)
{
    const std::string text = name.filename().string();
    const auto dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string extension = text.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "app";
}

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
    const bool failed = std::ferror(file);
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

bool existsAt(const std::filesystem::path &path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace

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
            if (at == at.parent_path()) break;
        }
    }
    out << "config.json not found, using default config" << std::endl;
    return Config{};
}

LazyConfig::LazyConfig(ConfigSources sources, std::ostream &out) : sources_(std::move(sources)), out_(out) {}

const Config &LazyConfig::get()
{
    std::call_once(once_, [this] { config_ = loadConfig(sources_, out_); });
    return config_;
}

} // namespace quillmere
