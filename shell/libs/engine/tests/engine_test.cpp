#include "engine/engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quillmere;

namespace {

// A back end that records what the shared logic asks of it and shows `address` in its main frame.
class FakeEngine final : public Engine {
public:
    FakeEngine(const Bridge &bridge, std::ostream &log) : Engine(bridge, log) {}

    std::string address = "quillmere://app/search";
    std::vector<std::pair<std::string, std::string>> delivered;
    bool visible = true;
    int hides = 0;
    int shows = 0;

    // The protected hooks a back end calls, opened for the test.
    using Engine::allowsMainFrameNavigation;
    using Engine::finishDownload;
    using Engine::onCommandMessage;
    using Engine::onConsoleMessage;
    using Engine::onTrayActivate;
    using Engine::onTrayEntry;
    using Engine::startDownload;

protected:
    std::optional<bool> isVisible_impl() override { return visible; }
    std::optional<bool> isMinimized_impl() override { return false; }
    bool unminimize_impl() override { return true; }
    bool show_impl() override
    {
        ++shows;
        visible = true;
        return true;
    }
    bool hide_impl() override
    {
        ++hides;
        visible = false;
        return true;
    }
    bool maximize_impl() override { return true; }
    bool focus_impl() override { return true; }
    bool setAlwaysOnTop_impl(bool) override { return true; }
    std::string pageAddress_impl() override { return address; }
    bool sendEvent_impl(std::string_view name, const std::string &payloadJson) override
    {
        delivered.emplace_back(name, payloadJson);
        return true;
    }
    void run_impl() override {}
    void quit_impl() override {}
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge_.addCommand("echo", [](const nlohmann::json &args) { return args; });
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillmere-engine-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    Bridge bridge_;
    std::ostringstream log_;
    FakeEngine engine_{bridge_, log_};
    std::filesystem::path folder_;
};

} // namespace

TEST_F(EngineTest, eventsAndCommandsOnlyWhileTheMainFrameShowsOurOrigin)
{
    EXPECT_TRUE(engine_.sendEvent("navigate", "\"/settings\""));
    EXPECT_EQ(engine_.onCommandMessage(engine_.address, R"({"command":"echo","args":"{\"a\":1}"})"),
              R"({"result":{"a":1}})");

    for (const char *elsewhere : {"https://example.com/", "about:blank", "quillmere://app.example/", ""}) {
        engine_.address = elsewhere;
        EXPECT_FALSE(engine_.sendEvent("navigate", "\"/settings\"")) << elsewhere;
        EXPECT_EQ(engine_.onCommandMessage(elsewhere, R"({"command":"echo","args":"{}"})"),
                  R"({"error":"the shell answers only its own pages"})")
            << elsewhere;
    }
    EXPECT_EQ(engine_.delivered, (std::vector<std::pair<std::string, std::string>>{{"navigate", "\"/settings\""}}));
}

TEST_F(EngineTest, navigationElsewhereIsRefusedAndPrintedRedacted)
{
    EXPECT_TRUE(engine_.allowsMainFrameNavigation("quillmere://app/settings"));
    EXPECT_FALSE(engine_.allowsMainFrameNavigation("http://127.0.0.1:9527/api/download/a?Authorization=SECRET"));
    EXPECT_EQ(log_.str(), "Refused navigation to http://127.0.0.1:9527/api/download/a?Authorization=[redacted]\n");
}

TEST_F(EngineTest, downloadsGetUniqueNamesAgainstTheFolderAndEachOther)
{
    std::ofstream(folder_ / "report.txt") << "an earlier download";
    const auto first = engine_.startDownload(folder_, "report.txt");
    const auto second = engine_.startDownload(folder_, "report.txt");
    EXPECT_EQ(first, folder_ / "report (1).txt");
    EXPECT_EQ(second, folder_ / "report (2).txt") << "the first is still running: its name is taken";
    engine_.finishDownload(first, "http://s/api/download/report.txt?Authorization=T", std::nullopt);
    engine_.finishDownload(second, "http://s/api/download/report.txt?Authorization=T&t=1", "HTTP 404");
    // A download that never got a file (cancelled before its destination) prints nothing.
    engine_.finishDownload(folder_ / "never.txt", "http://s/x", "cancelled");
    EXPECT_EQ(log_.str(),
              "Saved download to " + first.string() +
                  "\nDownload failed: http://s/api/download/report.txt?Authorization=[redacted]&t=1: HTTP 404\n");
    EXPECT_EQ(engine_.startDownload(folder_, "report.txt"), folder_ / "report (1).txt")
        << "a finished name is free again unless its file exists";
}

TEST_F(EngineTest, consoleMessagesGoToStandardErrorRedacted)
{
    std::ostringstream err;
    std::streambuf *const original = std::cerr.rdbuf(err.rdbuf());
    engine_.onConsoleMessage(R"({"level":"error","text":"Failed to load http://s/a?Authorization=SECRET"})");
    engine_.onConsoleMessage(R"({"text":"no level"})");
    engine_.onConsoleMessage("not json");
    std::cerr.rdbuf(original);
    EXPECT_EQ(err.str(), "js: [error] Failed to load http://s/a?Authorization=[redacted]\njs: [log] no level\n");
    EXPECT_EQ(log_.str(), "");
}

TEST_F(EngineTest, theTraysEntriesAndActivation)
{
    int exitStatus = -1;
    engine_.setExitRequest([&](int status) { exitStatus = status; });
    engine_.onTrayEntry("show_hide");
    EXPECT_FALSE(engine_.visible);
    engine_.onTrayActivate();
    EXPECT_TRUE(engine_.visible);
    engine_.onTrayEntry("something else");
    EXPECT_EQ(exitStatus, -1);
    EXPECT_EQ(engine_.hides, 1);
    engine_.onTrayEntry("quit");
    EXPECT_EQ(exitStatus, 0);
}
