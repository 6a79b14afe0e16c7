/*
 * Builds a temporary file tree, runs the service binary over it as a child process and talks to it
 * over HTTP. The child is started on port 0, and the constructor learns the real port from the
 * child's standard output before a request can be sent. login() stores a token that the request
 * helpers then send as the Authorization header. The tree has to outlive the process that serves
 * it, so tests create the tree first and stop the service before removing it.
 */
#include "service_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace qm::test {

TempDir::TempDir()
{
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
    // string holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "qm-devservice-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string &relative, const std::string &content, long mtime)
{
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    // Access and modification time both get whole seconds with zero nanoseconds, so tests can
    // compute the exact expected value.
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

ServiceProcess::ServiceProcess(std::vector<std::string> args)
{
    args.insert(args.begin(), {QM_DEVSERVICE_BINARY, "--port", "0"});
    std::vector<char *> argv;
    // The pointers refer into the strings of args, so args must not change between here and the
    // spawn. The extra slot is for the null that ends argv.
    argv.reserve(args.size() + 1);
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; the child's standard error stays that of the test
    // run.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the service");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Read lines until the service says where it listens.
    std::string text;
    char buffer[512];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // Zero means the child closed its output, usually by exiting early, so there is no port to
        // wait for.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        auto at = text.find("listening on http://127.0.0.1:");
        // The newline must have arrived too, because a read can end in the middle of the number:
        // "54" followed later by "321\n" would otherwise give port 54 instead of 54321.
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            port_ = std::atoi(text.c_str() + at + std::strlen("listening on http://127.0.0.1:"));
    }
    // Keep draining its output so it never blocks on a full pipe.
    int fd = out[0];
    // The thread takes the descriptor by value and uses no member, so it may outlive this object.
    // It ends when the write end of the pipe is closed.
    std::thread([fd] {
        char sink[4096];
        while (::read(fd, sink, sizeof sink) > 0) {}
        ::close(fd);
    }).detach();
    if (port_ == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the service did not start: " + text);
    }
    base_url_ = "http://127.0.0.1:" + std::to_string(port_);
}

ServiceProcess::~ServiceProcess()
{
    // Waiting after SIGTERM reaps the child and makes sure it is gone before the caller goes on to
    // remove the folders it was serving.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Returns a new client by value, so each helper call below uses its own connection and keeps no
// state from the one before.
httplib::Client ServiceProcess::client() const
{
    httplib::Client c(base_url_);
    c.set_read_timeout(20, 0);
    return c;
}

// Goes through post_raw, so the first call sends an empty Authorization value. A later login
// replaces the stored token, and the helpers use the new one from then on.
std::string ServiceProcess::login(const std::string &user, const std::string &password)
{
    auto res = post_raw("login", json{{"username", user}, {"password", password}}.dump());
    if (!res || res->status != 200) throw std::runtime_error("login failed");
    token_ = json::parse(res->body)["access_token"].get<std::string>();
    return token_;
}

httplib::Result ServiceProcess::post(const std::string &endpoint, const json &body, const httplib::Headers &extra) const
{
    httplib::Headers headers = extra;
    headers.emplace("Authorization", token_);
    return client().Post("/api/" + endpoint, headers, body.dump(), "application/json");
}

// Sends the body untouched, which lets tests post text that is not valid JSON.
httplib::Result ServiceProcess::post_raw(const std::string &endpoint, const std::string &body) const
{
    return client().Post("/api/" + endpoint, {{"Authorization", token_}}, body, "application/json");
}

httplib::Result ServiceProcess::get(const std::string &endpoint, const httplib::Headers &extra) const
{
    httplib::Headers headers = extra;
    headers.emplace("Authorization", token_);
    return client().Get("/api/" + endpoint, headers);
}

httplib::Result ServiceProcess::del(const std::string &endpoint, const json &body) const
{
    return client().Delete("/api/" + endpoint, {{"Authorization", token_}}, body.dump(), "application/json");
}

// Failures are recorded without stopping the test. With exceptions off, a body that is not JSON
// becomes a discarded value, which names_of turns into an empty list.
json ServiceProcess::ok_json(const httplib::Result &result) const
{
    if (!result) {
        ADD_FAILURE() << "no reply";
        return json();
    }
    EXPECT_EQ(result->status / 100, 2) << result->body;
    return json::parse(result->body, nullptr, false);
}

// dir is declared before the three paths, so it is already constructed when they are derived from
// it.
Fixture::Fixture() : root(dir.path() / "root"), outside(dir.path() / "outside"), state(dir.path() / "state")
{
    // Modified times rise in this order: notes, main.cpp, Report.md, photo, café.
    dir.write("root/docs/notes.txt", "alpha beta gamma\nThe quick brown fox jumps over the lazy dog.\n", 1600000000);
    dir.write("root/src/main.cpp", "int main() {\n  return quickly_done();\n}\n", 1610000000);
    dir.write("root/docs/Report.md",
              "# Quarterly report\nRevenue grew <script>alert(1)</script> & \"costs\" fell.\nThe fox again.\n",
              1620000000);
    // The 8 header bytes and 3000 filler bytes make 3008, the size the search test expects. This
    // is by far the largest file, which the size sorting and filtering tests rely on.
    dir.write("root/images/photo.PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x01'), 1630000000);
    dir.write("root/docs/café menu.txt", "crème brûlée and coffee\n", 1640000000);
    dir.write("root/src/util.h", "#pragma once\nint quickly_done();\n", 1605000000);
    dir.write("outside/secret.txt", "top secret\n", 1600000000);
    fs::create_directories(root / "archive");
    // One link leads out of the served folder and the other stays inside it. Both count as files
    // in the expected results: with the four folders and six regular files the tree has 12
    // entries.
    fs::create_symlink(outside / "secret.txt", root / "docs/leak.txt");
    fs::create_symlink(root / "docs/notes.txt", root / "notes-link.txt");
}

// A page that is not an object or has no "data" gives an empty list, and a row without a name
// gives an empty string, so a bad reply shows up as a failed comparison.
std::vector<std::string> names_of(const json &page)
{
    std::vector<std::string> names;
    if (page.is_object() && page.contains("data"))
        for (const auto &row : page["data"]) names.push_back(row.value("name", ""));
    return names;
}

std::string percent_encode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, and unsigned so that the shift gives an index from 0 to 15: "é" is C3 A9 in
    // UTF-8 and becomes %C3%A9. A slash is encoded too, which keeps a whole path in one URL
    // segment.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr("-_.!~*'()", c))
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

} // namespace qm::test
