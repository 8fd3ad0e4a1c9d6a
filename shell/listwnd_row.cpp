/*
 * Packs a table row into a single block of bytes and finds rows by key through a hash table of row
 * numbers. Make measures every text first and then fills the block front to back; the readers
 * locate a text by adding up the stored lengths before it. The flags change in place, but a new
 * text needs a new row, which WithText builds. The index holds no keys of its own, so its calls
 * need the vector it was built from, and it must be built again once rows shift or change keys.
 */
#include "shell/listwnd_row.h"

#include <algorithm>
#include <cstring>
#include <functional>

// The block: a head of 8 bytes (the number of columns, the number of values
// kept apart, the flags), 2 bytes per column (its source, whether its value
// is kept apart, whether its reference is missing), the lengths of the key,
// of every cell's text and of every value kept apart (2 bytes each, 4 when
// a text is longer than 2 bytes can tell), then those texts back to back.

namespace {

constexpr size_t kHead = 8;
constexpr uint8_t kValid = 1;
constexpr uint8_t kEntityValid = 2;
constexpr uint8_t kWide = 4;  // lengths of 4 bytes
constexpr uint16_t kMissingBit = 1;
constexpr uint16_t kApartBit = 2;

// Copied bytewise because lengths may start at an odd multiple of 2, and a 4-byte one would then
// be misaligned.
uint16_t Read16(const char* at)
{
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void Write16(char* at, uint16_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace

// Key "K1" with cells "A" and "Yes", the latter keeping "1" apart, takes 8 + 2 * 2 + 2 * 4 + 7 =
// 27 bytes.
ListRow ListRow::Make(std::string_view key, const std::vector<Part>& cells, bool entityValid, bool valid)
{
    const size_t columns = cells.size();
    size_t apart = 0;
    size_t texts = key.size();
    size_t longest = key.size();
    for (const Part& c : cells) {
        texts += c.text.size();
        longest = std::max(longest, c.text.size());
        if (c.apart) {
            ++apart;
            texts += c.value.size();
            longest = std::max(longest, c.value.size());
        }
    }
    // One text above 65535 bytes widens all lengths of the row. The sum of the texts doesn't
    // matter, as no offsets are stored.
    const bool wide = longest > 0xFFFF;
    const size_t width = wide ? 4 : 2;
    const size_t lengths = 1 + columns + apart;
    // The bytes start out uninitialized, so each must be written below, the spare ones of the head
    // included.
    auto block = std::make_unique_for_overwrite<char[]>(kHead + 2 * columns + width * lengths + texts);
    char* p = block.get();
    Write16(p, static_cast<uint16_t>(columns));
    Write16(p + 2, static_cast<uint16_t>(apart));
    p[4] = static_cast<char>((valid ? kValid : 0) | (entityValid ? kEntityValid : 0) | (wide ? kWide : 0));
    p[5] = p[6] = p[7] = 0;
    p += kHead;
    for (const Part& c : cells) {
        const uint16_t source = static_cast<uint16_t>(std::min<size_t>(c.slot.source, MaxSources));
        // The source sits above the two flag bits: source 5 with a value kept apart and nothing
        // missing gives 5 << 2 | 2 = 22.
        Write16(p, static_cast<uint16_t>(source << 2 | (c.apart ? kApartBit : 0) | (c.slot.missing ? kMissingBit : 0)));
        p += 2;
    }
    const auto length = [&](size_t n) {
        if (wide) {
            const uint32_t v = static_cast<uint32_t>(n);
            std::memcpy(p, &v, sizeof v);
        } else {
            Write16(p, static_cast<uint16_t>(n));
        }
        p += width;
    };
    length(key.size());
    for (const Part& c : cells)
        length(c.text.size());
    for (const Part& c : cells)
        if (c.apart)
            length(c.value.size());
    const auto text = [&](std::string_view t) {
        // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
        if (!t.empty())
            std::memcpy(p, t.data(), t.size());
        p += t.size();
    };
    text(key);
    for (const Part& c : cells)
        text(c.text);
    for (const Part& c : cells)
        if (c.apart)
            text(c.value);
    return ListRow(std::move(block));
}

size_t ListRow::Columns() const { return Read16(m_block.get()); }

uint16_t ListRow::Bits(size_t column) const { return Read16(m_block.get() + kHead + 2 * column); }

// Index 0 is the key, 1 + c the text of column c, and from 1 + Columns() on come the values kept
// apart.
size_t ListRow::Length(size_t i) const
{
    const char* at = m_block.get() + kHead + 2 * Columns();
    if (m_block[4] & kWide) {
        uint32_t v;
        std::memcpy(&v, at + 4 * i, sizeof v);
        return v;
    }
    return Read16(at + 2 * i);
}

size_t ListRow::TextsAt() const
{
    const size_t columns = Columns();
    const size_t width = (m_block[4] & kWide) ? 4 : 2;
    return kHead + 2 * columns + width * (1 + columns + Read16(m_block.get() + 2));
}

std::string_view ListRow::Key() const { return std::string_view(m_block.get() + TextsAt(), Length(0)); }

// The column must be below Columns(); it isn't checked. The view points into the block and lasts
// only as long as that does.
std::string_view ListRow::Cell(size_t column) const
{
    size_t at = TextsAt() + Length(0);
    for (size_t c = 0; c < column; ++c)
        at += Length(1 + c);
    return std::string_view(m_block.get() + at, Length(1 + column));
}

// A column without a value kept apart has its text as its value.
std::string_view ListRow::Value(size_t column) const
{
    if (!(Bits(column) & kApartBit))
        return Cell(column);
    const size_t columns = Columns();
    size_t at = TextsAt();
    for (size_t i = 0; i <= columns; ++i)
        at += Length(i);
    // The values kept apart follow the cells in column order.
    size_t n = 0;
    // n counts the values kept apart in earlier columns, since only those have a length entry.
    for (size_t c = 0; c < column; ++c)
        if (Bits(c) & kApartBit)
            at += Length(1 + columns + n++);
    return std::string_view(m_block.get() + at, Length(1 + columns + n));
}

ListRow::Slot ListRow::SlotOf(size_t column) const
{
    const uint16_t bits = Bits(column);
    return Slot{static_cast<uint16_t>(bits >> 2), (bits & kMissingBit) != 0};
}

bool ListRow::AnyMissing() const
{
    for (size_t c = 0; c < Columns(); ++c)
        if (Bits(c) & kMissingBit)
            return true;
    return false;
}

bool ListRow::Valid() const { return m_block[4] & kValid; }

bool ListRow::EntityValid() const { return m_block[4] & kEntityValid; }

void ListRow::SetValid(bool valid)
{
    m_block[4] = static_cast<char>(valid ? (m_block[4] | kValid) : (m_block[4] & ~kValid));
}

void ListRow::SetMissing(size_t column, bool missing)
{
    const uint16_t bits = Bits(column);
    Write16(m_block.get() + kHead + 2 * column,
            static_cast<uint16_t>(missing ? (bits | kMissingBit) : (bits & ~kMissingBit)));
}

// The parts are views into this row's block and must not outlive it.
void ListRow::Parts(std::vector<Part>& cells) const
{
    const size_t columns = Columns();
    cells.resize(columns);
    for (size_t c = 0; c < columns; ++c) {
        Part& part = cells[c];
        part.text = Cell(c);
        part.apart = (Bits(c) & kApartBit) != 0;
        part.value = part.apart ? Value(c) : std::string_view();
        part.slot = SlotOf(c);
    }
}

ListRow ListRow::WithText(size_t column, std::string_view text) const
{
    std::vector<Part> cells;
    Parts(cells);
    Part& part = cells.at(column);
    // The shown text was also the value here, so it is kept apart before being replaced: "7" shown
    // as "Seven" still has the value "7".
    if (!part.apart && part.slot.present()) {
        part.value = part.text;
        part.apart = true;
    }
    part.text = text;
    return Make(Key(), cells, EntityValid(), Valid());
}

std::vector<std::string> ListRow::Cells() const
{
    std::vector<std::string> cells;
    for (size_t c = 0; c < Columns(); ++c)
        cells.emplace_back(Cell(c));
    return cells;
}

// ---------------------------------------------------------------- ListRowIndex

size_t ListRowIndex::PlaceOf(const std::vector<ListRow>& rows, std::string_view key) const
{
    // The size is a power of two, so the mask wraps the probe. The search ends at the key or at a
    // free place, so the table must be neither empty nor full.
    const size_t mask = m_places.size() - 1;
    size_t at = std::hash<std::string_view>()(key) & mask;
    while (m_places[at] >= 0 && rows[static_cast<size_t>(m_places[at])].Key() != key)
        at = (at + 1) & mask;
    return at;
}

void ListRowIndex::Grow(const std::vector<ListRow>& rows)
{
    size_t size = 16;
    // Keeps at least half the places free: 16 serve eight keys, and the ninth makes it 32.
    while (size < 2 * (m_count + 1))
        size *= 2;
    if (size <= m_places.size())
        return;
    std::vector<int> old;
    old.swap(m_places);
    m_places.assign(size, -1);
    // The places depend on the mask, so each row is placed anew by its key.
    for (const int row : old)
        if (row >= 0)
            m_places[PlaceOf(rows, rows[static_cast<size_t>(row)].Key())] = row;
}

void ListRowIndex::Build(const std::vector<ListRow>& rows)
{
    m_places.clear();
    m_count = 0;
    size_t size = 16;
    // Sized for all rows at once, so that Add doesn't have to grow the table on the way.
    while (size < 2 * (rows.size() + 1))
        size *= 2;
    m_places.assign(size, -1);
    for (size_t r = 0; r < rows.size(); ++r)
        Add(rows, static_cast<int>(r));
}

void ListRowIndex::Add(const std::vector<ListRow>& rows, int row)
{
    Grow(rows);
    const size_t at = PlaceOf(rows, rows[static_cast<size_t>(row)].Key());
    // With duplicate keys the row added first stays the one found.
    if (m_places[at] >= 0)
        return;
    m_places[at] = row;
    ++m_count;
}

int ListRowIndex::Find(const std::vector<ListRow>& rows, std::string_view key) const
{
    if (m_places.empty())
        return -1;
    // A free place holds -1, which is also the answer for an unknown key.
    return m_places[PlaceOf(rows, key)];
}
