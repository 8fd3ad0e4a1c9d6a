// One row of an entity list, held in a single block: its key, the text of
// each cell, the values behind the cells that show another text, and per
// cell the item that filled it and whether its reference is missing. Lists
// hold tens of thousands of rows; a row costs one allocation and a few
// bytes per cell besides its texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ListRow {
public:
    // What a cell holds besides its text.
    struct Slot {
        // 1 + the number of the item whose property filled the cell among
        // the list's items; 0 when no property did.
        uint16_t source = 0;
        bool missing = false;  // a reference its map lacks
        bool present() const { return source != 0; }
    };
    // The most items a list tells apart in its slots.
    static constexpr size_t MaxSources = 0x3FFF;

    // A cell as it goes into a row: its text, its value when that differs
    // from the text (apart), and its slot.
    struct Part {
        std::string_view text;
        std::string_view value;
        bool apart = false;
        Slot slot;
    };
    // The row of these parts; the texts are copied.
    static ListRow Make(std::string_view key, const std::vector<Part>& cells, bool entityValid, bool valid);

    std::string_view Key() const;
    size_t Columns() const;
    // The text of that column's cell.
    std::string_view Cell(size_t column) const;
    // The value behind that column's cell.
    std::string_view Value(size_t column) const;
    Slot SlotOf(size_t column) const;
    bool AnyMissing() const;
    bool Valid() const;        // what the row picture shows
    bool EntityValid() const;  // the entity passed its validation
    void SetValid(bool valid);
    void SetMissing(size_t column, bool missing);
    // The same row with another text in that column's cell; a value the
    // cell showed until now is kept apart.
    ListRow WithText(size_t column, std::string_view text) const;
    // Every cell's text (for a look at the whole row).
    std::vector<std::string> Cells() const;

private:
    // The parts of the row, views into it.
    void Parts(std::vector<Part>& cells) const;
    explicit ListRow(std::unique_ptr<char[]> block) : m_block(std::move(block)) { }
    size_t Length(size_t i) const;
    size_t TextsAt() const;
    uint16_t Bits(size_t column) const;

    std::unique_ptr<char[]> m_block;
};

// The row numbers of a list's rows by key, the first row of each key: an
// open-addressed table of row numbers that reads the keys from the rows
// themselves, so it holds no copy of them.
class ListRowIndex {
public:
    // Every row of rows, in their order.
    void Build(const std::vector<ListRow>& rows);
    // The row of that number, just appended, unless its key has a row.
    void Add(const std::vector<ListRow>& rows, int row);
    // The row of that key, or -1.
    int Find(const std::vector<ListRow>& rows, std::string_view key) const;

private:
    void Grow(const std::vector<ListRow>& rows);
    // The place of that key: its entry, or the empty place where it goes.
    size_t PlaceOf(const std::vector<ListRow>& rows, std::string_view key) const;

    std::vector<int> m_places;  // -1: empty; at most half of them taken
    size_t m_count = 0;
};
