/*
 * Checks planCarryOver against real folders under the system's temporary directory, with a fake
 * reader in place of the LevelDB one. Each test sets up the old store or leaves it out, plans once
 * or twice, then checks the marker, the log text and the number of reads. A second planCarryOver
 * call on the same places stands for the next start.
 */
#include "application/carry_over.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quillmere;

namespace {

class CarryOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name in the path keeps tests of one run out of each other's folders.
        home_ = std::filesystem::temp_directory_path() /
                ("quillmere-carry-over-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that ended before TearDown may have left a marker here, which would make
        // planCarryOver return nothing.
        std::filesystem::remove_all(home_);
        places_ = profilePlaces(home_);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    void makeOldStore() { std::filesystem::create_directories(places_.oldStore); }

    // A reader that counts its calls and answers `store`.
    OldStoreReader reader(const OldStore &store)
    {
        // The store is copied, as the tests pass temporaries; reads_ is reached through this, so
        // readers made in one test share the count.
        return [this, store](const std::filesystem::path &folder) {
            ++reads_;
            EXPECT_EQ(folder, places_.oldStore);
            return store;
        };
    }

    std::filesystem::path home_;
    ProfilePlaces places_;
    std::ostringstream log_;
    int reads_ = 0;
};

} // namespace

TEST_F(CarryOverTest, theOldProfileLivesWhereTheQtClientKeptIt)
{
    EXPECT_EQ(places_.oldStore, home_ / "quillmere/QtWebEngine/quillmere/Local Storage/leveldb");
    EXPECT_EQ(places_.marker, home_ / "quillmere/carried-over");
}

TEST_F(CarryOverTest, carriesEveryPairOnceThenMarksItDone)
{
    makeOldStore();
    const auto plan = planCarryOver(places_, reader({{{"token", "t1"}, {"quillmere.theme", "dark"}}, ""}), log_);
    ASSERT_TRUE(plan);
    // The pairs come out in key order, since OldStore holds a map: "quillmere.theme" precedes
    // "token" although given second.
    EXPECT_EQ(plan->entries,
              (std::vector<std::pair<std::string, std::string>>{{"quillmere.theme", "dark"}, {"token", "t1"}}));
    EXPECT_FALSE(std::filesystem::exists(places_.marker)) << "marked only once the page has stored them";
    EXPECT_EQ(log_.str(), "");
    plan->done();
    EXPECT_TRUE(std::filesystem::exists(places_.marker));
    EXPECT_EQ(log_.str(), "Profile carry-over: 2 entries of the previous client's local storage (" +
                              places_.oldStore.string() + ") are in the new store\n");

    EXPECT_FALSE(planCarryOver(places_, reader({{{"token", "t1"}}, ""}), log_));
    EXPECT_EQ(reads_, 1) << "the next start does not read the old store again";
}

TEST_F(CarryOverTest, nothingWithoutAnOldStore)
{
    // The reader offers a pair, so an empty result shows that the missing folder alone stopped the
    // plan.
    EXPECT_FALSE(planCarryOver(places_, reader({{{"token", "t1"}}, ""}), log_));
    EXPECT_EQ(reads_, 0);
    EXPECT_FALSE(std::filesystem::exists(places_.marker));
}

TEST_F(CarryOverTest, anUnreadableStoreIsReportedAndTriedAgainNextStart)
{
    makeOldStore();
    EXPECT_FALSE(planCarryOver(places_, reader({{}, "corrupt block"}), log_));
    EXPECT_EQ(log_.str(), "Profile carry-over: the previous client's local storage cannot be read: corrupt block\n");
    EXPECT_FALSE(std::filesystem::exists(places_.marker));
    // The failed read left no marker, so a readable store now yields a plan.
    EXPECT_TRUE(planCarryOver(places_, reader({{{"token", "t1"}}, ""}), log_));
}

TEST_F(CarryOverTest, aStoreWithNothingOfOursIsMarkedAtOnceWithoutALine)
{
    makeOldStore();
    EXPECT_FALSE(planCarryOver(places_, reader({{}, ""}), log_));
    EXPECT_TRUE(std::filesystem::exists(places_.marker));
    EXPECT_EQ(log_.str(), "");
}
