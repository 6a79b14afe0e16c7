// The service's persistent state: JSON documents in the state folder, written atomically.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace qm {

class StateStore {
public:
    explicit StateStore(std::filesystem::path dir);

    const std::filesystem::path &dir() const { return dir_; }
    // Reads <name>.json; a missing or unreadable file gives the fallback.
    nlohmann::json load(const std::string &name, nlohmann::json fallback) const;
    // Writes <name>.json through a temporary file and a rename, so a reader never sees half a file.
    void save(const std::string &name, const nlohmann::json &value) const;
    // Appends one line to <name>.jsonl.
    void append_line(const std::string &name, const std::string &line) const;

private:
    std::filesystem::path dir_;
    mutable std::mutex append_mutex_;
};

// The account's password, kept as a salted PBKDF2-SHA256 hash, never in the clear.
class PasswordHash {
public:
    static PasswordHash create(const std::string &password);
    static PasswordHash from_json(const nlohmann::json &value); // throws on a malformed record
    nlohmann::json to_json() const;
    bool verify(const std::string &password) const;

private:
    std::string salt_; // hex
    std::string hash_; // hex
    int iterations_ = 0;
};

// Writes a whole file through a temporary file beside it and a rename, so a reader never sees half a file.
// Throws std::runtime_error when it cannot.
void write_file_atomically(const std::filesystem::path &target, const std::string &text);

// Random bytes from the system's generator, as lower-case hex.
std::string random_hex(std::size_t bytes);
// A random password of letters and digits.
std::string random_password(std::size_t length);

} // namespace qm
