/*
 * Pins down how the configuration is parsed, written, looked up and lazily loaded, down to the
 * exact wording of most messages. Parse cases splice members into one valid file or use short
 * faulty texts, while the ConfigLookup cases build a folder tree under /tmp and compare both the
 * resulting record and the printed output. A change to a message, to the member order or to the
 * search order therefore shows up as a failure here.
 */
#include "core/config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace quillmere;

namespace {

// A complete, valid file; cases splice members into it.
std::string validFile(const std::string &extra = "")
{
    return R"({
  "server_name": "box",
  "username": "alice",
  "password": "pw",
  "last_password_change": -5,
  "port_https": 8443,
  "port_http": 8080,
  "open_link_after_boot": false,
  "max_batch": 18446744073709551615)" +
           extra + "\n}";
}

std::string errorOf(const ConfigParseResult &r)
{
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("<valid>");
}

TEST(ConfigParse, validFileFillsEveryField)
{
    // Unknown members are planted at the top level and inside the hotkey ("x"); both must be
    // ignored without disturbing the fields around them.
    const auto r = parseConfig(validFile(R"(,
  "drive_list": ["E:"],
  "hide_console_on_startup": true,
  "unknown": {"deep": [1.5, {"x": null}]},
  "hot_keys": [{"name": "default_page", "hot_key": "ctrl+`", "param": "http://localhost:3001/search", "x": 1}])"));
    // An assertion that ends the test, because std::get below would throw on an error result.
    ASSERT_TRUE(std::holds_alternative<Config>(r)) << errorOf(r);
    const Config &c = std::get<Config>(r);
    EXPECT_EQ(c.server_name, "box");
    EXPECT_EQ(c.username, "alice");
    EXPECT_EQ(c.password, "pw");
    EXPECT_EQ(c.last_password_change, -5);
    EXPECT_EQ(c.port_https, 8443);
    EXPECT_EQ(c.port_http, 8080);
    EXPECT_FALSE(c.open_link_after_boot);
    // The largest unsigned 64-bit value does not fit a signed integer and would be rounded in a
    // double, so it shows that the number is read as unsigned.
    EXPECT_EQ(c.max_batch, 18446744073709551615ull);
    EXPECT_EQ(c.drive_list, std::vector<std::string>{"E:"});
    ASSERT_TRUE(c.hot_keys.has_value());
    EXPECT_EQ(*c.hot_keys, (std::vector<HotKeyItem>{{"default_page", "ctrl+`", "http://localhost:3001/search"}}));
}

// hotKeyCount tells two states apart: none means that no list may exist, 0 means that a list
// exists and is empty.
struct OptionalMembersCase {
    const char *label;
    std::string extra;
    std::optional<std::size_t> hotKeyCount;
    bool driveListDefault;
};

TEST(ConfigParse, optionalMembersAbsentNullOrEmpty)
{
    // The two lists treat a missing member differently. Without "hot_keys" there is no list, the
    // same as with null; without "drive_list" the default drives stay, while null and [] both
    // replace them.
    const OptionalMembersCase cases[] = {
        {"absent", "", std::nullopt, true},
        {"null", R"(, "hot_keys": null, "drive_list": null)", std::nullopt, false},
        {"empty", R"(, "hot_keys": [], "drive_list": [])", 0, false},
    };
    for (const auto &tc : cases) {
        const auto r = parseConfig(validFile(tc.extra));
        ASSERT_TRUE(std::holds_alternative<Config>(r)) << tc.label << ": " << errorOf(r);
        const Config &c = std::get<Config>(r);
        EXPECT_EQ(c.hot_keys.has_value(), tc.hotKeyCount.has_value()) << tc.label;
        if (tc.hotKeyCount) {
            EXPECT_EQ(c.hot_keys->size(), *tc.hotKeyCount) << tc.label;
        }
        // The optional is compared directly with a vector; an optional without a value is unequal
        // to any vector, so null counts as "not the default".
        EXPECT_EQ(c.drive_list == std::vector<std::string>({"C:", "D:"}), tc.driveListDefault) << tc.label;
    }
}

TEST(ConfigParse, integerBoundsAreAccepted)
{
    // The lowest signed value is the delicate one: its digits without the sign exceed INT64_MAX,
    // so reading them as a signed number and negating afterwards would overflow.
    const auto r =
        parseConfig(R"({"server_name":"","username":"","password":"","last_password_change":-9223372036854775808,
      "port_https":0,"port_http":65535,"open_link_after_boot":true,"max_batch":0})");
    ASSERT_TRUE(std::holds_alternative<Config>(r)) << errorOf(r);
    EXPECT_EQ(std::get<Config>(r).last_password_change, INT64_MIN);
    EXPECT_EQ(std::get<Config>(r).port_http, 65535);
}

