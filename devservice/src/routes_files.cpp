// Launcher groups, icons, file actions and downloads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "file_access.h"
#include "http_reply.h"
#include "icons.h"
#include "service.h"
#include "text.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

// The default value stands for a path that cannot be found.
struct PathInfo {
    bool exists = false;
    bool folder = false;
};

// stat follows symbolic links: a link to a folder counts as a folder, and a link whose target is
// gone counts as missing. Other failures, such as a folder that may not be searched, also read as
// missing.
PathInfo inspect(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return {true, S_ISDIR(st.st_mode)};
}

/**
 * Cuts the byte ranges of a request to a file of `size` bytes, before the content provider serves them:
 * an end past the file ends at its last byte, and a range that starts beyond the end is dropped. False
 * when ranges were asked for and none is left (answered 416). The ranges are rewritten in place because
 * cpp-httplib serves them as parsed, without looking at the content length.
 */
bool fit_ranges_to_size(const httplib::Request &req, std::size_t size)
{
    if (req.ranges.empty()) return true;
    // Signed on purpose: for an empty file last is -1, so even a range starting at 0 lies beyond
    // the end and is dropped.
    const auto last = static_cast<ssize_t>(size) - 1;
    httplib::Ranges fitted;
    for (auto [first, end] : req.ranges) {
        if (first == -1) {
            // "-N": the last N bytes; N = 0 asks for nothing.
            if (end <= 0 || size == 0) continue;
            // With 1000 bytes, "-200" becomes 800 to 999. "-5000" would start at -4000, so it is
            // raised to 0 and covers the whole file.
            first = std::max<ssize_t>(0, static_cast<ssize_t>(size) - end);
            end = last;
        } else if (first > last) {
            continue;
        } else if (end == -1 || end > last) {
            // With 1000 bytes, "500-" becomes 500 to 999 and "900-2000" becomes 900 to 999, while
            // "1000-" was already dropped above.
            end = last;
        }
        fitted.emplace_back(first, end);
    }
    // The request object is the server's own, not a constant: only the handler's view of it is const.
    const bool satisfiable = !fitted.empty();
    const_cast<httplib::Request &>(req).ranges = std::move(fitted);
    return satisfiable;
}

// Lower-case text after the last dot of the last path part: "/a/B.TXT" gives "txt" and "x.tar.gz"
// gives "gz". "Makefile" and "name." give an empty string. Without a slash, npos + 1 wraps to 0
// and the whole path is taken as the name.
std::string extension_of(const std::string &path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot + 1 == name.size() ? "" : lower_text(name.substr(dot + 1));
}

// A folder's name is not searched for an extension, so a folder called "photos.png" does not get
// the icon of an image.
std::string icon_base64(const std::string &path, const PathInfo &info, int size)
{
    return base64_encode(icon_png(info.folder, info.folder ? "" : extension_of(path), size));
}

