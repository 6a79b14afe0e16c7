#include "profile/chromium_local_storage.h"

#include <gtest/gtest.h>
#include <leveldb/db.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using quillmere::readChromiumLocalStorage;

namespace {

constexpr std::string_view origin = "quillmere://app";
// Written by the Qt shell (see qt_profile/README.md): its LevelDB folder, and what the page read back from
// localStorage just before the shell exited.
const fs::path qtProfile = QUILLMERE_QT_PROFILE;

std::string fileText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> folderFiles(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = fileText(entry.path());
    return files;
}

// A scratch folder per test, and the stores made in it.
struct LocalStorageFolder : testing::Test {
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "profile-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override { fs::remove_all(scratch_); }

    /** A copy of the Qt shell's store. */
    fs::path copyOfQtStore()
    {
        fs::path copy = scratch_ / "qt-leveldb";
        fs::copy(qtProfile / "leveldb", copy);
        return copy;
    }

    /** A store holding exactly these records (raw key and value bytes). */
    fs::path storeWith(const std::vector<std::pair<std::string, std::string>> &records)
    {
        fs::path folder = scratch_ / "built-leveldb";
        leveldb::Options options;
        options.create_if_missing = true;
        leveldb::DB *db = nullptr;
        EXPECT_TRUE(leveldb::DB::Open(options, folder.string(), &db).ok());
        for (const auto &[key, value] : records) EXPECT_TRUE(db->Put({}, key, value).ok());
        delete db;
        return folder;
    }