// Each member set here differs from its default, so a value lost on the way cannot be hidden by
// the default. The strings hold a quote, a newline, a backslash and a non-ASCII letter to exercise
// escaping, and the second hotkey, made of empty strings, must not be dropped.
Config filledConfig()
{
    Config c;
    c.server_name = "Büro \"box\"\n";
    c.username = "alice";
    c.password = "p\\w";
    c.last_password_change = INT64_MIN;
    c.port_https = 0;
    c.port_http = 65535;
    c.drive_list = std::vector<std::string>{"C:", "/srv/data"};
    c.open_link_after_boot = false;
    c.max_batch = UINT64_MAX;
    c.hot_keys =
        std::vector<HotKeyItem>{{"default_page", "ctrl+alt+k", "http://localhost:3001/search?q=a+b"}, {"", "", ""}};
    return c;
}

TEST(ConfigWrite, writtenRecordReadsBackEqual)
{
    // No list and an empty list are separate states that must both survive. No drive list has to
    // be written as null: if the member were left out, reading would bring back the default
    // drives.
    Config noLists;
    noLists.drive_list.reset();
    Config emptyLists;
    emptyLists.drive_list = std::vector<std::string>{};
    emptyLists.hot_keys = std::vector<HotKeyItem>{};
    const std::pair<const char *, Config> cases[] = {
        {"default", Config{}}, {"filled", filledConfig()}, {"no lists", noLists}, {"empty lists", emptyLists}};
    for (const auto &[label, config] : cases) {
        const std::string text = configToJson(config).dump(2);
        const auto r = parseConfig(text);
        ASSERT_TRUE(std::holds_alternative<Config>(r)) << label << ": " << errorOf(r) << "\n" << text;
        EXPECT_EQ(std::get<Config>(r), config) << label << "\n" << text;
    }
}

TEST(ConfigWrite, membersInFileOrderWithNoneAsNull)
{
    Config c;
    c.drive_list.reset();
    // A plain nlohmann::json object sorts its members by name and would start with "drive_list",
    // so this text also requires configToJson to return something that keeps the order of
    // insertion.
    EXPECT_EQ(configToJson(c).dump(),
              R"({"server_name":"server","username":"root","password":"","last_password_change":0,)"
              R"("port_https":443,"port_http":80,"drive_list":null,"open_link_after_boot":true,"max_batch":10,)"
              R"("hot_keys":null})");
}

struct RejectCase {
    const char *label;
    std::string text;
    std::string expected; // the whole error text
};

