// Build-time tool: Brotli-compresses every file of the built interface layer into a C++ source for the shell.
//
//   quillmere-embed-ui <dist-dir> <output.cpp>
//
// The output starts with a manifest of the inputs (path, size, a digest of the bytes); when the inputs are
// unchanged the tool stops before compressing, and it rewrites the output only when its text changes, so the
// build recompiles the bundle and relinks the client only when the interface's files changed, not when a build
// of the interface wrote the same files again (hashed file names may come and go).

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string path; // relative, "/" separated
    fs::path file;
};

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return content.str();
}

// FNV-1a (64 bits): enough to tell a changed file from a rewritten one.
std::uint64_t digest(const std::string &data)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : data) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string compress(const std::string &data)
{
    std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t *>(data.data()), &size,
                               reinterpret_cast<std::uint8_t *>(out.data())))
        throw std::runtime_error("Brotli compression failed");
    out.resize(size);
    return out;
}

std::string cppStringLiteral(const std::string &path)
{
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: quillmere-embed-ui <dist-dir> <output.cpp>\n";
        return 2;
    }
    const fs::path dist = argv[1];
    const fs::path output = argv[2];
    try {
        if (!fs::is_regular_file(dist / "index.html")) {
            std::cerr << "quillmere-embed-ui: no built interface in " << dist.string()
                      << " (index.html is missing); build it first: cd ui && npm run build\n";
            return 1;
        }
        std::vector<Input> inputs;
        for (const auto &entry : fs::recursive_directory_iterator(dist)) {
            if (entry.is_regular_file())
                inputs.push_back({fs::relative(entry.path(), dist).generic_string(), entry.path()});
        }
        std::sort(inputs.begin(), inputs.end(), [](const Input &a, const Input &b) { return a.path < b.path; });

        std::ostringstream manifest;
        manifest << "// quillmere-embed-ui manifest:";
        for (const Input &in : inputs)
            manifest << ' ' << in.path << ':' << fs::file_size(in.file) << ':' << std::hex << digest(readFile(in.file))
                     << std::dec;
        manifest << '\n';

        std::string previous;
        if (fs::exists(output)) previous = readFile(output);
        if (previous.compare(0, manifest.str().size(), manifest.str()) == 0) return 0;

        std::ostringstream code;
        code << manifest.str() << "// Generated from " << dist.generic_string() << "; do not edit.\n"
             << "#include \"assets/embedded_files.h\"\n\nnamespace quillmere {\nnamespace {\n";
        std::vector<std::size_t> sizes;
        std::size_t totalIn = 0, totalOut = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::string data = readFile(inputs[i].file);
            const std::string packed = compress(data);
            sizes.push_back(data.size());
            totalIn += data.size();
            totalOut += packed.size();
            code << "const unsigned char file" << i << "[] = {";
            for (std::size_t k = 0; k < packed.size(); ++k) {
                if (k % 24 == 0) code << "\n";
                code << static_cast<unsigned>(static_cast<unsigned char>(packed[k])) << ',';
            }
            code << "\n};\n";
        }
        code << "const EmbeddedFile files[] = {\n";
        for (std::size_t i = 0; i < inputs.size(); ++i)
            code << "    {" << cppStringLiteral(inputs[i].path) << ", file" << i << ", sizeof file" << i << ", "
                 << sizes[i] << "},\n";
        code << "};\n} // namespace\n\nstd::span<const EmbeddedFile> embeddedFiles() { return files; }\n\n"
             << "} // namespace quillmere\n";

        if (code.str() != previous) {
            const fs::path temporary = output.string() + ".tmp";
            std::ofstream(temporary, std::ios::binary) << code.str();
            fs::rename(temporary, output);
        }
        std::cout << "quillmere-embed-ui: " << inputs.size() << " files, " << totalIn << " bytes -> " << totalOut
                  << " bytes (Brotli)\n";
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "quillmere-embed-ui: " << e.what() << '\n';
        return 1;
    }
}
