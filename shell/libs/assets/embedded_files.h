#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmere {

// One file of the built interface layer, stored Brotli-compressed in the executable.
struct EmbeddedFile {
    std::string_view path; // relative to the interface's root, "/" separated, e.g. "static/index-3f2a.js"
    const unsigned char *compressed;
    std::size_t compressedSize;
    std::size_t size; // once decompressed
};

// Every embedded file, sorted by path (generated at build time from the interface's build output).
std::span<const EmbeddedFile> embeddedFiles();

const EmbeddedFile *findEmbeddedFile(std::string_view path);

// The file's bytes; none when the stored data does not decompress to the recorded size.
std::optional<std::string> decompress(const EmbeddedFile &file);

} // namespace quillmere
