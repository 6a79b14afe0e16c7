#include "core/window_requests.h"

#include "window_fakes.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(WindowRequest, showRouteAndSearchThroughTheHotkeyEvents)
{
    using testing_fakes::FakeWindow;
    using testing_fakes::RecordingEvents;
    const std::vector<std::string> front = {"show", "focus", "top-on", "top-off"};
    struct Case {
        InstanceRequest request;
        std::vector<std::pair<std::string, std::string>> events;
    };
    const Case cases[] = {
        {ShowRequest{}, {}},
        {RouteRequest{"/settings"}, {{"navigate", R"("/settings")"}, {"trigger-text-select", R"("")"}}},
        // {"search_content":"a b"} in Base64
        {SearchRequest{"a b"},
         {{"navigate-with-params", R"({"route":"/search","params":"eyJzZWFyY2hfY29udGVudCI6ImEgYiJ9"})"},
          {"trigger-text-select", R"("")"}}},
        {QueryRequest{"x", 3}, {}},
    };
    for (const Case &c : cases) {
        FakeWindow window;
        RecordingEvents events;
        actOnWindowRequest(&window, events, c.request);
        EXPECT_EQ(events.sent, c.events) << encodeRequest(c.request);
        EXPECT_EQ(window.calls, std::holds_alternative<QueryRequest>(c.request) ? std::vector<std::string>{} : front);
    }

    // A shown window is never hidden; a minimised one comes back.
    FakeWindow minimised;
    minimised.minimized = true;
    RecordingEvents events;
    actOnWindowRequest(&minimised, events, ShowRequest{});
    EXPECT_FALSE(minimised.minimized);
    EXPECT_TRUE(minimised.visible);
    actOnWindowRequest(nullptr, events, RouteRequest{"/search"});
    EXPECT_TRUE(events.sent.empty());
}

TEST(StartLocation, firstStartOpensThePageWhereAHandoverWould)
{
    EXPECT_EQ(startLocation(std::nullopt).path, "/");
    EXPECT_EQ(startLocation(InstanceRequest{ShowRequest{}}).path, "/");
    EXPECT_EQ(startLocation(InstanceRequest{RouteRequest{"/launcher-panel"}}).path, "/launcher-panel");
    // {"search_content":"??>"} is eyJzZWFyY2hfY29udGVudCI6Ij8/PiJ9: its "/" is encoded.
    const auto search = startLocation(InstanceRequest{SearchRequest{"\?\?>"}});
    EXPECT_EQ(search.path, "/search");
    EXPECT_EQ(search.query, "eyJzZWFyY2hfY29udGVudCI6Ij8%2FPiJ9");
}