// RFC 5987 form of a file name for Content-Disposition.
std::string disposition_name(const std::string &name)
{
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    // unsigned char matters: a byte above 127 would otherwise be negative where char is signed,
    // which isalnum does not accept and which would break the index into hex. A space becomes %20,
    // and "é" in UTF-8 becomes %C3%A9.
    for (unsigned char c : name) {
        if (std::isalnum(c) || std::strchr("-_.!~*'()", c))
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

} // namespace

// The handlers are registered through endpoint() with Access::Token, so they run for authorised
// requests meant for this server, and a BadRequest thrown in them turns into a 400 reply.
void Service::add_file_routes()
{
    endpoint("GET", "launcher_groups", Access::Token, [this](const httplib::Request &, httplib::Response &res) {
        json groups;
        {
            // Copied under the lock; looking up files and drawing icons happens afterwards, so
            // slow disks do not hold up other requests.
            std::lock_guard lock(state_mutex_);
            groups = launcher_groups_["groups"];
        }
        json icons = json::object();
        for (const auto &group : groups)
            for (const auto &item : group.value("items", json::array())) {
                // Icons are keyed by path, so a file in two groups appears once. A path that no
                // longer exists stays in its group but gets no icon.
                std::string path = item.get<std::string>();
                if (auto info = inspect(path); info.exists)
                    icons[path] = {{"icon_base64", icon_base64(path, info, 32)}};
            }
        send_json(res, {{"groups", groups}, {"icons", icons}});
    });

    endpoint("POST", "launcher_groups", Access::Token, [this](const httplib::Request &req, httplib::Response &res) {
        json body = parse_body(req.body);
        require_object(body);
        if (!body.contains("groups") || !body["groups"].is_array())
            throw BadRequest("field \"groups\" must be an array");
        // Groups are rebuilt from checked fields, because the GET handler reads the items as
        // strings without testing them.
        json groups = json::array();
        for (const auto &group : body["groups"]) {
            require_object(group, "a group");
            groups.push_back({{"name", get_string(group, "name")}, {"items", get_string_array(group, "items")}});
        }
        std::lock_guard lock(state_mutex_);
        // Saved first, so if saving throws, the groups in memory stay as they were.
        store_.save("launcher_groups", {{"groups", groups}});
        launcher_groups_ = {{"groups", groups}};
        send_json(res, {{"message", "saved"}});
    });

    endpoint("POST", "icons_vec", Access::Token, [](const httplib::Request &req, httplib::Response &res) {
        json body = parse_body(req.body);
        require_object(body);
        auto paths = get_string_array(body, "paths");
        if (paths.size() > kMaxWindow) throw BadRequest("too many paths");
        int size = static_cast<int>(get_int(body, "size", 8, 256, 32));
        json icons = json::array();
        for (const auto &path : paths) {
            // Each path adds one entry in request order, missing ones included, so a client can
            // match icons to paths by position.
            auto info = inspect(path);
            if (!info.exists)
                icons.push_back({{"status", "not_found"}});
            else
                icons.push_back({{"status", "success"}, {"format", "png"}, {"data", icon_base64(path, info, size)}});
        }
        send_json(res, {{"icons", icons}});
    });

    endpoint("POST", "openfile", Access::Token, [this](const httplib::Request &req, httplib::Response &res) {
        json body = parse_body(req.body);
        require_object(body);
        std::string path = get_string(body, "path"), folder = get_string(body, "work_folder", "");
        bool admin = get_bool(body, "admin", false);
        if (!inspect(path).exists) return send_error(res, 404, "no such file: " + path);
        // Recorded before the tool is started, so the action is logged even when the start fails.
        // Without execute_actions the record is the whole effect.
        record_action({{"action", "open"}, {"path", path}, {"work_folder", folder}, {"admin", admin}});
        if (options_.execute_actions && !spawn_tool({"xdg-open", path}, folder))
            return send_error(res, 500, "xdg-open could not be started");
        send_json(res, {{"message", options_.execute_actions ? "opened" : "recorded"}});
    });

    endpoint("GET", "locate/", Access::Token, [this](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_param("path")) throw BadRequest("missing query parameter \"path\"");
        std::string path = req.get_param_value("path");
        if (!inspect(path).exists) return send_error(res, 404, "no such file: " + path);
        record_action({{"action", "locate"}, {"path", path}});
        // The folder holding the file is opened: "/a/b.txt" gives "/a". A bare file name has no
        // parent part, and "/" is opened then.
        std::string folder = fs::path(path).parent_path().string();
        if (options_.execute_actions && !spawn_tool({"xdg-open", folder.empty() ? "/" : folder}))
            return send_error(res, 500, "xdg-open could not be started");
        send_json(res, {{"message", options_.execute_actions ? "shown" : "recorded"}});
    });

    endpoint("POST", "clipboard", Access::Token, [this](const httplib::Request &req, httplib::Response &res) {
        json body = parse_body(req.body);
        require_object(body);
        auto files = get_string_array(body, "files");
        auto operation = get_int(body, "operation", 1, 2);
        if (files.empty()) throw BadRequest("field \"files\" must name at least one file");
        // The whole list is checked before anything is recorded, so one missing file rejects the
        // request without a trace in the action log.
        for (const auto &f : files)
            if (!inspect(f).exists) return send_json(res, {{"message", "No such file: " + f}}, 404);
        record_action({{"action", operation == 1 ? "copy" : "cut"}, {"files", files}});
        if (options_.execute_actions) {
            if (!tool_available("xclip"))
                return send_json(res, {{"message", "xclip is not installed on the service machine"}}, 503);
            std::string list = operation == 1 ? "copy" : "cut";
            for (const auto &f : files) list += "\nfile://" + f;
            if (!spawn_tool({"xclip", "-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-i"}, "", list))
                return send_json(res, {{"message", "xclip could not be started"}}, 500);
        }
        send_json(res, {{"message", options_.execute_actions ? "placed on the clipboard" : "recorded"}});
    });

    endpoint("GET", "download/", Access::Token, [this](const httplib::Request &req, httplib::Response &res) {
        // matches[1] is the part after "download/", captured by the pattern that endpoint()
        // builds.
        Confined target = confine_to_roots(req.matches[1].str(), roots_);
        if (target.status != 200) return send_error(res, target.status, target.error);
        // O_NOFOLLOW makes the open fail if the last path part has become a link since the check
        // above. O_CLOEXEC keeps the descriptor out of programs the service starts.
        int fd = ::open(target.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // Asking the open descriptor, not the path, ties type and size to the very file that is
        // sent, even if the path is replaced meanwhile.
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            return send_error(res, 404, "not a file");
        }
        std::string name = target.path.filename().string();
        res.set_header("Accept-Ranges", "bytes");
        // From here on fd is open: a return before the content provider is set has to close it.
        // Afterwards the last callback closes it, whether or not the transfer succeeded.
        if (!fit_ranges_to_size(req, static_cast<std::size_t>(st.st_size))) {
            ::close(fd);
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(st.st_size));
            return;
        }
        res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + disposition_name(name));
        // The file is shown as data, never run as a page of this origin.
        res.set_header("Content-Security-Policy", "sandbox");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content_provider(
            static_cast<std::size_t>(st.st_size), content_type_for(extension_of(name)),
            [fd](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                char buffer[65536];
                while (length > 0) {
                    // pread takes its position from offset and does not use the descriptor's own,
                    // so several ranges can be served one after another from the same fd.
                    ssize_t n = ::pread(fd, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
                    // Reading 0 bytes here means the file became shorter after its size was
                    // announced. The promised length cannot be met then, so false ends the
                    // transfer.
                    if (n <= 0 || !sink.write(buffer, static_cast<std::size_t>(n))) return false;
                    offset += static_cast<std::size_t>(n);
                    length -= static_cast<std::size_t>(n);
                }
                return true;
            },
            [fd](bool) { ::close(fd); });
    });
}

} // namespace qm
