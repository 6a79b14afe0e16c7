// Configuration, password, relaunch, and remote servers between two real instances.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "service_harness.h"

namespace qm::test {
namespace {

// A complete update_config body that the service accepts as it stands, so a test can spoil one
// member and know that this member caused the refusal. The current_password entry authorises the
// update and must match the password the service was started with. The outer braces around the hot
// key make a list holding one object.
json valid_config()
{
    return {{"server_name", "Renamed"},
            {"port_https", 8443},
            {"port_http", 8080},
            {"drive_list", {"/data", "/srv"}},
            {"open_link_after_boot", true},
            {"hide_console_on_startup", true},
            {"max_batch", 500},
            {"hot_keys", {{{"name", "search"}, {"hot_key", "ctrl+alt+f"}, {"param", "/search"}}}},
            {"current_password", "secret"}};
}

class AdminTest : public testing::Test {
protected:
    // Declared before service because start() reads its paths while the members are being
    // initialised. Members are destroyed in reverse, so the process object also goes before the
    // folders it uses.
    Fixture fixture;
    std::unique_ptr<ServiceProcess> service = start();
    // Builds a process over the same root and state folder at each call, so a second call acts as
    // a restart that finds what the first instance stored. Leaving the argument out passes the
    // password "secret"; passing {} gives an empty list, and so no password option.
    std::unique_ptr<ServiceProcess> start(std::vector<std::string> extra = {"--password", "secret"})
    {
        std::vector<std::string> args = {
            "--root", fixture.root.string(), "--state-dir", fixture.state.string(), "--server-name", "Fixture"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto s = std::make_unique<ServiceProcess>(args);
        return s;
    }
    // Gives each test a logged-in session. A process started later inside a test is a new object
    // and needs its own login.
    void SetUp() override { service->login(); }
};

TEST_F(AdminTest, configurationIsCheckedAndKept)
{
    // This snapshot of the starting values is compared again after the refused updates, so it has
    // to be taken before the first of them.
    auto config = service->ok_json(service->get("get_config"));
    EXPECT_EQ(config["server_name"], "Fixture");
    EXPECT_EQ(config["drive_list"], json::array({fixture.root.string()}));
    for (const char *field :
         {"port_https", "port_http", "open_link_after_boot", "hide_console_on_startup", "max_batch", "hot_keys"})
        EXPECT_TRUE(config.contains(field)) << field;

    // One refused update: patch is merged over valid_config(), and status is the expected reply. A
    // wrong password is told apart from bad values, 403 against 400.
    struct Bad {
        const char *what;
        json patch;
        int status;
    };
    // In a merge patch null removes a member, so the last case sends a body with no
    // current_password at all. Lists are replaced whole, so the hot key case leaves a single entry
    // that lacks its param.
    const std::vector<Bad> bad = {
        {"wrong password", {{"current_password", "guess"}}, 403},
        {"port zero", {{"port_http", 0}}, 400},
        {"port too high", {{"port_https", 70000}}, 400},
        {"batch too large", {{"max_batch", 10001}}, 400},
        {"batch zero", {{"max_batch", 0}}, 400},
        {"drives not texts", {{"drive_list", {1, 2}}}, 400},
        {"hot key without param", {{"hot_keys", {{{"name", "x"}, {"hot_key", "ctrl+k"}}}}}, 400},
        {"flag as text", {{"open_link_after_boot", "yes"}}, 400},
        {"missing password", {{"current_password", nullptr}}, 400},
    };
    for (const auto &b : bad) {
        // The body is built afresh for each case; a patch left over from the case before could
        // otherwise cause the refusal.
        json body = valid_config();
        body.merge_patch(b.patch);
        auto res = service->post("update_config", body);
        // An empty result means no HTTP reply arrived. Stopping here keeps the next lines from
        // reading through it.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, b.status) << b.what;
        EXPECT_TRUE(json::parse(res->body).contains("error")) << b.what;
    }
    EXPECT_EQ(service->ok_json(service->get("get_config")), config) << "refused updates change nothing";

    // Null is assigned directly here, since merging a null patch would drop drive_list instead of
    // sending it as null. The service is expected to take it and report an empty array.
    json update = valid_config();
    update["drive_list"] = nullptr; // the client sends null for an empty list
    service->ok_json(service->post("update_config", update));
    auto changed = service->ok_json(service->get("get_config"));
    EXPECT_EQ(changed["server_name"], "Renamed");
    EXPECT_EQ(changed["drive_list"], json::array());
    EXPECT_EQ(changed["hot_keys"][0]["hot_key"], "ctrl+alt+f");
    EXPECT_FALSE(changed.contains("current_password"));

    // The same root, state folder and server name are passed again, yet the reply must equal the
    // updated configuration. So the stored "Renamed" wins over the "Fixture" given on the command
    // line.
    service = start(); // a restart reads the state folder again
    service->login();
    EXPECT_EQ(service->ok_json(service->get("get_config")), changed);
}

TEST_F(AdminTest, passwordChangesAndSurvivesARestart)
{
    // Both refusals must leave the old password in force, because the accepted change after them
    // still gives "secret" as the old one. The second has the right old password, so its 400 comes
    // from the empty new one.
    EXPECT_EQ(service->post("change_password", {{"old_password", "wrong"}, {"new_password", "next"}})->status, 403);
    EXPECT_EQ(service->post("change_password", {{"old_password", "secret"}, {"new_password", ""}})->status, 400);
    service->ok_json(service->post("change_password", {{"old_password", "secret"}, {"new_password", "next"}}));
    EXPECT_THROW(service->login("root", "secret"), std::runtime_error);
    EXPECT_NO_THROW(service->login("root", "next"));

    // The default argument would hand the service "secret" again, so an empty list is passed to
    // make it fall back on the account in the state folder.
    service = start({}); // no --password: the stored one holds
    EXPECT_NO_THROW(service->login("root", "next"));
    std::ifstream account(fixture.state / "account.json");
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of building a string from the file.
    std::string stored((std::istreambuf_iterator<char>(account)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.find("next"), std::string::npos) << "only a hash is stored";
}

TEST_F(AdminTest, relaunchAnswersThenReindexes)
{
    // Searching before the file exists proves that the later hit comes from the relaunch and not
    // from something already in the fixture.
    auto before = service->ok_json(service->post("search", {{"search_content", "added"}, {"start", 0}, {"end", 9}}));
    EXPECT_EQ(before["total"], 0);
    fixture.dir.write("root/added.txt", "new words here\n");
    auto res = service->get("relaunch");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    json after;
    // The reply to relaunch can come before the new index is ready, so the search is repeated up
    // to 100 times with 30 ms between tries, about 3 seconds of waiting. If the row does not
    // appear, the last answer fails the check after the loop.
    for (int i = 0; i < 100; ++i) {
        after = service->ok_json(service->post("search", {{"search_content", "added"}, {"start", 0}, {"end", 9}}));
        if (after["total"] == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(after["total"], 1);
    EXPECT_EQ(service->get("get_config")->status, 200) << "the session outlives the relaunch";
}

TEST_F(AdminTest, malformedBodiesGet400Everywhere)
{
    // Each pair is an endpoint and the exact text to send. The bodies cover broken JSON, a wrong
    // top-level type, missing members and members of the wrong type. They go through post_raw
    // because a json value could not hold a text such as "{".
    const std::vector<std::pair<std::string, std::string>> cases = {{"change_password", "{"},
                                                                    {"update_config", "[1]"},
                                                                    {"launcher_groups", "null"},
                                                                    {"openfile", "\"path\""},
                                                                    {"clipboard", "{}"},
                                                                    {"icons_vec", "{\"paths\":[1]}"},
                                                                    {"login_remote", "{}"},
                                                                    {"mount", "{\"server_names\":3}"},
                                                                    {"unmount", "{"},
                                                                    {"write_rules", "{\"rules\":{}}"},
                                                                    {"content_search", "{}"}};
    for (const auto &[endpoint, body] : cases) {
        auto res = service->post_raw(endpoint, body);
        ASSERT_TRUE(res) << endpoint;
        EXPECT_EQ(res->status, 400) << endpoint << " " << body;
        // With exceptions switched off, a reply that is not JSON parses to a discarded value whose
        // contains() is false. The case then fails with the endpoint's name instead of throwing
        // out of the loop.
        EXPECT_TRUE(json::parse(res->body, nullptr, false).contains("error")) << endpoint;
    }
    // DELETE takes a body as well, and an array in place of an object is refused like the cases
    // above. The ver request then shows that the service still answers after all of them.
    EXPECT_EQ(service->del("login_remote", json::array())->status, 400);
    EXPECT_EQ(service->get("ver")->status, 200);
}

// The standard tree plus one file that only the far instance has.
struct FarFixture : Fixture {
    // The last argument is a Unix time in April 2022, which puts this row first when the merge
    // test sorts by modified, newest first. The words matter too: "distant" is searched for and
    // read as a byte range, and "fox" adds one hit to the merged content search.
    FarFixture() { dir.write("root/docs/far-only.txt", "distant fox\n", 1650000000); }
};

// Runs two real instances, each over its own tree and state folder, so a file, log or setting can
// be traced to one side. Their passwords differ, so a login on the far side with the near password
// would be refused. The fixtures come first because the process arguments are built from their
// paths.
class RemoteTest : public testing::Test {
protected:
    Fixture near_fixture;
    FarFixture far_fixture;
    ServiceProcess near{
        {"--root", near_fixture.root.string(), "--password", "secret", "--state-dir", near_fixture.state.string()}};
    ServiceProcess far{
        {"--root", far_fixture.root.string(), "--password", "far-pass", "--state-dir", far_fixture.state.string()}};

    void SetUp() override
    {
        near.login();
        far.login("root", "far-pass");
    }
    // The login_remote entry for the far instance. Its address is asked from the running process,
    // and the password can be replaced to provoke a refused login.
    json far_entry(const std::string &password = "far-pass") const
    {
        return {{"name", "far"},
                {"base_url", far.base_url()},
                {"protocol", 1},
                {"username", "root"},
                {"password", password}};
    }
    // The order matters: mount accepts names that login_remote has already added, and an unknown
    // name gets 400.
    void add_and_mount()
    {
        near.ok_json(near.post("login_remote", {{"remote_servers", {far_entry()}}}));
        near.ok_json(near.post("mount", {{"server_names", {{{"name", "far"}, {"monitor", false}}}},
                                         {"call_back", {{"base_url", ""}, {"protocol", 3}}}}));
    }
};

TEST_F(RemoteTest, loginRemoteKeepsServersThatAccepted)
{
    // A wrong remote password and an address that does not answer are both reported as a 5xx.
    // Dividing by 100 accepts any status of that class, for example 502 / 100 = 5.
    auto refused = near.post("login_remote", {{"remote_servers", {far_entry("wrong")}}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status / 100, 5);
    auto unreachable = near.post("login_remote", {{"remote_servers",
                                                   {{{"name", "gone"},
                                                     {"base_url", "http://127.0.0.1:1"},
                                                     {"protocol", 1},
                                                     {"username", "u"},
                                                     {"password", "p"}}}}});
    EXPECT_EQ(unreachable->status / 100, 5);
    EXPECT_EQ(near.ok_json(near.get("login_remote"))["remote_server_tokens"], json::object()) << "failures add nothing";

    // The same entry with the right password is now kept. The reply to the POST and a later GET
    // must be equal, so both show the address and protocol without the token.
    auto added = near.ok_json(near.post("login_remote", {{"remote_servers", {far_entry()}}}));
    EXPECT_EQ(added["remote_server_tokens"]["far"]["base_url"], far.base_url());
    EXPECT_EQ(added["remote_server_tokens"]["far"]["protocol"], 1);
    EXPECT_FALSE(added["remote_server_tokens"]["far"].contains("token")) << "the remote's token stays inside";
    EXPECT_EQ(near.ok_json(near.get("login_remote")), added);

    // A name that was not added is refused, so a successful mount below depends on the login
    // above.
    EXPECT_EQ(near.post("mount", {{"server_names", {{{"name", "nobody"}, {"monitor", true}}}}})->status, 400);
    near.ok_json(near.post("mount", {{"server_names", {{{"name", "far"}, {"monitor", true}}}},
                                     {"call_back", {{"base_url", "http://127.0.0.1:1"}, {"protocol", 1}}}}));
    EXPECT_EQ(near.ok_json(near.get("mount"))["server_names"], json::parse(R"([{"name":"far","success":true}])"));
    // The call_back differs from the one given to mount, and the server is still unmounted, so the
    // name is enough to identify it here.
    near.ok_json(near.post("unmount", {{"server_names", {{{"name", "far"}, {"monitor", true}}}},
                                       {"call_back", {{"base_url", "https://127.0.0.1"}, {"protocol", 3}}}}));
    EXPECT_EQ(near.ok_json(near.get("mount"))["server_names"], json::array());

    // Removal works with an empty username and password; the far instance's login is not needed to
    // forget it.
    auto removed = near.ok_json(near.del(
        "login_remote",
        {{"remote_servers",
          {{{"name", "far"}, {"base_url", far.base_url()}, {"protocol", 1}, {"username", ""}, {"password", ""}}}}}));
    EXPECT_EQ(removed["remote_server_tokens"], json::object());
}

TEST_F(RemoteTest, xProxyForwardsToTheNamedServer)
{
    // The far server is logged in but not mounted: forwarding by x-proxy needs just the login,
    // while merged searches need the mount.
    near.ok_json(near.post("login_remote", {{"remote_servers", {far_entry()}}}));
    // This path lies in the far tree, outside the near instance's root, so a success for it has to
    // come from the far side.
    std::string far_file = far_fixture.at("docs/far-only.txt");
    auto icons = near.ok_json(near.post("icons_vec", {{"paths", {far_file}}, {"size", 32}}, {{"x-proxy", "far"}}));
    EXPECT_EQ(icons["icons"][0]["status"], "success");

    auto c = near.client();
    // Here the token and x-proxy travel in the query instead of in headers. The Range header must
    // be passed on too: bytes 0-6 are both inclusive, which makes the seven letters of "distant".
    auto bytes = c.Get("/api/download/" + percent_encode(far_file) + "?Authorization=" + near.token() + "&x-proxy=far",
                       {{"Range", "bytes=0-6"}});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->status, 206);
    EXPECT_EQ(bytes->body, "distant");
    EXPECT_EQ(near.post("openfile", {{"path", far_file}, {"work_folder", ""}, {"admin", false}}, {{"x-proxy", "far"}})
                  ->status,
              200);
    std::ifstream far_log(far_fixture.state / "actions.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(far_log, line)) << "the far instance recorded the action";
    EXPECT_EQ(json::parse(line)["path"], far_file);
    EXPECT_FALSE(std::ifstream(near_fixture.state / "actions.jsonl").good()) << "nothing ran on the near instance";

    // Rows that the far instance would call "local" in its own answer must arrive under the name
    // it has on the near side, for both kinds of name search and for content search.
    for (const char *endpoint : {"search", "quick_launcher"}) {
        auto found = near.ok_json(
            near.post(endpoint, {{"search_content", "far-only"}, {"start", 0}, {"end", 9}}, {{"x-proxy", "far"}}));
        ASSERT_EQ(found["data"].size(), 1u) << endpoint;
        EXPECT_EQ(found["data"][0]["server_name"], "far") << endpoint << ": the far instance's own rows, named";
    }
    auto content = near.ok_json(
        near.post("content_search", {{"search_content", "distant"}, {"start", 0}, {"end", 9}}, {{"x-proxy", "far"}}));
    ASSERT_EQ(content["data"].size(), 1u);
    EXPECT_EQ(content["data"][0]["server_name"], "far");

    // The body is valid, so the 404 is due to the unknown server name. The request after it names
    // a known server but carries no token.
    EXPECT_EQ(near.post("icons_vec", {{"paths", json::array()}, {"size", 32}}, {{"x-proxy", "nobody"}})->status, 404);
    auto unauthorised = c.Post("/api/icons_vec", {{"x-proxy", "far"}}, R"({"paths":[],"size":32})", "application/json");
    EXPECT_EQ(unauthorised->status, 401) << "our own token is checked before forwarding";
}

TEST_F(RemoteTest, searchesMergeMountedServersInRequestOrder)
{
    add_and_mount();
    // Positions are inclusive, so start 0 and end 3 ask for four rows, while total counts the
    // matches of both servers: 4 near and 5 far.
    json request = {{"search_content", "txt"}, {"kind", 2},  {"sort_by", "modified"},
                    {"sort_asc", false},       {"start", 0}, {"end", 3}};
    auto merged = near.ok_json(near.post("search", request));
    // Four names with "txt" on each side, plus far-only.txt (2022), the newest; then both cafés (2021).
    ASSERT_EQ(merged["data"].size(), 4u);
    EXPECT_EQ(merged["total"], 4 + 5);
    EXPECT_EQ(merged["data"][0]["name"], "far-only.txt");
    EXPECT_EQ(merged["data"][0]["server_name"], "far");
    std::set<std::string> cafe_servers;
    // Both trees hold this file with the same modified time, so either server may come first. The
    // names are gathered in a set to check that each side gave one row without fixing their order.
    for (int i : {1, 2}) {
        EXPECT_EQ(merged["data"][i]["name"], "café menu.txt");
        cafe_servers.insert(merged["data"][i]["server_name"].get<std::string>());
    }
    EXPECT_EQ(cafe_servers, (std::set<std::string>{"far", "local"}));
    for (std::size_t i = 1; i < merged["data"].size(); ++i)
        EXPECT_GE(merged["data"][i - 1]["modified"].get<unsigned long long>(),
                  merged["data"][i]["modified"].get<unsigned long long>());

    // The window applies to the merged list, not to each server's own. With 9 rows at positions 0
    // to 8, asking for 8 to 10 leaves one.
    request["start"] = 8;
    request["end"] = 10;
    auto tail = near.ok_json(near.post("search", request));
    EXPECT_EQ(tail["data"].size(), 1u) << "positions 8..10 of 9 rows";
    EXPECT_EQ(tail["total"], 9);

    // Naming "local" in x-proxy limits the search to the near instance even while the far one is
    // mounted, so the far file is not found.
    auto local_only = near.ok_json(
        near.post("search", {{"search_content", "far-only"}, {"start", 0}, {"end", 9}}, {{"x-proxy", "local"}}));
    EXPECT_EQ(local_only["total"], 0);

    auto content = near.ok_json(
        near.post("content_search",
                  {{"search_content", "fox"}, {"sort_by", "score"}, {"snippet", true}, {"start", 0}, {"end", 99}}));
    // The server is part of the key because both trees hold files of the same names. The total of
    // 7 is three files with "fox" in the standard tree, counted on both sides, plus far-only.txt.
    std::set<std::pair<std::string, std::string>> hits;
    for (const auto &row : content["data"]) hits.emplace(row["server_name"], row["name"]);
    EXPECT_TRUE(hits.contains({"far", "far-only.txt"}));
    EXPECT_TRUE(hits.contains({"local", "Report.md"}));
    EXPECT_EQ(content["total"], 7);
    EXPECT_EQ(content["data"].size(), 7u);

    near.ok_json(near.post("unmount", {{"server_names", {{{"name", "far"}, {"monitor", true}}}}}));
    EXPECT_EQ(near.ok_json(near.post("search", {{"search_content", "far-only"}, {"start", 0}, {"end", 9}}))["total"],
              0);
}

TEST_F(RemoteTest, relaunchKeepsRemoteLoginsAndMounts)
{
    add_and_mount();
    EXPECT_EQ(near.get("relaunch")->status, 200);
    json mounts;
    // The mounts look right before the reload as well, so the loop does not stop at the first good
    // answer. It waits 15 times 40 ms, about 600 ms, and the last reply is the one checked.
    for (int i = 0; i < 15; ++i) { // the reload runs shortly after the reply
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        mounts = near.ok_json(near.get("mount"));
    }
    EXPECT_EQ(mounts["server_names"], json::parse(R"([{"name":"far","success":true}])"));
    // The near tree has no such file, so one hit shows that the mount still works and is not
    // merely listed.
    auto found = near.ok_json(near.post("search", {{"search_content", "far-only"}, {"start", 0}, {"end", 9}}));
    EXPECT_EQ(found["total"], 1);
}

} // namespace
} // namespace qm::test
