/*
 * Keeps named JSON documents in one folder and turns passwords into records that fit such a
 * document. A document is written through a temporary file and a rename, and loading one that does
 * not parse gives the caller's fallback. Log lines are appended in place under a mutex instead. A
 * password record carries its own salt and iteration count, so verifying repeats the derivation
 * that made it.
 */
#include "state_store.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qm {
namespace {

// Used for new hashes only; a stored record keeps its own count, so changing this leaves old
// passwords verifiable.
constexpr int kIterations = 20000;

std::string to_hex(const unsigned char *data, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string derive(const std::string &password, const std::string &salt, int iterations)
{
    // 32 bytes become 64 hex digits, the length from_json() insists on. The salt goes in as its
    // hex text, not decoded, so decoding it would invalidate stored hashes.
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("password hashing failed");
    return to_hex(out, sizeof out);
}

} // namespace

std::string random_hex(std::size_t bytes)
{
    std::string buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(buffer.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes available");
    return to_hex(reinterpret_cast<const unsigned char *>(buffer.data()), bytes);
}

std::string random_password(std::size_t length)
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string raw(length, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(raw.data()), static_cast<int>(length)) != 1)
        throw std::runtime_error("no random bytes available");
    std::string out;
    // The remainder picks one of 56 characters, leaving out the terminating NUL: byte 200 gives
    // index 32, "J".
    for (char c : raw) out += alphabet[static_cast<unsigned char>(c) % (sizeof alphabet - 1)];
    return out;
}

StateStore::StateStore(fs::path dir) : dir_(std::move(dir))
{
    // Only a folder made here is narrowed to its owner; an existing one keeps its permissions.
    if (fs::create_directories(dir_)) fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
}

nlohmann::json StateStore::load(const std::string &name, nlohmann::json fallback) const
{
    std::ifstream in(dir_ / (name + ".json"));
    if (!in) return fallback;
    // With false, a parse error yields a discarded value instead of an exception, so an empty file
    // also gives the fallback.
    auto value = nlohmann::json::parse(in, nullptr, false);
    return value.is_discarded() ? fallback : value;
}

void write_file_atomically(const fs::path &target, const std::string &text)
{
    // The temporary file sits beside the target because a rename is atomic only within one file
    // system.
    fs::path temp = target.parent_path() / ("." + target.filename().string() + "." + random_hex(4));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
    // A short write counts as failure. The fsync comes before the rename so that the target's name
    // is not given to data still unwritten after a crash.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // On failure the old target is left as it was and the temporary file is removed.
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write " + target.string());
    }
}

void StateStore::save(const std::string &name, const nlohmann::json &value) const
{
    write_file_atomically(dir_ / (name + ".json"), value.dump(2) + "\n");
}

void StateStore::append_line(const std::string &name, const std::string &line) const
{
    std::lock_guard lock(append_mutex_);
    std::ofstream out(dir_ / (name + ".jsonl"), std::ios::app);
    out << line << '\n';
}

PasswordHash PasswordHash::create(const std::string &password)
{
    PasswordHash h;
    h.salt_ = random_hex(16);
    h.iterations_ = kIterations;
    h.hash_ = derive(password, h.salt_, h.iterations_);
    return h;
}

PasswordHash PasswordHash::from_json(const nlohmann::json &value)
{
    PasswordHash h;
    h.salt_ = value.at("salt").get<std::string>();
    h.hash_ = value.at("hash").get<std::string>();
    h.iterations_ = value.at("iterations").get<int>();
    if (h.salt_.empty() || h.hash_.size() != 64 || h.iterations_ < 1) throw std::runtime_error("bad password record");
    return h;
}

nlohmann::json PasswordHash::to_json() const
{
    return {{"salt", salt_}, {"hash", hash_}, {"iterations", iterations_}, {"scheme", "pbkdf2-sha256"}};
}

bool PasswordHash::verify(const std::string &password) const
{
    std::string candidate = derive(password, salt_, iterations_);
    // The sizes are compared first because CRYPTO_memcmp reads hash_.size() bytes from both; its
    // running time does not depend on where they differ.
    return candidate.size() == hash_.size() && CRYPTO_memcmp(candidate.data(), hash_.data(), hash_.size()) == 0;
}

} // namespace qm
