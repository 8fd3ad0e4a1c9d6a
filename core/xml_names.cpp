// The table of node names (see xmlname in xml.h).
//
// One table for the process, under a lock; each thread keeps a small cache in
// front of it, so that a parse meets the lock only for the names it has not
// seen lately.  Nothing of the table is ever freed: a handle stays valid for
// as long as the process runs, also during its exit.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/xml.h"

namespace {

// The first block of names, there before any code runs (a default node's
// name reads from it during static initialisation); never destroyed.
union FirstBlock {
    std::string names[xmlname::kFirst];
    constexpr FirstBlock() : names{} { }
    ~FirstBlock() { }
};
constinit FirstBlock firstBlock;

uint64_t Load8(const char* p) noexcept
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint64_t Load4(const char* p) noexcept
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Eight bytes at a time: names are short, most take two steps.  The last 1 to
// 8 bytes are read as two overlapping halves (or, below four, byte by byte);
// with the length in the seed every byte counts.
uint32_t Hash(std::string_view text) noexcept
{
    const char* p = text.data();
    size_t n = text.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (; n > 8; p += 8, n -= 8)
        h = (h ^ Load8(p)) * 0xBF58476D1CE4E5B9ull;
    uint64_t last;
    if (n >= 4)
        last = Load4(p) | Load4(p + n - 4) << 32;
    else
        last = uint64_t{static_cast<unsigned char>(p[0])} | uint64_t{static_cast<unsigned char>(p[n / 2])} << 8
            | uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    h = (h ^ last) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// A slot of the table's index and of a thread's cache: the name's hash and
// its handle plus one (0: empty).
struct Slot {
    uint32_t hash = 0;
    uint32_t idPlusOne = 0;
};

struct Table {
    std::mutex mu;
    uint32_t count = 1;       // the empty name is there from the start
    std::vector<Slot> index;  // open addressing, a power of two in size
    size_t used = 0;          // slots taken in the index
};

Table& TheTable()
{
    static Table* table = new Table;  // outlives every thread and static object
    return *table;
}

// A thread's cache: the slots of the names it took last, by hash.  A plain
// pointer, so that reaching it costs no check; the owner frees it at the
// thread's end.
constexpr size_t kCacheSlots = 1024;
thread_local Slot* cache = nullptr;
struct CacheOwner {
    bool armed = false;
    ~CacheOwner()
    {
        delete[] cache;
        cache = nullptr;
    }
};
thread_local CacheOwner cacheOwner;

Slot* MakeCache()
{
    cacheOwner.armed = true;  // registers the owner's end with the thread
    cache = new Slot[kCacheSlots];
    return cache;
}

}  // namespace

constinit std::atomic<const std::string*> xmlname::blocks[kBlocks] = {firstBlock.names};

size_t xmlname::Count() noexcept
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    return t.count;
}

uint32_t xmlname::Intern(std::string_view text)
{
    if (text.empty())
        return 0;
    const uint32_t h = Hash(text);
    Slot* slots = cache ? cache : MakeCache();
    Slot& cached = slots[h & (kCacheSlots - 1)];
    if (cached.idPlusOne != 0 && cached.hash == h) {
        xmlname known;
        known.id = cached.idPlusOne - 1;
        if (std::string_view(known.str()) == text)
            return known.id;
    }

    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    if (t.used * 4 >= t.index.size() * 3) {
        // Grows to twice the size (at least 4096 slots) before it is three
        // quarters full.
        std::vector<Slot> grown(std::max<size_t>(4096, t.index.size() * 2));
        const size_t mask = grown.size() - 1;
        for (const Slot& s : t.index)
            if (s.idPlusOne != 0) {
                size_t i = s.hash & mask;
                while (grown[i].idPlusOne != 0)
                    i = (i + 1) & mask;
                grown[i] = s;
            }
        t.index.swap(grown);
    }
    const size_t mask = t.index.size() - 1;
    size_t i = h & mask;
    for (; t.index[i].idPlusOne != 0; i = (i + 1) & mask) {
        if (t.index[i].hash != h)
            continue;
        xmlname known;
        known.id = t.index[i].idPlusOne - 1;
        if (std::string_view(known.str()) == text) {
            cached = t.index[i];
            return known.id;
        }
    }

    // A new name: its place in its block, the block made when it is the
    // block's first.
    const uint32_t id = t.count;
    const uint32_t n = id + kFirst;
    if (n < id)
        throw std::length_error("xmlname: too many names");
    const int k = std::bit_width(n) - std::bit_width(kFirst);
    if (k >= kBlocks)
        throw std::length_error("xmlname: too many names");
    auto* block = const_cast<std::string*>(blocks[k].load(std::memory_order_relaxed));
    if (!block) {
        // Raw memory: the names are made one by one as they come, so the
        // rest of a block takes no memory yet.
        block = static_cast<std::string*>(::operator new(sizeof(std::string) * (size_t{kFirst} << k)));
        blocks[k].store(block, std::memory_order_release);
    }
    const size_t at = n - (kFirst << k);
    if (k == 0)
        block[at].assign(text);  // the first block's strings exist already
    else
        new (&block[at]) std::string(text);
    t.count = id + 1;
    t.index[i] = Slot{h, id + 1};
    ++t.used;
    cached = t.index[i];
    return id;
}