    fs::path scratch_;
};

// Keys and values as Chromium stores them: an encoding byte, then the text.
std::string pairKey(std::string_view forOrigin, std::string_view latin1Key)
{
    return "_" + std::string(forOrigin) + '\0' + '\1' + std::string(latin1Key);
}
std::string latin1(std::string_view text)
{
    return '\1' + std::string(text);
}
std::string utf16(std::u16string_view text)
{
    std::string bytes(1, '\0');
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST_F(LocalStorageFolder, qtStore_givesEveryPairThePageStored)
{
    const auto contents = readChromiumLocalStorage(qtProfile / "leveldb", origin);
    ASSERT_TRUE(contents.read()) << contents.failure;

    const auto expected =
        nlohmann::json::parse(fileText(qtProfile / "expected.json")).get<std::map<std::string, std::string>>();
    EXPECT_EQ(contents.entries, expected);

    // The texts that need more than Latin-1, in keys and values, and a value that, stored as UTF-16, is longer
    // than one block of LevelDB's log (32 KiB).
    EXPECT_EQ(contents.entries.at("settingsRemovalUserPref"), "中文偏好：保留全部设置 ✓ 📁");
    EXPECT_EQ(contents.entries.at("serverName_文件服务器"), "文件服务器 📁");
    EXPECT_EQ(contents.entries.at("locale"), "zh");
    EXPECT_EQ(contents.entries.at("empty_value"), "");
    const std::string &presets = contents.entries.at("search_presets");
    EXPECT_GT(presets.size(), 16u * 1024);
    EXPECT_EQ(nlohmann::json::parse(presets).size(), 150u);
}

TEST_F(LocalStorageFolder, qtStore_isLeftAsItWas)
{
    const fs::path store = copyOfQtStore();
    const auto before = folderFiles(store);
    ASSERT_TRUE(readChromiumLocalStorage(store, origin).read());
    EXPECT_EQ(folderFiles(store), before); // no lock file, no log folded into a table, no LOG written
}

TEST_F(LocalStorageFolder, storeOfARunningProgram_isReadThroughACopy)
{
    const fs::path store = copyOfQtStore();
    leveldb::DB *running = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(leveldb::Options{}, store.string(), &running).ok()); // holds LevelDB's lock
    const std::unique_ptr<leveldb::DB> holder(running);

    const auto contents = readChromiumLocalStorage(store, origin);
    ASSERT_TRUE(contents.read()) << contents.failure;
    EXPECT_EQ(contents.entries.at("apiBaseUrl"), "http://files.example.lan:9527");
}

TEST_F(LocalStorageFolder, pairsOfOtherOrigins_andTheBookkeepingRecords_areLeftOut)
{
    const fs::path store = storeWith({
        {"VERSION", "1"},
        {"META:quillmere://app", "\x08\x01"},
        {pairKey("quillmere://app", "token"), latin1("ours")},
        {pairKey("quillmere://apps", "token"), latin1("a longer origin")},
        {pairKey("quillmere://ap", "token"), latin1("a shorter origin")},
        {pairKey("https://example.com", "token"), latin1("another origin")},
    });
    const auto contents = readChromiumLocalStorage(store, origin);
    ASSERT_TRUE(contents.read()) << contents.failure;
    EXPECT_EQ(contents.entries, (std::map<std::string, std::string>{{"token", "ours"}}));
}

TEST_F(LocalStorageFolder, storedTexts_becomeUtf8)
{
    const struct {
        const char *what;
        std::string stored;
        std::string utf8;
    } cases[] = {
        {"Latin-1 beyond ASCII", latin1("caf\xE9 \xB0"), "café °"},
        {"UTF-16 of the basic plane", utf16(u"季度 report"), "季度 report"},
        {"UTF-16 surrogate pair", utf16(u"\U0001F4C1"), "📁"},
        {"a lone high surrogate, as a page may store", utf16(std::u16string(1, char16_t(0xD83D)) + u"x"), "\uFFFDx"},
        {"a lone low surrogate", utf16(std::u16string(1, char16_t(0xDCC1))), "\uFFFD"},
        {"empty UTF-16", utf16(u""), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(scratch_ / "built-leveldb");
        const auto contents = readChromiumLocalStorage(storeWith({{pairKey(origin, "k"), c.stored}}), origin);
        ASSERT_TRUE(contents.read()) << contents.failure;
        EXPECT_EQ(contents.entries, (std::map<std::string, std::string>{{"k", c.utf8}}));
    }
}

TEST_F(LocalStorageFolder, missingOrDamagedStore_isRefusedWithOneLine)
{
    const auto flipByteOfLog = [](const fs::path &store) {
        const fs::path log = store / "000003.log";
        std::string bytes = fileText(log);
        bytes[bytes.size() / 2] ^= 0x5A;
        std::ofstream(log, std::ios::binary | std::ios::trunc) << bytes;
    };
    const struct {
        const char *what;
        std::function<fs::path(LocalStorageFolder &)> make;
    } cases[] = {
        {"no folder", [](LocalStorageFolder &t) { return t.scratch_ / "absent"; }},
        {"an empty folder", [](LocalStorageFolder &t) { return t.scratch_; }},
        {"CURRENT names a missing manifest",
         [](LocalStorageFolder &t) {
             fs::path store = t.copyOfQtStore();
             fs::remove(store / "MANIFEST-000001");
             return store;
         }},
        {"a damaged record in the log",
         [&](LocalStorageFolder &t) {
             fs::path store = t.copyOfQtStore();
             flipByteOfLog(store);
             return store;
         }},
        {"a layout version of the future",
         [](LocalStorageFolder &t) {
             return t.storeWith({{"VERSION", "2"}, {pairKey(origin, "k"), latin1("v")}});
         }},
        {"an unknown text encoding",
         [](LocalStorageFolder &t) {
             return t.storeWith({{pairKey(origin, "k"), "\x07value"}});
         }},
        {"UTF-16 of an odd length",
         [](LocalStorageFolder &t) {
             return t.storeWith({{pairKey(origin, "k"), std::string("\0abc", 4)}});
         }},
        {"a value without its encoding byte",
         [](LocalStorageFolder &t) {
             return t.storeWith({{pairKey(origin, "k"), ""}});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(scratch_);
        fs::create_directory(scratch_);
        const fs::path store = c.make(*this);
        const auto contents = readChromiumLocalStorage(store, origin);
        EXPECT_FALSE(contents.read());
        EXPECT_TRUE(contents.entries.empty());
        EXPECT_NE(contents.failure.find(store.string()), std::string::npos) << contents.failure;
        EXPECT_EQ(contents.failure.find('\n'), std::string::npos) << contents.failure;
    }
}

} // namespace
