// The file-name index: every file and folder under the roots, in one flat array.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// 100-nanosecond ticks since 1601-01-01 00:00 UTC, the wire form of every timestamp.
using FileTime = std::uint64_t;
constexpr FileTime kUnixEpochTicks = 116444736000000000ULL;

FileTime file_time_from_unix_ns(std::int64_t unix_ns);

struct FileRecord {
    FileTime modified = 0;
    std::uint64_t size = 0;
    std::uint64_t path_offset = 0; // into FileIndex::paths(); the name is the path's tail
    std::uint32_t path_length = 0;
    std::uint16_t name_length = 0;
    std::uint16_t ext_length = 0; // the extension is the name's tail (without the dot)
    bool folder = false;
    bool ascii = true; // the path holds only ASCII bytes
};

class FileIndex {
public:
    // Walks every root once. Symbolic links are listed but never followed into.
    static FileIndex walk(const std::vector<std::filesystem::path> &roots);
    // count generated entries under /synthetic, deterministic, for benchmarks.
    static FileIndex synthetic(std::size_t count);

    std::size_t size() const { return records_.size(); }
    const FileRecord &record(std::size_t i) const { return records_[i]; }

    std::string_view full_path(std::size_t i) const { return slice(paths_, i, 0); }
    std::string_view name(std::size_t i) const { return slice(paths_, i, 1); }
    std::string_view ext(std::size_t i) const { return slice(lower_paths_, i, 2); }
    // The containing folder with its trailing separator ("/srv/a/" for "/srv/a/b.txt").
    std::string_view folder_of(std::size_t i) const;
    std::string_view lower_full_path(std::size_t i) const { return slice(lower_paths_, i, 0); }
    std::string_view lower_name(std::size_t i) const { return slice(lower_paths_, i, 1); }

private:
    void add(std::string_view full_path, bool folder, std::uint64_t size, FileTime modified);
    std::string_view slice(const std::string &arena, std::size_t i, int part) const;

    std::vector<FileRecord> records_;
    std::string paths_;
    std::string lower_paths_;
};

} // namespace qm
