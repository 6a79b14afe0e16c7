// The fuzz target's seeds and what it found, as regular tests of the configuration loader.

#include "config_invariants.h"
#include "core/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace quillmere;

namespace {

std::string errorOf(const ConfigParseResult &r)
{
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("<valid>");
}

TEST(ConfigCorpus, everySeedKeepsTheLoadersInvariants)
{
    std::size_t seeds = 0;
    for (const auto &entry : fs::directory_iterator(QUILLMERE_CONFIG_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ(configInvariantBroken(text), std::nullopt) << entry.path().filename();
        ++seeds;
    }
    EXPECT_GE(seeds, 30u);
}

// Members that are not listed may nest arbitrarily deep; a message names the place in full.
std::string nested(std::size_t depth, const std::string &inner)
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

const std::string kRequired =
    R"("server_name":"","username":"","password":"","last_password_change":0,"port_https":1,"port_http":1,)"
    R"("open_link_after_boot":true,"max_batch":0)";

TEST(ConfigFindings, hostileFilesGetAnAnswerWithAPlace)
{
    const std::size_t deep = 100000; // a 200 kB file
    std::string deepPath;
    for (std::size_t i = 0; i < deep; ++i) deepPath += "[0]";
    const std::pair<std::string, std::string> cases[] = {
        // A number beyond a double's range is the JSON library's one failure that names no place.
        {R"({"port_https": 99999e999999})", "number overflow parsing '99999e999999' at line 1, column 16"},
        {"{\n\"x\": [-1e400]}", "number overflow parsing '-1e400' at line 2, column 7"},
        // Deep nesting costs memory in proportion to the depth, not to its square.
        {"{" + kRequired + R"(,"x":)" + nested(deep, "") + "}", "<valid>"},
        {R"({"x":)" + nested(deep, R"({"a":1,"a":2})") + "}",
         "duplicate member 'x" + deepPath + ".a' at line 1, column " + std::to_string(deep + 13)},
    };
    for (const auto &[text, expected] : cases) {
        const std::string error = errorOf(parseConfig(text));
        EXPECT_TRUE(error == expected) << text.substr(0, 40) << ": " << error.substr(0, 100) << " ... "
                                       << error.substr(std::max<std::size_t>(error.size(), 100) - 100);
    }
}

} // namespace
