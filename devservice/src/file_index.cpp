/*
 * Builds the file index, either from a walk of the disk or from a seeded generator. Both feed add,
 * which appends each path to two text arenas, one as written and one in lower case, and stores a
 * record with a single offset for both. Names, extensions and folders are not stored apart but cut
 * out of the path by length. The two arenas must therefore stay in step byte for byte, and the
 * views handed out point into them.
 */
#include "file_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "text.h"

namespace fs = std::filesystem;

namespace qm {

// One tick is 100 ns, so one second after the Unix epoch gives kUnixEpochTicks + 10000000. Times
// before 1970 work too: even the lowest input is about -9.2e16 ticks, which the epoch offset
// outweighs before the cast to unsigned.
FileTime file_time_from_unix_ns(std::int64_t unix_ns)
{
    return static_cast<FileTime>(unix_ns / 100 + static_cast<std::int64_t>(kUnixEpochTicks));
}

namespace {

struct WalkedItem {
    std::string path;
    bool folder;
    std::uint64_t size;
    FileTime modified;
};

FileTime modified_of(const struct stat &st)
{
    return file_time_from_unix_ns(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
}

// splitmix64: a tiny deterministic generator, so synthetic indexes are the same on every run.
struct SplitMix {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

} // namespace

FileIndex FileIndex::walk(const std::vector<fs::path> &roots)
{
    std::vector<WalkedItem> items;
    for (const auto &root : roots) {
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        // An error ends the walk of this root only. What was found so far is kept, and the next
        // root starts with a fresh error code.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::string path = it->path().string();
            struct stat st {};
            // An entry may vanish between being listed and being examined; it is then left out.
            if (::lstat(path.c_str(), &st) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                struct stat target {};
                // A dangling link fails here and keeps the size and time of the link itself.
                if (::stat(path.c_str(), &target) == 0) st = target; // listed as what it points to
            }
            bool folder = S_ISDIR(st.st_mode);
            items.push_back(
                {std::move(path), folder, folder ? 0 : static_cast<std::uint64_t>(st.st_size), modified_of(st)});
        }
    }
    // Directory order is arbitrary, so sorting by path bytes gives the same record numbers for the
    // same set of files.
    std::sort(items.begin(), items.end(), [](const WalkedItem &a, const WalkedItem &b) { return a.path < b.path; });
    FileIndex index;
    for (const auto &item : items) index.add(item.path, item.folder, item.size, item.modified);
    return index;
}

FileIndex FileIndex::synthetic(std::size_t count)
{
    static constexpr std::string_view syllables[] = {"an",  "ber", "cor", "dal", "ex",  "fin", "gor", "hal",  "im",
                                                     "jor", "kel", "lum", "mar", "nor", "ox",  "pal", "quin", "ros",
                                                     "sel", "tor", "ul",  "ven", "wix", "yar", "zen", "bo",   "ca",
                                                     "de",  "li",  "mo",  "nu",  "pe",  "ri",  "sa",  "ti",   "vo"};
    static constexpr std::string_view exts[] = {"txt", "md",   "cpp",  "h",    "jpg", "png",  "mp3", "mp4",
                                                "pdf", "docx", "xlsx", "json", "log", "html", "zip"};
    // Every entry depends on the sequence of draws from this generator, so adding or moving a draw
    // changes the entries that follow.
    SplitMix rng{42};
    auto word = [&] {
        std::string w;
        for (std::size_t n = 2 + rng.below(2); n > 0; --n) w += syllables[rng.below(std::size(syllables))];
        return w;
    };
    const FileTime start = file_time_from_unix_ns(1420070400LL * 1000000000LL); // 2015-01-01
    const FileTime span = 10ULL * 365 * 24 * 3600 * 10000000ULL;
    FileIndex index;
    index.records_.reserve(count);
    index.paths_.reserve(count * 48);
    index.lower_paths_.reserve(count * 48);
    std::string folder = "/synthetic";
    for (std::size_t i = 0; i < count; ++i) {
        FileTime modified = start + rng.next() % span;
        // Entries 0, 50, 100 and so on are folders, each holding the 49 files after it. A count of
        // 120 gives 3 folders and 117 files.
        if (i % 50 == 0) {
            folder = "/synthetic/" + word() + "/" + word() + "_" + std::to_string(i / 50);
            index.add(folder, true, 0, modified);
            continue;
        }
        std::string name = word() + (rng.below(3) == 0 ? " " : "_") + word() + "_" + std::to_string(i) + "." +
                           std::string(exts[rng.below(std::size(exts))]);
        // Shifting by 0 to 19 bits spreads the sizes from zero to 4095 << 19, just under 2 GiB.
        std::uint64_t size = (rng.next() % 4096) << rng.below(20);
        index.add(folder + "/" + name, false, size, modified);
    }
    return index;
}

void FileIndex::add(std::string_view full_path, bool folder, std::uint64_t size, FileTime modified)
{
    FileRecord r;
    r.modified = modified;
    r.size = size;
    // Must be read before the append below. The same offset serves both arenas, which works only
    // as long as lower_text keeps the byte length.
    r.path_offset = paths_.size();
    r.path_length = static_cast<std::uint32_t>(full_path.size());
    auto slash = full_path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? full_path : full_path.substr(slash + 1);
    r.name_length = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
    auto dot = name.rfind('.');
    // A dot at the very end gives no extension, and only the last dot counts: "a.tar.gz" has "gz".
    // A leading dot counts as well, so ".profile" has the extension "profile".
    if (!folder && dot != std::string_view::npos && dot + 1 < name.size())
        r.ext_length = static_cast<std::uint16_t>(name.size() - dot - 1);
    r.folder = folder;
    r.ascii = is_ascii(full_path);
    paths_.append(full_path);
    lower_paths_.append(lower_text(full_path));
    records_.push_back(r);
}

// Part 0 is the whole path, 1 the name and 2 the extension, both taken from the end. For
// "/srv/a/b.txt" (12 bytes) the name starts at 12 - 5 = 7 and the extension at 12 - 3 = 9. A zero
// length gives an empty view.
std::string_view FileIndex::slice(const std::string &arena, std::size_t i, int part) const
{
    const FileRecord &r = records_[i];
    std::string_view path(arena.data() + r.path_offset, r.path_length);
    if (part == 0) return path;
    std::size_t keep = part == 1 ? r.name_length : r.ext_length;
    return path.substr(path.size() - keep);
}

std::string_view FileIndex::folder_of(std::size_t i) const
{
    const FileRecord &r = records_[i];
    return std::string_view(paths_.data() + r.path_offset, r.path_length - r.name_length);
}

} // namespace qm
