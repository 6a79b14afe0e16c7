/*
 * Looks up embedded files by path and unpacks their Brotli data. A caller finds the entry first,
 * checks it for null, then passes it to decompress.
 */
#include "assets/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace quillmere {

const EmbeddedFile *findEmbeddedFile(std::string_view path)
{
    const auto files = embeddedFiles();
    // The binary search needs embeddedFiles() sorted by path in string_view order.
    const auto it = std::lower_bound(files.begin(), files.end(), path,
                                     [](const EmbeddedFile &f, std::string_view p) { return f.path < p; });
    return it != files.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> decompress(const EmbeddedFile &file)
{
    std::string out(file.size, '\0');
    // Holds the buffer's capacity going in and the bytes written coming out, so a shorter result
    // is refused too.
    std::size_t decodedSize = out.size();
    const auto result = BrotliDecoderDecompress(file.compressedSize, file.compressed, &decodedSize,
                                                reinterpret_cast<std::uint8_t *>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != file.size) return std::nullopt;
    return out;
}

} // namespace quillmere
