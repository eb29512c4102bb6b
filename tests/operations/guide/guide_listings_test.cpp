#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every listing of docs/adding-a-command.md sits under a line
// "<!-- from path -->" naming the file it is cut from, and must appear there
// verbatim: a change to the sample, its test or the menu wiring the guide
// shows that the guide does not follow fails here, so the guide cannot drift
// from code that compiles and passes. (The exercise's own one-line body is
// shown without a check: writing the exercise must not break this test.)
TEST(AddingACommandGuide, ShowsTheSampleAndItsTestAsTheyAre)
{
    const std::string root = DIPBENCH_SOURCE_DIR;
    const std::string guide = ReadFile(root + "/docs/adding-a-command.md");
    ASSERT_FALSE(guide.empty());

    const std::string marker = "<!-- from ";
    std::set<std::string> sources;
    for (std::size_t at = guide.find(marker); at != std::string::npos; at = guide.find(marker, at + 1)) {
        const std::size_t nameEnd = guide.find(" -->", at);
        ASSERT_NE(nameEnd, std::string::npos);
        const std::string source = guide.substr(at + marker.size(), nameEnd - at - marker.size());
        const std::size_t open = guide.find("```cpp\n", nameEnd);
        ASSERT_EQ(guide.find_first_not_of(" \n", nameEnd + 4), open) << source << ": no listing follows";
        const std::size_t body = open + 7;
        const std::size_t close = guide.find("```\n", body);
        ASSERT_NE(close, std::string::npos) << source;
        const std::string listing = guide.substr(body, close - body);

        const std::string file = ReadFile(root + "/" + source);
        ASSERT_FALSE(file.empty()) << source;
        EXPECT_NE(file.find(listing), std::string::npos)
            << "the listing from " << source << " is not in it:\n"
            << listing;
        sources.insert(source);
    }
    EXPECT_EQ(sources, (std::set<std::string>{"src/operations/noise_command.cpp",
                                              "src/platform/random_source.h", "src/shell/main_form.cpp",
                                              "tests/operations/guide/sample_mean_filter.cpp",
                                              "tests/operations/guide/sample_mean_filter_test.cpp",
                                              "tests/operations/noise_command_test.cpp"}));
}

}  // namespace
