// optrun report, end to end, on hand-made result files.
#include "program_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using namespace optrun_test;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

std::size_t occurrences(const std::string &text, const std::string &what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(optrun_report, analyses_a_four_objective_file_and_plots_each_block) {
    temp_dir dir;
    // Block length 2: per block the front is (2,0) (1,1) (0,2); nine points in all.
    write_file(dir.file("found.txt"), "3 2 0 1 1 1110\n"
                                      "4 2 0 1 1 1110\n"
                                      "7 0 2 0 2 0000\n"
                                      "8 0 0 0 2 0100\n");
    auto report = run_program({OPTRUN_BIN, "report", "found.txt", "--length", "4", "--dim", "4",
                               "--plot", "plot.svg", "--json"},
                              dir.path());
    ASSERT_EQ(report.status, 0) << report.err;
    auto json = nlohmann::json::parse(report.out);
    EXPECT_EQ(json["individuals"], 4);
    EXPECT_EQ(json["distinct_points"], 3);
    EXPECT_EQ(json["pareto_optimal_found"], 2);
    EXPECT_EQ(json["front_size"], 9);
    // Shifted by one: 3*1*2*2 and 1*3*1*3 overlap in 1*1*1*2; the third point lies in the second.
    EXPECT_EQ(json["hypervolume"]["found"], 12 + 9 - 2);
    EXPECT_EQ(json["hypervolume"]["front"], 36);
    const std::string svg = read_file(dir.file("plot.svg"));
    EXPECT_EQ(occurrences(svg, "leading ones, block"), 2u);
    EXPECT_EQ(occurrences(svg, "class='front'"), 6u);
}

TEST(optrun_report, names_the_line_of_a_truncated_file) {
    temp_dir dir;
    write_file(dir.file("cut.txt"), "0 16 0 1111111111111111\n1 3 13 1110000");
    auto report = run_program({OPTRUN_BIN, "report", "cut.txt", "--length", "16"}, dir.path());
    EXPECT_EQ(report.status, 1);
    EXPECT_NE(report.err.find("cut.txt line 2: the bit string has 7 bits but --length is 16"),
              std::string::npos)
        << report.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("front.svg")));
}

TEST(optrun_report, refuses_a_shape_that_cannot_be) {
    temp_dir dir;
    write_file(dir.file("r.txt"), "0 1 0 1\n");
    auto report =
        run_program({OPTRUN_BIN, "report", "r.txt", "--length", "1", "--dim", "3"}, dir.path());
    EXPECT_EQ(report.status, 2);
    EXPECT_NE(report.err.find("--dim must be even"), std::string::npos) << report.err;
}

} // namespace