// Positions count from 1 and depend on the kind of problem. A wrong value is reported where the
// value starts, a duplicate at the second name, and a missing member at the closing brace of its
// object: in `{"hot_keys": []}` that brace is column 16.
TEST(ConfigParse, rejectsTheWholeFileNamingProblemLineAndColumn)
{
    // Many of these texts lack required members as well, yet the error about the value is
    // expected, because a missing member is known only once the object closes. Encoding comes
    // earlier still: "{}" followed by broken bytes is reported for the bytes in column 3, not for
    // the missing members.
    const RejectCase cases[] = {
        {"only hot_keys: first missing member named", R"({"hot_keys": []})",
         "missing required member 'server_name' at line 1, column 16"},
        {"member given twice", validFile(",\n  \"port_http\": 80"),
         "duplicate member 'port_http' at line 10, column 3"},
        {"member twice inside an ignored member", validFile(R"(, "extra": {"a": 1, "a": 2})"),
         "duplicate member 'extra.a' at line 9, column 56"},
        {"member twice in a hotkey",
         validFile(R"(, "hot_keys": [{"name": "a", "name": "b", "hot_key": "x", "param": ""}])"),
         "duplicate member 'hot_keys[0].name' at line 9, column 65"},
        {"port above 65535", "{\n  \"port_http\": 70000\n}",
         "'port_http' is out of range (0 to 65535): 70000 at line 2, column 16"},
        {"negative max_batch",
         R"({"server_name":"","username":"","password":"","last_password_change":0,"port_https":1,"port_http":1,"open_link_after_boot":true,"max_batch":-1})",
         "'max_batch' is out of range (0 to 18446744073709551615): -1 at line 1, column 141"},
        {"max_batch beyond 64 bits", R"({"max_batch":18446744073709551616})",
         "'max_batch' is out of range (0 to 18446744073709551615): 18446744073709551616 at line 1, column 14"},
        {"last_password_change beyond int64", R"({"last_password_change":9223372036854775808})",
         "'last_password_change' is out of range (-9223372036854775808 to 9223372036854775807): 9223372036854775808 at "
         "line 1, column 25"},
        {"fraction where an integer belongs", R"({"port_https": 443.0})",
         "'port_https' must be an integer without fraction or exponent, found 443.0 at line 1, column 16"},
        {"exponent where an integer belongs", R"({"max_batch": 1e2})",
         "'max_batch' must be an integer without fraction or exponent, found 1e2 at line 1, column 15"},
        {"string where an integer belongs", R"({"port_http": "80"})",
         "'port_http' must be an integer, found a string at line 1, column 15"},
        {"null for a required member", R"({"server_name": null})",
         "'server_name' must be a string, found null at line 1, column 17"},
        {"number for a boolean", R"({"open_link_after_boot": 1})",
         "'open_link_after_boot' must be a boolean, found a number at line 1, column 26"},
        {"hot_keys as an object", R"({"hot_keys": {}})",
         "'hot_keys' must be an array of hotkey objects or null, found an object at line 1, column 14"},
        {"hotkey entry that is a string", R"({"hot_keys": ["ctrl+f"]})",
         "'hot_keys[0]' must be an object with the string members name, hot_key and param, found a string at line 1, "
         "column 15"},
        {"hotkey entry without param", validFile(R"(, "hot_keys": [{"name": "a", "hot_key": "x"}])"),
         "'hot_keys[0]' is missing required member 'param' at line 9, column 79"},
        {"hotkey member of the wrong type", validFile(R"(, "hot_keys": [{"name": "a", "hot_key": 5, "param": ""}])"),
         "'hot_keys[0].hot_key' must be a string, found a number at line 9, column 76"},
        {"drive list with a number", R"({"drive_list": ["C:", 3]})",
         "'drive_list[1]' must be a string, found a number at line 1, column 23"},
        {"top-level array", "[1]", "the configuration must be a JSON object, found an array at line 1, column 1"},
        {"top-level number", "  42", "the configuration must be a JSON object, found a number at line 1, column 3"},
        {"invalid UTF-8 in a string", "{\"server_name\": \"a\xff\"}", "invalid UTF-8 byte at line 1, column 19"},
        {"overlong UTF-8", "{\n \"x\": \"\xc0\xaf\"}", "invalid UTF-8 byte at line 2, column 8"},
        {"UTF-8 surrogate", "{\"x\": \"\xed\xa0\x80\"}", "invalid UTF-8 byte at line 1, column 8"},
        {"truncated UTF-8 at the end", "{}\xe2\x82", "invalid UTF-8 byte at line 1, column 3"},
    };
    for (const auto &tc : cases) {
        const auto r = parseConfig(tc.text);
        EXPECT_EQ(errorOf(r), tc.expected) << tc.label;
    }
}

