// The comparison that orders the rows of an entity list.
#include "shell/listwnd_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ListSort, WhatCountsAsANumber)
{
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"", true, 0},        {"-", true, 0},      {".", true, 0},      {"10", true, 10},
        {"-1.5", true, -1.5}, {".5", true, 0.5},   {"-.5", true, -0.5}, {"007", true, 7},
        {"1-2", false, 0},    {"1.2.3", false, 0}, {"--1", false, 0},   {"1e5", false, 0},
        {" 1", false, 0},     {"+1", false, 0},    {"1,5", false, 0},   {"abc", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listsort::IsNumber(c.text), c.number) << c.text;
        if (c.number) {
            EXPECT_DOUBLE_EQ(listsort::NumberValue(c.text), c.value) << c.text;
        }
    }
}

std::vector<std::string> Sorted(std::vector<std::string> cells, bool flag)
{
    std::stable_sort(cells.begin(), cells.end(),
                     [&](const std::string& a, const std::string& b) { return listsort::Compare(a, b, flag) < 0; });
    return cells;
}

TEST(ListSort, OrdersByTheDirectionFlag)
{
    struct Case {
        const char* name;
        std::vector<std::string> cells;
        bool flag;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Numbers run from the largest down while the flag is set.
        {"numbers set", {"-1.5", "10", "2", ""}, true, {"10", "2", "", "-1.5"}},
        {"numbers clear", {"-1.5", "10", "2", ""}, false, {"-1.5", "", "2", "10"}},
        // Texts ascend while it is set, without regard to case.
        {"texts set", {"beta", "Alpha", "gamma", "ALPHB"}, true, {"Alpha", "ALPHB", "beta", "gamma"}},
        {"texts clear", {"beta", "Alpha", "gamma"}, false, {"gamma", "beta", "Alpha"}},
        // "1-2" and "1.2.3" are texts: compared with numbers as text.
        {"ranges are text", {"1-2", "1.2.3", "10"}, true, {"1-2", "1.2.3", "10"}},
        {"latin-1 case", {"\xd6l", "\xf6k"}, true, {"\xf6k", "\xd6l"}},
        // Every capital folds, the first and the last of each range too.
        {"capitals set", {"Zebra", "Apple", "zebra", "able"}, true, {"able", "Apple", "Zebra", "zebra"}},
        {"capitals clear", {"Zebra", "Apple", "zebra", "able"}, false, {"Zebra", "zebra", "Apple", "able"}},
        {"latin-1 ends", {"\xc0x", "\xdex", "\xe0w", "\xfew"}, true, {"\xe0w", "\xc0x", "\xfew", "\xdex"}},
        // A text comes before the longer texts it begins, and after them
        // the other way.
        {"prefix set", {"Pump2", "Pump", "PU"}, true, {"PU", "Pump", "Pump2"}},
        {"prefix clear", {"Pump", "Pump2", "PU"}, false, {"Pump2", "Pump", "PU"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sorted(c.cells, c.flag), c.expected) << c.name;
}

TEST(ListSort, ComparesAtMost31Characters)
{
    const std::string base(31, 'a');
    EXPECT_EQ(listsort::Compare(base + "z", base + "b", true), 0);
    EXPECT_LT(listsort::Compare(base.substr(0, 30) + "a", base.substr(0, 30) + "b", true), 0);
    // A long number is cut before it is read.
    EXPECT_EQ(listsort::Compare(std::string(31, '1') + "9", std::string(31, '1') + "0", true), 0);
}

}  // namespace
