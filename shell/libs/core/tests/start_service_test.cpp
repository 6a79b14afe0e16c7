/*
 * Checks how the address of the service is chosen at start. normaliseServiceAddress reduces a URL
 * to scheme, host and port or rejects it; startServiceFrom looks for the option in the arguments,
 * then at the environment's value, and returns an address or a refusal that names the source of
 * the bad value.
 */
#include "core/start_service.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(ServiceAddress, onlySchemeHostAndPortAreAccepted)
{
    // nullptr marks a text that must be rejected. One trailing slash is dropped and the scheme is
    // put in lower case. A port needs plain digits from 1 to 65535, so 0, 65536, an empty port and
    // "+80" fail. An IPv6 host needs closed brackets with something inside. A path, query,
    // fragment or user name is rejected, not cut off, and a leading space is not trimmed.
    const std::pair<const char *, const char *> cases[] = {
        {"http://127.0.0.1:9527", "http://127.0.0.1:9527"},
        {"http://127.0.0.1:9527/", "http://127.0.0.1:9527"},
        {"https://search.example.org", "https://search.example.org"},
        {"HTTP://localhost:80", "http://localhost:80"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://[::1]", "http://[::1]"},
        {"http://a", "http://a"},
        {"http://127.0.0.1:65535", "http://127.0.0.1:65535"},
        {"", nullptr},
        {"127.0.0.1:9527", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://", nullptr},
        {"http:///", nullptr},
        {"http://127.0.0.1:9527//", nullptr},
        {"http://127.0.0.1:9527/api", nullptr},
        {"http://127.0.0.1:9527?x=1", nullptr},
        {"http://127.0.0.1:9527#top", nullptr},
        {"http://user:pw@127.0.0.1:9527", nullptr},
        {"http://127.0.0.1:0", nullptr},
        {"http://127.0.0.1:65536", nullptr},
        {"http://127.0.0.1:", nullptr},
        {"http://127.0.0.1:+80", nullptr},
        {"http://-host", nullptr},
        {"http://host.", nullptr},
        {"http://ho st", nullptr},
        {"http://[::1", nullptr},
        {"http://[]:80", nullptr},
        {" http://127.0.0.1", nullptr},
        {"http://\"><script>", nullptr},
    };
    for (const auto &[text, expected] : cases) {
        const auto address = normaliseServiceAddress(text);
        // The pointer is tested first because building a std::string from nullptr is undefined.
        if (expected)
            EXPECT_EQ(address, std::optional<std::string>(expected)) << text;
        else
            EXPECT_EQ(address, std::nullopt) << text;
    }
}

TEST(StartService, commandLineFirstThenEnvironment)
{
    struct Case {
        std::vector<std::string> arguments;
        // nullptr means that the variable is not set; an empty value has the same result, no
        // address and no refusal.
        const char *environment;
        std::optional<std::string> address;
        // The whole message, compared exactly; empty when nothing was refused.
        std::string refusal;
    };
    // A missing option is no error: both results stay empty. An option without a value gets its
    // own message, while "--service=" has a value, the empty one, and is refused as a bad URL.
    const Case cases[] = {
        {{}, nullptr, std::nullopt, ""},
        {{"--config", "x.json"}, "", std::nullopt, ""},
        {{"--service", "http://127.0.0.1:9527"}, nullptr, "http://127.0.0.1:9527", ""},
        {{"--service=http://127.0.0.1:9527/"}, nullptr, "http://127.0.0.1:9527", ""},
        {{}, "http://127.0.0.1:1234", "http://127.0.0.1:1234", ""},
        // The command line wins over the environment, even when the environment's value is bad.
        {{"--service", "http://127.0.0.1:1"}, "nonsense", "http://127.0.0.1:1", ""},
        // The first option wins.
        {{"--service=http://a:1", "--service", "http://b:2"}, nullptr, "http://a:1", ""},
        {{"--service", "ftp://x"},
         nullptr,
         std::nullopt,
         "--service: \"ftp://x\" is not an http(s) URL of a service, such as http://127.0.0.1:9527"},
        {{"--service="},
         nullptr,
         std::nullopt,
         "--service: \"\" is not an http(s) URL of a service, such as http://127.0.0.1:9527"},
        {{"--service"}, nullptr, std::nullopt, "--service: a URL must follow, such as --service http://127.0.0.1:9527"},
        {{},
         "localhost:9527",
         std::nullopt,
         "QUILLMERE_SERVICE_URL: \"localhost:9527\" is not an http(s) URL of a service, such as "
         "http://127.0.0.1:9527"},
        // Not the option itself.
        {{"--services", "http://a:1"}, nullptr, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        const StartService result = startServiceFrom(c.arguments, c.environment);
        // front() on an empty vector is undefined, hence the substitute label.
        const std::string label = c.arguments.empty() ? std::string("(no arguments)") : c.arguments.front();
        EXPECT_EQ(result.address, c.address) << label;
        EXPECT_EQ(result.refusal, c.refusal) << label;
    }
}