// The wording of these errors belongs to the JSON library, so only the parts the loader answers
// for are checked: a line and a column are named, even for an empty file, and the library's
// "[json.exception" prefix does not appear.
TEST(ConfigParse, syntaxErrorsComeFromTheReaderWithLineAndColumn)
{
    const std::pair<const char *, std::string> cases[] = {
        {"trailing content", validFile() + "\n{}"},
        {"trailing comma", "{\"a\": 1,}"},
        {"empty file", ""},
        {"comment", "// hi\n{}"},
        {"lone surrogate escape", R"({"x": "\ud800"})"},
    };
    for (const auto &[label, text] : cases) {
        const std::string error = errorOf(parseConfig(text));
        EXPECT_NE(error, "<valid>") << label;
        EXPECT_NE(error.find("at line "), std::string::npos) << label << ": " << error;
        EXPECT_NE(error.find(", column "), std::string::npos) << label << ": " << error;
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << label << ": " << error;
    }
    EXPECT_NE(errorOf(parseConfig(validFile() + "\n{}")).find("line 11, column 1"), std::string::npos);
}

TEST(ConfigArguments, firstOptionInArgumentOrderWins)
{
    using Args = std::vector<std::string>;
    // Both spellings compete by position alone: in the case with "x" first, "--config-path=1"
    // comes before "--config" and wins. "--config=" yields an empty path, which differs from no
    // path at all, and a name must match in full, so "--configx=1" and "-config" are passed over.
    const std::pair<Args, std::optional<std::string>> cases[] = {
        {{}, std::nullopt},
        {{"--config", "a.json"}, "a.json"},
        {{"--config-path", "b.json"}, "b.json"},
        {{"--config=c.json"}, "c.json"},
        {{"--config-path=d.json"}, "d.json"},
        {{"--config="}, ""},
        {{"x", "--config-path=1", "--config", "2"}, "1"},
        {{"--config", "--config-path=z"}, "--config-path=z"}, // the next argument, whatever it looks like
        {{"--verbose", "--config"}, std::nullopt},            // separate form as the last argument: no path
        {{"--configx=1", "-config", "y"}, std::nullopt},
    };
    for (const auto &[args, expected] : cases) EXPECT_EQ(explicitConfigPath(args), expected);
}

TEST(ConfigArguments, appExtensionIgnoresCaseAndLeadingDot)
{
    EXPECT_TRUE(hasAppExtension("Quillmere.app"));
    EXPECT_TRUE(hasAppExtension("/x/Quillmere.APP"));
    // The last dot starts the extension unless it is the first character of the name: "..app" is
    // "." plus ".app", while ".app" is a name without an extension.
    EXPECT_TRUE(hasAppExtension("..app"));
    EXPECT_FALSE(hasAppExtension(".app"));
    EXPECT_FALSE(hasAppExtension("app"));
    EXPECT_FALSE(hasAppExtension("a.apps"));
}

// A fresh folder tree per test: cwd/, bin/quillmere, Bundle.app/Contents/MacOS/quillmere.
class ConfigLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name into this buffer, so it has to be a writable array and
        // not a pointer to a literal. The unique name keeps tests that run at the same time apart.
        char pattern[] = "/tmp/quillmere-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "cwd");
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "Bundle.app/Contents/MacOS");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The temporary stream is closed at the end of the statement, so the content is in the file
    // before a loader opens it. Parent folders are not created; without them nothing is written
    // and no error is raised, and the test would see a missing file.
    void write(const fs::path &relative, const std::string &content) { std::ofstream(root_ / relative) << content; }
    // The user and system files are not set here, so a configuration installed on the machine
    // cannot affect a test; cases that need them set them afterwards. Nothing is created at the
    // executable's path, only its folders exist.
    ConfigSources sources(std::vector<std::string> args, const char *exe = "bin/quillmere")
    {
        ConfigSources s;
        s.arguments = std::move(args);
        s.workingDirectory = root_ / "cwd";
        s.executablePath = root_ / exe;
        return s;
    }
    // Pairs the record with the text printed while loading. Tests compare that text in full, and
    // an empty one stands for a load without complaint.
    std::pair<Config, std::string> load(const ConfigSources &s)
    {
        std::ostringstream out;
        Config c = loadConfig(s, out);
        return {c, out.str()};
    }

    fs::path root_;
};

// A valid file whose server name serves as a marker: the loaded record then tells which file was
// used. The name is inserted as it is, so it must not need JSON escaping.
const std::string namedServer(const std::string &name)
{
    return R"({"server_name":")" + name +
           R"(","username":"","password":"","last_password_change":0,"port_https":1,"port_http":1,"open_link_after_boot":true,"max_batch":0})";
}

