// Starts quillmere-devservice processes on port 0 over fixture trees, for HTTP-level tests.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace qm::test {

using nlohmann::json;

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path &path() const { return path_; }
    // Writes a file (creating its folders) and sets its modification time to unix seconds.
    void write(const std::string &relative, const std::string &content, long mtime = 1700000000);

private:
    std::filesystem::path path_;
};

class ServiceProcess {
public:
    // Starts the service with --port 0 and the extra arguments; waits for its "listening on" line.
    explicit ServiceProcess(std::vector<std::string> args);
    ~ServiceProcess();

    const std::string &base_url() const { return base_url_; }
    int port() const { return port_; }
    httplib::Client client() const;
    // Logs in with the given account and keeps the token for the helpers below.
    std::string login(const std::string &user = "root", const std::string &password = "secret");
    const std::string &token() const { return token_; }

    httplib::Result post(const std::string &endpoint, const json &body, const httplib::Headers &extra = {}) const;
    httplib::Result post_raw(const std::string &endpoint, const std::string &body) const;
    httplib::Result get(const std::string &endpoint, const httplib::Headers &extra = {}) const;
    httplib::Result del(const std::string &endpoint, const json &body) const;
    // A 2xx reply's body as JSON; fails the test otherwise.
    json ok_json(const httplib::Result &result) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string base_url_;
    std::string token_;
};

// The standard fixture tree used by most tests (see the .cpp for its contents).
struct Fixture {
    TempDir dir;
    std::filesystem::path root;    // dir/root, the served folder
    std::filesystem::path outside; // dir/outside, not served
    std::filesystem::path state;   // dir/state
    Fixture();
    std::string at(const std::string &relative) const { return (root / relative).string(); }
};

std::vector<std::string> names_of(const json &page);
std::string percent_encode(const std::string &text);

} // namespace qm::test
