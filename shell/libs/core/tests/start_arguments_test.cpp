/*
 * Checks that parseStartArguments turns the command line into a StartRequest or a UsageError. A
 * normal start carries a handover request, compared here in its encoded form; a background start
 * carries none.
 */
#include "core/start_arguments.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(StartArguments, handoverOrUsage)
{
    using Args = std::vector<std::string_view>;
    // Without --route or --search the handover is "show", and an option it does not know, such as
    // --config, is passed over with its value. After "=" everything is the value, so
    // "--search=--route" searches for the text "--route".
    const std::pair<Args, std::string> accepted[] = {
        {{}, R"({"command":"show"})"},
        {{"--config", "x.json"}, R"({"command":"show"})"},
        {{"--route", "/settings"}, R"({"command":"route","path":"/settings"})"},
        {{"--route=/quick-launcher"}, R"({"command":"route","path":"/quick-launcher"})"},
        {{"--search", "a\nb"}, R"({"command":"search","text":"ab"})"},
        {{"--search=--route"}, R"({"command":"search","text":"--route"})"},
    };
    for (const auto &[args, handover] : accepted) {
        const auto parsed = parseStartArguments(args);
        ASSERT_TRUE(std::holds_alternative<StartRequest>(parsed)) << std::get<UsageError>(parsed).message;
        const auto &start = std::get<StartRequest>(parsed);
        // The handover is optional and must be checked before it is dereferenced below.
        ASSERT_TRUE(start.handover);
        EXPECT_FALSE(start.background);
        EXPECT_EQ(encodeRequest(*start.handover), handover);
    }
    const auto background = std::get<StartRequest>(parseStartArguments({"--background"}));
    EXPECT_TRUE(background.background);
    EXPECT_FALSE(background.handover);

    // An unknown path is answered with the list of valid ones, so this text changes whenever the
    // router paths do.
    const std::pair<Args, const char *> refused[] = {
        {{"--route", "/nowhere"},
         "the paths are: /login, /search, /content-search, /quick-launcher, "
         "/launcher-panel, /settings"},
        {{"--route"}, "needs a value"},
        {{"--route", "/search", "--search", "x"}, "not together"},
        {{"--background", "--route", "/search"}, "takes no --route"},
    };
    for (const auto &[args, message] : refused) {
        const auto parsed = parseStartArguments(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_NE(std::get<UsageError>(parsed).message.find(message), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}
