#include "file_access.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace qm {
namespace {

// Compares whole path components, so "/srv/ab" is not inside "/srv/a" as a string prefix test
// would have it. The root itself counts as inside. A root must have no trailing slash, which would
// add an empty last component that "/srv/a/b" does not match.
bool within(const fs::path &path, const fs::path &root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

bool within_any(const fs::path &path, const std::vector<fs::path> &roots)
{
    for (const auto &root : roots)
        if (within(path, root)) return true;
    return false;
}

} // namespace

// The roots must be resolved paths themselves: the second check compares them with the output of
// realpath, so a root reached through a link would match nothing.
Confined confine_to_roots(const std::string &requested, const std::vector<fs::path> &roots)
{
    // realpath reads a C string and would stop at an embedded NUL, so the path resolved would
    // differ from the one checked.
    if (requested.empty() || requested.front() != '/' || requested.find('\0') != std::string::npos)
        return {400, "the path must be absolute", {}};
    fs::path normal = fs::path(requested).lexically_normal();
    // Refusing before realpath also gives the same 403 whether or not the outside file exists.
    if (!within_any(normal, roots)) return {403, "the path is outside the served folders", {}};
    char *resolved = ::realpath(normal.c_str(), nullptr);
    if (!resolved) return {404, "no such file", {}};
    fs::path real(resolved);
    std::free(resolved);
    // A link inside a root can point elsewhere: "/srv/a/x" passes the first check, but fails here
    // if it leads to "/etc".
    if (!within_any(real, roots)) return {403, "the path leads outside the served folders", {}};
    return {200, "", real};
}

// Expects the extension in lower case and without its dot. The lookup is case-sensitive, so "PNG"
// falls through to application/octet-stream, as an empty extension does.
std::string content_type_for(std::string_view ext)
{
    static const std::map<std::string, std::string, std::less<>> types = {
        {"txt", "text/plain; charset=utf-8"},
        {"log", "text/plain; charset=utf-8"},
        {"md", "text/markdown; charset=utf-8"},
        {"csv", "text/csv; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"bmp", "image/bmp"},
        {"ico", "image/x-icon"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},
        {"flac", "audio/flac"},
        {"m4a", "audio/mp4"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"ogv", "video/ogg"},
        {"mov", "video/quicktime"},
        {"mkv", "video/x-matroska"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"xls", "application/vnd.ms-excel"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"}};
    static const std::set<std::string, std::less<>> plain_text = {
        "c", "h", "cc", "cpp", "hpp", "py", "ts", "java", "rs", "go", "sh", "yaml", "yml", "toml", "ini", "cfg", "vue"};
    if (auto it = types.find(ext); it != types.end()) return it->second;
    if (plain_text.contains(ext)) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool tool_available(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The bound is inclusive so that the last entry is handled like the others. For
    // "/bin:/usr/bin" (13 characters) start goes 0, 5, 14 and the loop ends.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool spawn_tool(const std::vector<std::string> &argv, const std::string &folder,
                const std::optional<std::string> &input)
{
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (input && ::pipe(pipe_fds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    }
    if (!folder.empty() && fs::is_directory(folder)) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_fds[0] >= 0) {
        ::close(pipe_fds[0]);
        if (rc == 0) (void)!::write(pipe_fds[1], input->data(), input->size());
        ::close(pipe_fds[1]);
    }
    return rc == 0;
}

} // namespace qm