TEST_F(ConfigLookup, nothingAnywhereUsesDefaultsWithOneLine)
{
    auto [config, out] = load(sources({}));
    EXPECT_EQ(config, Config{});
    EXPECT_EQ(out, "config.json not found, using default config\n");
}

TEST_F(ConfigLookup, workingDirectoryBeatsExecutableFolder)
{
    // Both files are valid, so only the search order can decide between them.
    write("cwd/config.json", namedServer("from-cwd"));
    write("bin/config.json", namedServer("from-bin"));
    auto [config, out] = load(sources({}));
    EXPECT_EQ(config.server_name, "from-cwd");
    EXPECT_EQ(out, "");
}

TEST_F(ConfigLookup, executableFolderThenBesideBundle)
{
    write("bin/config.json", namedServer("from-bin"));
    EXPECT_EQ(load(sources({})).first.server_name, "from-bin");

    // bin/config.json still exists, but this executable lies in the bundle, so bin is not among
    // its places. Contents/MacOS holds no file, and the search goes on to the folder that holds
    // Bundle.app.
    write("config.json", namedServer("beside-bundle"));
    EXPECT_EQ(load(sources({}, "Bundle.app/Contents/MacOS/quillmere")).first.server_name, "beside-bundle");
}

TEST_F(ConfigLookup, bundleWalkStopsAtTheFirstAppAncestor)
{
    // Outer.app/Inner.app/Contents/MacOS/exe: only the folder holding Inner.app is tried.
    fs::create_directories(root_ / "Outer.app/Inner.app/Contents/MacOS");
    // The file lies beside Outer.app, one level above the only bundle folder that is tried, so the
    // defaults must come back.
    write("config.json", namedServer("beside-outer"));
    auto [config, out] = load(sources({}, "Outer.app/Inner.app/Contents/MacOS/quillmere"));
    EXPECT_EQ(config, Config{});
    EXPECT_EQ(out, "config.json not found, using default config\n");
}

TEST_F(ConfigLookup, explicitPathIsFinalEvenWhenMissing)
{
    // A valid file in the working directory makes the point: a path named on the command line that
    // cannot be read leads to the defaults, not to the normal search.
    write("cwd/config.json", namedServer("from-cwd"));
    const std::string missing = (root_ / "missing.json").string();
    auto [config, out] = load(sources({"--config", missing}));
    EXPECT_EQ(config, Config{});
    EXPECT_EQ(out,
              "Failed to read config.json from " + missing + ": No such file or directory, using default config\n");

    // An empty path still counts as named, which is why the message has nothing between "from" and
    // the colon.
    std::tie(config, out) = load(sources({"--config="}));
    EXPECT_EQ(out, "Failed to read config.json from : No such file or directory, using default config\n");

    write("explicit.json", namedServer("explicit"));
    EXPECT_EQ(load(sources({"--config-path=" + (root_ / "explicit.json").string()})).first.server_name, "explicit");
}

TEST_F(ConfigLookup, invalidFoundFileIsReportedAndNotFollowedFurther)
{
    // The hotkey entry itself is valid, but the required members are missing. The result must
    // equal the defaults, without the hotkey, so a refused file leaves no partial values behind.
    // Column 74 is the closing brace of the object.
    write("cwd/config.json", R"({"hot_keys": [{"name": "default_page", "hot_key": "ctrl+f", "param": ""}]})");
    write("bin/config.json", namedServer("from-bin"));
    auto [config, out] = load(sources({}));
    EXPECT_EQ(config, Config{});
    EXPECT_FALSE(config.hot_keys.has_value());
    EXPECT_EQ(out, "config.json not found or invalid at " + (root_ / "cwd/config.json").string() +
                       ": missing required member 'server_name' at line 1, column 74, using default config\n");
}

TEST_F(ConfigLookup, directoryNamedConfigJsonIsFoundAndFailsToRead)
{
    // A directory of that name counts as found, so the search ends here with a read error although
    // bin holds a valid file.
    fs::create_directories(root_ / "cwd/config.json");
    write("bin/config.json", namedServer("from-bin"));
    auto [config, out] = load(sources({}));
    EXPECT_EQ(config, Config{});
    EXPECT_EQ(out, "config.json not found or invalid at " + (root_ / "cwd/config.json").string() +
                       ": Is a directory, using default config\n");
}

