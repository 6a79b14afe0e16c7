/*
 * Checks that encodeRequest and parseRequest undo each other for the four kinds of request, and
 * that parseRequest answers malformed input with a Refusal. The parser returns a variant, so the
 * tests first ask which alternative it holds and then look inside.
 */
#include "core/instance_messages.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(InstanceRequest, encodedRequestsReadBack)
{
    const InstanceRequest requests[] = {ShowRequest{}, RouteRequest{"/settings"}, SearchRequest{"a \"b\" \\ é"},
                                        QueryRequest{"report", 1000}};
    for (const auto &request : requests) {
        const auto parsed = parseRequest(encodeRequest(request));
        ASSERT_TRUE(std::holds_alternative<InstanceRequest>(parsed)) << encodeRequest(request);
        // Comparing the encoded texts needs no operator== on the request types.
        EXPECT_EQ(encodeRequest(std::get<InstanceRequest>(parsed)), encodeRequest(request));
    }
}

TEST(InstanceRequest, refusedMessagesNameNoContent)
{
    // Well-formed JSON, so size alone is the cause of the refusal: the text by itself fills the
    // limit and the keys and braces push the line over it.
    const std::string big = R"({"command":"search","text":")" + std::string(maxInstanceMessageBytes, 'x') + R"("})";
    const std::pair<std::string, const char *> cases[] = {
        {"not json", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {R"({"command":"search","text":"x")", "not a JSON object"},
        {big, "over 64 KiB"},
        {R"({"text":"x"})", "without a command"},
        {R"({"command":7})", "without a command"},
        {R"({"command":"rm -rf","text":"secret"})", "unknown command"},
        {R"({"command":"route","path":"/etc/passwd"})", "route that the interface does not have"},
        {R"({"command":"route"})", "route that the interface does not have"},
        {R"({"command":"search","text":3})", "without a text"},
        {R"({"command":"query","text":"x"})", "without a positive limit"},
        {R"({"command":"query","text":"x","limit":0})", "without a positive limit"},
        {R"({"command":"query","text":"x","limit":2.5})", "without a positive limit"},
    };
    for (const auto &[line, reason] : cases) {
        const auto parsed = parseRequest(line);
        ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << line.substr(0, 80);
        const std::string &said = std::get<Refusal>(parsed).reason;
        EXPECT_NE(said.find(reason), std::string::npos) << said;
        // Two of the refused lines carry "secret" and "passwd"; the reason must not quote them
        // back.
        EXPECT_EQ(said.find("secret"), std::string::npos);
        EXPECT_EQ(said.find("passwd"), std::string::npos);
    }
}

TEST(InstanceRequest, textsLoseControlCharactersAndLimitsAreCapped)
{
    // The raw string leaves the escapes to the JSON parser, which yields NUL, newline, ESC, DEL
    // and U+0085. They are dropped without a replacement, so five letters remain.
    const auto parsed = parseRequest(R"({"command":"query","text":"a\u0000b\nc\u001bd\u007f\u0085e","limit":5000})");
    const auto &query = std::get<QueryRequest>(std::get<InstanceRequest>(parsed));
    EXPECT_EQ(query.text, "abcde");
    EXPECT_EQ(query.limit, 1000);
    const auto search = parseRequest(R"({"command":"search","text":"x\ty"})");
    EXPECT_EQ(std::get<SearchRequest>(std::get<InstanceRequest>(search)).text, "xy");
}
