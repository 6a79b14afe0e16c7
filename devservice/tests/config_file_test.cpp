// --config-file: the configuration kept in a config.json that the desktop client reads with its own loader.
#include <gtest/gtest.h>

#include "core/config.h"

#include <fstream>
#include <sstream>

#include "service_harness.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that no line ending is translated, which lets the result be compared
// byte for byte with the text that was written. A file that cannot be opened gives an empty
// string.
std::string read_text(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The file as the desktop client reads it; fails the test when the client would refuse it.
quillmere::Config client_reads(const fs::path &path)
{
    // The parser returns either a Config or a text that says what is wrong. ADD_FAILURE records
    // the problem without leaving the function, which a function with a return value needs, and
    // the caller goes on with a default Config.
    auto parsed = quillmere::parseConfig(read_text(path));
    if (auto *problem = std::get_if<std::string>(&parsed)) {
        ADD_FAILURE() << "the client refuses " << path << ": " << *problem;
        return {};
    }
    return std::get<quillmere::Config>(parsed);
}

// Each value here that kInstalledFile also has differs from the one there, so an update that was
// not written shows up. It also brings hide_console_on_startup, which that file lacks, and names
// no account members.
json update_body()
{
    return {{"server_name", "Renamed"},
            {"port_https", 8443},
            {"port_http", 8080},
            {"drive_list", {"/data", "/srv"}},
            {"open_link_after_boot", false},
            {"hide_console_on_startup", true},
            {"max_batch", 500},
            {"hot_keys",
             {{{"name", "default_page"}, {"hot_key", "ctrl+alt+k"}, {"param", "http://localhost:3001/search"}}}},
            {"current_password", "secret"}};
}

// A complete file as the client's installation would hold it, with account members the service does not edit.
const char *kInstalledFile = R"({
  "server_name": "Installed", "username": "admin", "password": "kept-secret", "last_password_change": 1700000000,
  "port_https": 443, "port_http": 80, "drive_list": ["/home"], "open_link_after_boot": true, "max_batch": 10,
  "hot_keys": [{"name": "default_page", "hot_key": "ctrl+shift+f", "param": "http://localhost:3001/search"}]
})";

// The service is not started with the fixture, because tests have to choose first whether a file
// exists and what it holds. The file lives in a folder apart from the state folder, so its
// neighbours and any second copy can be checked.
class ConfigFileTest : public testing::Test {
protected:
    Fixture fixture;
    fs::path file = fixture.dir.path() / "client" / "config.json";
    std::unique_ptr<ServiceProcess> service;

    // Creates the folder but not the file, leaving the missing-file case open to the first test.
    ConfigFileTest() { fs::create_directories(file.parent_path()); }

    // Drops any earlier process before starting the next, so two never hold the same files. The
    // server name and password are passed each time, which lets tests show when the file's values
    // win over them.
    void start()
    {
        service.reset();
        service = std::make_unique<ServiceProcess>(std::vector<std::string>{
            "--root", fixture.root.string(), "--state-dir", fixture.state.string(), "--server-name", "Fixture",
            "--password", "secret", "--config-file", file.string()});
        service->login();
    }
};

TEST_F(ConfigFileTest, missingFileIsCreatedWithTheServiceDefaults)
{
    start();
    ASSERT_TRUE(fs::exists(file));
    // Reading through the client's parser proves that a file the service made from its own
    // defaults is complete enough for the client.
    const quillmere::Config written = client_reads(file);
    EXPECT_EQ(written.server_name, "Fixture");
    EXPECT_EQ(written.drive_list, std::vector<std::string>{fixture.root.string()});
    auto reply = service->ok_json(service->get("get_config"));
    EXPECT_EQ(reply["server_name"], "Fixture");
    EXPECT_EQ(reply["max_batch"], written.max_batch);
    EXPECT_EQ(reply["hot_keys"], json::array());
    EXPECT_FALSE(fs::exists(fixture.state / "config.json")) << "the state folder holds no second copy";
}

TEST_F(ConfigFileTest, updateWritesTheClientsFormatKeepingTheAccountMembers)
{
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the service starts. The name "Installed" must then win over "Fixture" from the command line.
    std::ofstream(file) << kInstalledFile;
    start();
    EXPECT_EQ(service->ok_json(service->get("get_config"))["server_name"], "Installed");

    service->ok_json(service->post("update_config", update_body()));
    const quillmere::Config written = client_reads(file);
    EXPECT_EQ(written.server_name, "Renamed");
    EXPECT_EQ(written.port_https, 8443);
    EXPECT_EQ(written.port_http, 8080);
    EXPECT_EQ(written.drive_list, (std::vector<std::string>{"/data", "/srv"}));
    EXPECT_FALSE(written.open_link_after_boot);
    EXPECT_EQ(written.max_batch, 500u);
    // Stops the test when the list is absent, because the next check dereferences the optional.
    ASSERT_TRUE(written.hot_keys.has_value());
    EXPECT_EQ(*written.hot_keys,
              (std::vector<quillmere::HotKeyItem>{{"default_page", "ctrl+alt+k", "http://localhost:3001/search"}}));
    // The update did not mention these three members, so they have to be carried over from the old
    // file. The password there is also not the one used to log in: the session was opened with
    // "secret".
    EXPECT_EQ(written.username, "admin");
    EXPECT_EQ(written.password, "kept-secret");
    EXPECT_EQ(written.last_password_change, 1700000000);
    const json raw = json::parse(read_text(file));
    EXPECT_EQ(raw["hide_console_on_startup"], true);
    EXPECT_FALSE(raw.contains("current_password"));

    // The reply must equal the update without its password exactly. This also proves that
    // username, password and last_password_change from the file are not shown by get_config.
    json expected = update_body();
    expected.erase("current_password");
    EXPECT_EQ(service->ok_json(service->get("get_config")), expected);

    for (const auto &entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "config.json") << "no temporary file is left behind";
}

