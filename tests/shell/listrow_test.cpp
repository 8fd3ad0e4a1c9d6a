// A list row in its one block: what goes in comes out, also after a cell
// got another text; the index finds each key's first row as it grows.
#include "shell/listwnd_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Tests the packed row and its key index against plain copies of the same data. CellCase describes
// one cell as a test expects it; MakeRow turns a list of them into a ListRow, and ExpectHolds
// reads every part back through the row's own methods. The first test then changes the row and its
// list of cells side by side and compares them after each step. The second grows a vector of rows
// and a ListRowIndex together, because a row can be found only after Build or Add has seen it.
struct CellCase {
    std::string text;
    std::string value;
    bool apart;
    uint16_t source;
    bool missing;
};

// A value is handed over only for a cell kept apart, so the value of a CellCase without that flag
// never reaches the row.
ListRow MakeRow(const std::string& key, const std::vector<CellCase>& cells, bool entityValid, bool valid)
{
    std::vector<ListRow::Part> parts;
    for (const CellCase& c : cells) {
        ListRow::Part part;
        part.text = c.text;
        part.apart = c.apart;
        if (c.apart)
            part.value = c.value;
        part.slot.source = c.source;
        part.slot.missing = c.missing;
        parts.push_back(part);
    }
    return ListRow::Make(key, parts, entityValid, valid);
}

void ExpectHolds(const ListRow& row, const std::string& key, const std::vector<CellCase>& cells, const char* name)
{
    EXPECT_EQ(row.Key(), key) << name;
    // A wrong column count leaves this helper at once, so the loop below cannot read past the end
    // of the row.
    ASSERT_EQ(row.Columns(), cells.size()) << name;
    bool missing = false;
    for (size_t c = 0; c < cells.size(); ++c) {
        EXPECT_EQ(row.Cell(c), cells[c].text) << name << " " << c;
        // A cell that keeps nothing apart answers with its text as its value: "Anna" gives "Anna",
        // while "Alarm" kept apart gives "1".
        EXPECT_EQ(row.Value(c), cells[c].apart ? cells[c].value : cells[c].text) << name << " " << c;
        EXPECT_EQ(row.SlotOf(c).source, cells[c].source) << name << " " << c;
        EXPECT_EQ(row.SlotOf(c).missing, cells[c].missing) << name << " " << c;
        missing = missing || cells[c].missing;
    }
    EXPECT_EQ(row.AnyMissing(), missing) << name;
}

TEST(ListRow, HoldsWhatWentInAndKeepsAShownValueWhenTheTextChanges)
{
    const std::string huge(70000, 'x');  // longer than a short length can tell
    struct Case {
        const char* name;
        std::string key;
        std::vector<CellCase> cells;
    };
    const std::vector<Case> cases = {
        {"no columns", "k", {}},
        {"empty key and cells", "", {{"", "", false, 0, false}, {"", "", false, 3, false}}},
        {"values apart between plain cells",
         "Contact_12",
         {{"Anna", "", false, 1, false},
          {"Alarm", "1", true, 2, false},
          {"", "", false, 0, false},
          {"(missing)", "V7", true, 4, true},
          {"12", "", false, 5, false},
          {"", "x", true, 6, false}}},
        {"a text and a value too long for short lengths",
         huge,
         {{"a", "", false, 1, false}, {huge, "", false, 2, false}, {"b", huge + "y", true, 3, false}}},
        {"the last source", "k", {{"t", "", false, uint16_t(ListRow::MaxSources), false}}},
    };
    for (const Case& c : cases) {
        for (const bool entityValid : {false, true}) {
            // The case with exactly one cell gets entityValid true and valid false, which would
            // show the two flags being mixed up.
            const bool valid = entityValid && c.cells.size() != 1;
            ListRow row = MakeRow(c.key, c.cells, entityValid, valid);
            ExpectHolds(row, c.key, c.cells, c.name);
            EXPECT_EQ(row.EntityValid(), entityValid) << c.name;
            EXPECT_EQ(row.Valid(), valid) << c.name;
            if (c.cells.empty())
                continue;

            // Flags change in place.
            row.SetValid(!valid);
            // No case starts with its first cell missing, so this sets the flag. With "the last
            // source" AnyMissing turns true by it; in "values apart between plain cells" the
            // fourth cell had made it true already.
            row.SetMissing(0, !c.cells[0].missing);
            EXPECT_EQ(row.Valid(), !valid) << c.name;
            EXPECT_EQ(row.EntityValid(), entityValid) << c.name;
            std::vector<CellCase> expected = c.cells;
            expected[0].missing = !expected[0].missing;
            ExpectHolds(row, c.key, expected, c.name);

            // Each cell given another text in turn: a present cell keeps the
            // value it showed until now, one kept apart keeps its own.
            for (size_t at = 0; at < expected.size(); ++at) {
                const std::string text = "new text " + std::to_string(at);
                // The result replaces the row, so changes add up: at the third cell the first two
                // already hold their new texts.
                row = row.WithText(at, text);
                CellCase& cell = expected[at];
                // Source 0 marks a cell with nothing behind it, whose value follows the new text.
                // "Anna" has source 1 and still gives the value "Anna" under "new text 0"; the
                // empty third cell has source 0 and gives "new text 2".
                if (!cell.apart && cell.source != 0) {
                    cell.value = cell.text;
                    cell.apart = true;
                }
                cell.text = text;
                ExpectHolds(row, c.key, expected, c.name);
                EXPECT_EQ(row.Valid(), !valid) << c.name;
            }
        }
    }
}

TEST(ListRowIndex, FindsTheFirstRowOfEachKeyWhileRowsAreAdded)
{
    std::vector<ListRow> rows;
    // The key "twice" falls on rows 699, 1399, 2099 and 2799; every other row has a key of its
    // own.
    auto keyOf = [](int i) { return i % 700 == 699 ? std::string("twice") : "key " + std::to_string(i); };
    ListRowIndex index;
    EXPECT_EQ(index.Find(rows, "key 0"), -1) << "an index never built finds nothing";
    for (int i = 0; i < 40; ++i)
        rows.push_back(ListRow::Make(keyOf(i), {}, true, true));
    index.Build(rows);
    // Appended one by one, through many growths of the table.
    for (int i = 40; i < 3000; ++i) {
        rows.push_back(ListRow::Make(keyOf(i), {}, true, true));
        // The row must be in the vector before its position is added, as Add is given both.
        index.Add(rows, i);
    }
    for (int i = 0; i < 3000; ++i) {
        if (keyOf(i) != "twice") {
            ASSERT_EQ(index.Find(rows, keyOf(i)), i) << i;
        }
    }
    EXPECT_EQ(index.Find(rows, "twice"), 699);
    EXPECT_EQ(index.Find(rows, "key 3000"), -1);
    EXPECT_EQ(index.Find(rows, ""), -1);

    // Built anew over rows in another order.
    std::reverse(rows.begin(), rows.end());
    index.Build(rows);
    // Reversing moves row i to 2999 - i. The last "twice", 2799, now comes first, at 200.
    EXPECT_EQ(index.Find(rows, "twice"), 3000 - 1 - 2799);
    EXPECT_EQ(index.Find(rows, "key 0"), 2999);
    EXPECT_EQ(index.Find(rows, "key 2999"), 0);
}

}  // namespace
