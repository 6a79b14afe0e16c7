/*
 * Checks that uniqueFileName cuts a suggestion to its last path component, falls back to
 * "download", and numbers names that the exists callback reports taken.
 */
#include "core/download_names.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillmere;

TEST(UniqueFileName, suggestedNameThenNumbered)
{
    std::set<std::string> taken;
    auto exists = [&](const std::string &n) { return taken.count(n) > 0; };
    EXPECT_EQ(uniqueFileName("report.pdf", exists), "report.pdf");
    // The plain name and (1) are both taken, so counting goes on to 2, before the extension.
    taken = {"report.pdf", "report (1).pdf"};
    EXPECT_EQ(uniqueFileName("report.pdf", exists), "report (2).pdf");
    taken = {"Makefile"};
    EXPECT_EQ(uniqueFileName("Makefile", exists), "Makefile (1)");
    // A leading dot starts no extension, so the number goes last.
    taken = {".bashrc"};
    EXPECT_EQ(uniqueFileName(".bashrc", exists), ".bashrc (1)");
    taken = {};
    EXPECT_EQ(uniqueFileName("../../etc/passwd", exists), "passwd");
    EXPECT_EQ(uniqueFileName("a\\b\\c.txt", exists), "c.txt");
    EXPECT_EQ(uniqueFileName("..", exists), "download");
    EXPECT_EQ(uniqueFileName("", exists), "download");
}