TEST_F(ConfigFileTest, emptyListsFromTheClientAreWrittenAsEmptyArrays)
{
    start();
    json body = update_body();
    // Null is assigned rather than merged, since a merge patch would remove the member instead.
    body["drive_list"] = nullptr;
    body["hot_keys"] = nullptr;
    service->ok_json(service->post("update_config", body));
    const quillmere::Config written = client_reads(file);
    EXPECT_EQ(written.drive_list, std::vector<std::string>{});
    // Comparing the optional with an empty list is true only when the member is present, so a file
    // that left hot_keys out would fail here.
    EXPECT_EQ(written.hot_keys, std::vector<quillmere::HotKeyItem>{});
    auto reply = service->ok_json(service->get("get_config"));
    EXPECT_EQ(reply["drive_list"], json::array());
    EXPECT_EQ(reply["hot_keys"], json::array());
}

TEST_F(ConfigFileTest, getConfigReadsTheFileEveryTime)
{
    start();
    // Replaces the file under the running service, with no relaunch or update. The next reply must
    // already show the new values, and false for hide_console_on_startup, which this text does not
    // contain.
    std::ofstream(file) << kInstalledFile;
    auto reply = service->ok_json(service->get("get_config"));
    EXPECT_EQ(reply["server_name"], "Installed");
    EXPECT_EQ(reply["drive_list"], json::array({"/home"}));
    EXPECT_EQ(reply["hide_console_on_startup"], false);
    EXPECT_EQ(reply["hot_keys"][0]["hot_key"], "ctrl+shift+f");
}

TEST_F(ConfigFileTest, refusedUpdatesLeaveTheFileAlone)
{
    std::ofstream(file) << kInstalledFile;
    start();
    const std::vector<std::pair<const char *, json>> refused = {
        {"wrong password", {{"current_password", "guess"}}},
        {"port the client would take but the service refuses", {{"port_http", 0}}},
        {"batch too large", {{"max_batch", 10001}}},
        {"hot key without param", {{"hot_keys", {{{"name", "x"}, {"hot_key", "ctrl+k"}}}}}},
    };
    for (const auto &[what, patch] : refused) {
        // Starts from the accepted body each time, so the patch is the one reason for refusal.
        json body = update_body();
        body.merge_patch(patch);
        auto res = service->post("update_config", body);
        ASSERT_TRUE(res);
        EXPECT_GE(res->status, 400) << what;
        EXPECT_LT(res->status, 500) << what;
        // The whole text is compared, so even a rewrite with equal values but other spacing would
        // count as a change.
        EXPECT_EQ(read_text(file), kInstalledFile) << what;
    }
}

TEST_F(ConfigFileTest, aFileTheClientRefusesFailsGetConfigUntilAnUpdateReplacesIt)
{
    // The port case edits a copy of the installed file: the sought text is 15 characters long, and
    // replacing it turns 80 into 70000 while the rest stays valid. The position is found in a
    // second copy of the same text.
    const std::vector<std::pair<const char *, std::string>> invalid = {
        {"not JSON", "{"},
        {"a required member missing", R"({"hot_keys": []})"},
        {"port out of the client's range",
         std::string(kInstalledFile)
             .replace(std::string(kInstalledFile).find("\"port_http\": 80"), 15, "\"port_http\": 70000")},
        {"a member given twice", R"({"server_name": "a", "server_name": "b"})"},
    };
    start();
    for (const auto &[what, text] : invalid) {
        // The service started with a good file, and each broken text replaces it while the service
        // runs. The 500 therefore comes from reading the file at request time, and the service
        // must stay up for the next case.
        std::ofstream(file, std::ios::trunc) << text;
        auto res = service->get("get_config");
        ASSERT_TRUE(res) << what;
        EXPECT_EQ(res->status, 500) << what;
        EXPECT_TRUE(json::parse(res->body).contains("error")) << what;
    }
    // The file still holds the last broken text here, so an update must succeed without being able
    // to read the old one.
    service->ok_json(service->post("update_config", update_body()));
    const quillmere::Config written = client_reads(file);
    EXPECT_EQ(written.server_name, "Renamed");
    EXPECT_EQ(written.username, "root") << "the refused file's account members are not carried over";
    EXPECT_EQ(service->ok_json(service->get("get_config"))["server_name"], "Renamed");
}

} // namespace
} // namespace qm::test