TEST_F(ConfigLookup, unknownExecutablePathMeansNothingFound)
{
    // Without an executable path, its folder and the bundle cannot be derived; the lookup has to
    // skip them and end with the usual line.
    ConfigSources s = sources({});
    s.executablePath.reset();
    auto [config, out] = load(s);
    EXPECT_EQ(out, "config.json not found, using default config\n");
}

// The places after the working directory and the executable's folder, by the environment: each case names the
// files present (the file at a place names that place as its server), the two variables (null: unset; a value
// starting with "@" is a folder under the test's root) and the place whose file is used, or the line printed.
TEST_F(ConfigLookup, installedFilesFollowTheExecutableFolderInOrder)
{
    // The keys double as server names in the files written below, so the expected place can be
    // compared with server_name. The map's alphabetical order has no bearing on the search order.
    const std::map<std::string, fs::path> places = {
        {"cwd", "cwd/config.json"},           {"bin", "bin/config.json"},
        {"xdg", "xdg/quillmere/config.json"}, {"home", "home/.config/quillmere/config.json"},
        {"etc", "etc/quillmere/config.json"},
    };
    struct Case {
        std::vector<std::string> present;
        const char *xdgConfigHome;
        const char *home;
        std::string used; // empty: nothing found
    };
    // An empty or relative XDG_CONFIG_HOME counts as unset, so the file under HOME is used again.
    // With neither variable usable there is no user file at all: the home file exists in the last
    // case, yet nothing is found.
    const Case cases[] = {
        {{"cwd", "bin", "xdg", "home", "etc"}, "@xdg", "@home", "cwd"},
        {{"bin", "xdg", "home", "etc"}, "@xdg", "@home", "bin"},
        {{"xdg", "home", "etc"}, "@xdg", "@home", "xdg"},
        // A set XDG_CONFIG_HOME replaces ~/.config, even when it holds no file.
        {{"home", "etc"}, "@xdg", "@home", "etc"},
        {{"xdg", "home", "etc"}, nullptr, "@home", "home"},
        {{"xdg", "home", "etc"}, "", "@home", "home"},
        {{"xdg", "home", "etc"}, "relative/xdg", "@home", "home"},
        {{"xdg", "etc"}, nullptr, "@home", "etc"},
        {{"home", "etc"}, nullptr, nullptr, "etc"},
        {{"home", "etc"}, nullptr, "", "etc"},
        {{"etc"}, "@xdg", "@home", "etc"},
        {{}, "@xdg", "@home", ""},
        {{"home"}, nullptr, nullptr, ""},
    };
    // The root is known only at run time, hence the "@" mark. Null, empty and relative values pass
    // through unchanged because they are themselves the cases under test.
    const auto underRoot = [&](const char *value) -> std::optional<std::string> {
        if (!value) return std::nullopt;
        if (value[0] == '@') return (root_ / (value + 1)).string();
        return std::string(value);
    };
    for (const Case &c : cases) {
        // The cases share one tree, so the files of the previous case have to go first. Folders
        // left empty do no harm, since only a config.json in them counts.
        for (const auto &[place, file] : places) fs::remove_all(root_ / file);
        for (const std::string &place : c.present) {
            fs::create_directories((root_ / places.at(place)).parent_path());
            write(places.at(place), namedServer(place));
        }
        // Both strings are kept in variables because userConfigFile receives pointers into their
        // text.
        const auto xdg = underRoot(c.xdgConfigHome);
        const auto home = underRoot(c.home);
        ConfigSources s = sources({});
        s.userConfigFile = userConfigFile(xdg ? xdg->c_str() : nullptr, home ? home->c_str() : nullptr);
        s.systemConfigFile = root_ / places.at("etc");

        auto [config, out] = load(s);
        const std::string label = ::testing::PrintToString(c.present) +
                                  " XDG_CONFIG_HOME=" + (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") +
                                  " HOME=" + (c.home ? c.home : "(unset)");
        if (c.used.empty()) {
            EXPECT_EQ(config, Config{}) << label;
            EXPECT_EQ(out, "config.json not found, using default config\n") << label;
        } else {
            EXPECT_EQ(config.server_name, c.used) << label;
            EXPECT_EQ(out, "") << label;
        }
    }
}

TEST_F(ConfigLookup, invalidInstalledFileIsReportedAndTheSystemFileNotTried)
{
    fs::create_directories(root_ / "xdg/quillmere");
    fs::create_directories(root_ / "etc/quillmere");
    write("xdg/quillmere/config.json", "{");
    write("etc/quillmere/config.json", namedServer("etc"));
    ConfigSources s = sources({});
    // The temporary path lives until the end of this statement, long enough for the call that
    // reads its text.
    s.userConfigFile = userConfigFile((root_ / "xdg").c_str(), nullptr);
    s.systemConfigFile = root_ / "etc/quillmere/config.json";
    auto [config, out] = load(s);
    EXPECT_EQ(config, Config{});
    // Only the start of the line is compared, since the rest is the syntax error in the JSON
    // library's words. That the record equals the defaults shows that the valid system file was
    // not used instead.
    EXPECT_EQ(
        out.rfind("config.json not found or invalid at " + (root_ / "xdg/quillmere/config.json").string() + ": ", 0),
        0u)
        << out;
}

TEST_F(ConfigLookup, installedFilesAreTriedWhenTheExecutablePathIsUnknown)
{
    fs::create_directories(root_ / "etc/quillmere");
    write("etc/quillmere/config.json", namedServer("etc"));
    ConfigSources s = sources({});
    s.executablePath.reset();
    // The system file does not depend on where the executable lies, so an unknown path must not
    // end the search early.
    s.systemConfigFile = root_ / "etc/quillmere/config.json";
    EXPECT_EQ(load(s).first.server_name, "etc");
}

// The process's sources read the two variables and name the system file; the variables are set to folders of the
// test's own and put back afterwards.
TEST_F(ConfigLookup, processSourcesReadTheEnvironment)
{
    struct SavedVariable {
        const char *name;
        std::optional<std::string> value;
        explicit SavedVariable(const char *n) : name(n)
        {
            // The value is copied because later setenv calls may invalidate the pointer that
            // getenv returned.
            if (const char *v = std::getenv(n)) value = v;
        }
        // A variable that was unset before is removed again, not set to an empty text; one that
        // was set but empty stays set.
        ~SavedVariable() { value ? setenv(name, value->c_str(), 1) : unsetenv(name); }
    };
    // Saved before the first setenv below; the destructors restore both variables however the test
    // body is left.
    const SavedVariable savedXdg("XDG_CONFIG_HOME"), savedHome("HOME");
    const char *argv[] = {"quillmere", "--route", "/search"};

    setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    ConfigSources s = currentConfigSources(3, argv);
    // The program name in argv[0] is not passed on as an argument.
    EXPECT_EQ(s.arguments, (std::vector<std::string>{"--route", "/search"}));
    EXPECT_EQ(s.userConfigFile, root_ / "xdg/quillmere/config.json");
    // Only the path is compared; no file under /etc is read here.
    EXPECT_EQ(s.systemConfigFile, fs::path("/etc/quillmere/config.json"));

    // The remaining steps take away one variable at a time: first HOME takes over, then no user
    // file is left. The count of 1 passes just the program name.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(currentConfigSources(1, argv).userConfigFile, root_ / "home/.config/quillmere/config.json");

    unsetenv("HOME");
    EXPECT_EQ(currentConfigSources(1, argv).userConfigFile, std::nullopt);
}

TEST(LazyConfig, loadsOnceOnFirstUse)
{
    std::ostringstream out;
    ConfigSources sources;
    // A named file that does not exist makes a load print exactly one line, so the output counts
    // the loads: none after construction, one after two calls of get. The equal addresses show
    // that both calls return the same stored record.
    sources.arguments = {"--config", "/nonexistent/quillmere.json"};
    LazyConfig lazy(sources, out);
    EXPECT_EQ(out.str(), "");
    const Config *first = &lazy.get();
    EXPECT_EQ(first, &lazy.get());
    EXPECT_EQ(out.str(), "Failed to read config.json from /nonexistent/quillmere.json: No such file or directory, "
                         "using default config\n");
}

} // namespace
