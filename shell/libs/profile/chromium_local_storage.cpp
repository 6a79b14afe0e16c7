#include "profile/chromium_local_storage.h"

#include <leveldb/db.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

namespace quillmere {

namespace {

namespace fs = std::filesystem;

// How Chromium lays out local storage in LevelDB: a "VERSION" record, one "META:<origin>" record per origin,
// and one record per pair, keyed "_<origin>\0" followed by the pair's key. Keys and values are texts that
// start with a byte naming their encoding.
constexpr std::string_view versionKey = "VERSION";
constexpr std::string_view supportedVersion = "1";
constexpr char utf16LittleEndian = 0;
constexpr char latin1 = 1;

/** A folder of its own under the system's temporary folder, removed with everything in it at the end. */
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "quillmere-old-profile-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A page may store any JavaScript string, lone surrogates included; those become U+FFFD.
std::optional<std::string> utf16LittleEndianToUtf8(std::string_view bytes)
{
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto unitAt = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char16_t unit = unitAt(i);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 2 < bytes.size()) {
            const char16_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(next) - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, high || low ? U'\uFFFD' : char32_t(unit));
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) appendUtf8(out, static_cast<unsigned char>(byte));
    return out;
}

/** A stored text (its encoding byte, then its bytes) as UTF-8; none when it is not one. */
std::optional<std::string> decodeText(std::string_view stored)
{
    if (stored.empty()) return std::nullopt;
    const std::string_view bytes = stored.substr(1);
    switch (stored.front()) {
    case utf16LittleEndian:
        return utf16LittleEndianToUtf8(bytes);
    case latin1:
        return latin1ToUtf8(bytes);
    default:
        return std::nullopt;
    }
}

/** Copies the store's files, except LevelDB's lock, into `to`; the reason when it cannot. */
std::optional<std::string> copyStore(const fs::path &from, const fs::path &to)
{
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(from, error)) {
        if (!entry.is_regular_file() || entry.path().filename() == "LOCK") continue;
        fs::copy_file(entry.path(), to / entry.path().filename(), error);
        if (error) return entry.path().filename().string() + ": " + error.message();
    }
    if (error) return error.message();
    return std::nullopt;
}

} // namespace

LocalStorageContents readChromiumLocalStorage(const fs::path &leveldbFolder, std::string_view origin)
{
    LocalStorageContents contents;
    const std::string where = "the earlier profile's local storage (" + leveldbFolder.string() + ")";
    const auto fail = [&](const std::string &why) {
        contents.entries.clear();
        contents.failure = "Cannot read " + where + ": " + why;
        return contents;
    };
    std::error_code error;
    if (!fs::is_regular_file(leveldbFolder / "CURRENT", error)) return fail("no LevelDB store there");

    ScratchFolder scratch;
    if (scratch.path().empty()) return fail("no temporary folder to copy it into");
    if (const auto why = copyStore(leveldbFolder, scratch.path())) return fail("copying it failed: " + *why);

    leveldb::Options options;
    options.create_if_missing = false;
    options.paranoid_checks = true; // a damaged record is a failure, not a pair silently left out
    leveldb::DB *opened = nullptr;
    const leveldb::Status status = leveldb::DB::Open(options, scratch.path().string(), &opened);
    if (!status.ok()) {
        // LevelDB names the copy's files; the user knows the store by its own folder.
        std::string why = status.ToString();
        const std::string copy = scratch.path().string();
        for (auto at = why.find(copy); at != std::string::npos; at = why.find(copy, at))
            why.replace(at, copy.size(), leveldbFolder.string());
        return fail(why);
    }
    const std::unique_ptr<leveldb::DB> db(opened);

    leveldb::ReadOptions reading;
    reading.verify_checksums = true;
    std::string version;
    const leveldb::Status versionStatus = db->Get(reading, std::string(versionKey), &version);
    if (versionStatus.ok() && version != supportedVersion) return fail("unknown layout version \"" + version + "\"");
    if (!versionStatus.ok() && !versionStatus.IsNotFound()) return fail(versionStatus.ToString());

    const std::string prefix = "_" + std::string(origin) + '\0';
    const std::unique_ptr<leveldb::Iterator> it(db->NewIterator(reading));
    for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next()) {
        const leveldb::Slice storedKey = it->key();
        const auto key = decodeText(std::string_view(storedKey.data(), storedKey.size()).substr(prefix.size()));
        const auto value = decodeText(std::string_view(it->value().data(), it->value().size()));
        if (!key || !value) return fail("a stored pair is not an encoded text");
        contents.entries.emplace(*key, *value);
    }
    if (!it->status().ok()) return fail(it->status().ToString());
    return contents;
}

} // namespace quillmere
