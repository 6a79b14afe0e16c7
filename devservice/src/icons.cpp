#include "icons.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace qm {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

struct Category {
    // The views point at string literals, which last as long as the program.
    std::set<std::string_view> exts;
    Rgba colour;
};

const std::vector<Category> &categories()
{
    static const std::vector<Category> list = {
        {{"png", "jpg", "jpeg", "gif", "bmp", "webp", "svg", "ico", "tif", "tiff", "heic"}, {0x4C, 0xAF, 0x50, 255}},
        {{"mp3", "wav", "flac", "ogg", "oga", "m4a", "aac", "opus", "wma", "mid"}, {0x9C, 0x27, 0xB0, 255}},
        {{"mp4", "webm", "mkv", "mov", "avi", "ogv", "m4v", "wmv", "flv"}, {0xE5, 0x39, 0x35, 255}},
        {{"pdf"}, {0xC6, 0x28, 0x28, 255}},
        {{"doc", "docx", "odt", "rtf", "txt", "md", "xls", "xlsx", "ods", "csv", "ppt", "pptx", "odp"},
         {0x1E, 0x88, 0xE5, 255}},
        {{"c", "h", "cc", "cpp", "hpp", "py", "js", "ts", "java", "rs", "go", "html", "htm", "css", "json", "xml", "sh",
          "vue"},
         {0x00, 0x89, 0x7B, 255}},
        {{"zip", "gz", "tgz", "tar", "7z", "rar", "bz2", "xz"}, {0x8D, 0x6E, 0x63, 255}},
        {{"exe", "msi", "bat", "cmd", "app", "appimage", "deb"}, {0x54, 0x6E, 0x7A, 255}},
    };
    return list;
}

// Extensions are matched in lower case without the dot; unknown or empty ones get grey.
Rgba colour_for(std::string_view ext)
{
    for (const auto &c : categories())
        if (c.exts.contains(ext)) return c.colour;
    return {0x9E, 0x9E, 0x9E, 255};
}

class Canvas {
public:
    explicit Canvas(int edge)
        : edge_(edge), pixels_(static_cast<std::size_t>(edge) * static_cast<std::size_t>(edge), Rgba{0, 0, 0, 0})
    {}
    // Fills the rectangle given in fractions of the edge.
    void fill(double x0, double y0, double x1, double y1, Rgba colour)
    {
        for (int y = static_cast<int>(y0 * edge_); y < static_cast<int>(y1 * edge_); ++y)
            for (int x = static_cast<int>(x0 * edge_); x < static_cast<int>(x1 * edge_); ++x)
                if (x >= 0 && y >= 0 && x < edge_ && y < edge_) pixel(x, y) = colour;
    }
    std::string png() const;

private:
    // x and y are within the edge; the index is worked out in std::size_t, so it cannot overflow.
    Rgba &pixel(int x, int y) { return pixels_[index(x, y)]; }
    const Rgba &pixel(int x, int y) const { return pixels_[index(x, y)]; }
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(edge_) + static_cast<std::size_t>(x);
    }

    int edge_;
    std::vector<Rgba> pixels_;
};

// PNG stores its integers with the highest byte first, whatever the byte order of the machine.
void put_u32(std::string &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data. An empty
// chunk such as IEND therefore still has a checksum over its four type letters.
void put_chunk(std::string &out, const char *type, const std::string &data)
{
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    put_u32(out, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef *>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::string Canvas::png() const
{
    std::string raw;
    for (int y = 0; y < edge_; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < edge_; ++x)
            for (auto b : pixel(x, y)) raw += static_cast<char>(b);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    compress(reinterpret_cast<Bytef *>(packed.data()), &packed_size, reinterpret_cast<const Bytef *>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(packed_size);
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(edge_));
    put_u32(header, static_cast<std::uint32_t>(edge_));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    std::string out = "\x89PNG\r\n\x1a\n";
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", "");
    return out;
}

} // namespace

std::string icon_png(bool folder, std::string_view ext, int edge)
{
    Canvas c(edge);
    if (folder) {
        Rgba body{0xF2, 0xC1, 0x4E, 255}, tab{0xE0, 0xA8, 0x30, 255};
        c.fill(0.08, 0.18, 0.45, 0.3, tab);
        // Painted after the tab so that it covers the tab's lower edge.
        c.fill(0.08, 0.28, 0.92, 0.82, body);
        return c.png();
    }
    Rgba paper{0xFA, 0xFA, 0xFA, 255}, edge_colour{0x75, 0x75, 0x75, 255}, fold{0xD0, 0xD0, 0xD0, 255};
    c.fill(0.18, 0.06, 0.82, 0.94, edge_colour);
    // Slightly smaller than the rectangle below it, which leaves a border. At edge 32 the outer
    // one starts at column 5 and the paper at 6.
    c.fill(0.21, 0.09, 0.79, 0.91, paper);
    c.fill(0.62, 0.06, 0.82, 0.26, fold);
    c.fill(0.21, 0.62, 0.79, 0.84, colour_for(ext));
    return c.png();
}

std::string base64_encode(std::string_view bytes)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n =
            (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += table[(n >> s) & 63];
    }
    // One or two bytes are left over, and '=' fills the group up to four characters: "M" gives
    // "TQ==" and "Ma" gives "TWE=".
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        if (rest == 2) n |= std::uint8_t(bytes[i + 1]) << 8;
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += rest == 2 ? table[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace qm
