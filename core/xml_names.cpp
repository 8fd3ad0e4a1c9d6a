// The table of node names (see xmlname in xml.h).
//
// One table for the process: names are found in it without a lock, only a
// new name takes one; each thread keeps a small cache in front of it.
// Nothing of the table is ever freed: a handle to one of its names stays
// valid for as long as the process runs, also during its exit.  Once the
// table is full, a new name is held outside it, in a slot of its own that
// counts its handles and is taken again by a later name when the last one
// goes.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/xml.h"

namespace {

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
    // A product carries a byte only upwards: the last steps bring every byte
    // to the low bits, which pick the slots.
    h = (h ^ last) * 0x94D049BB133111EBull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

// A slot of the table's index and of a thread's cache: the name's hash and
// its handle plus one (0: empty).
struct Slot {
    uint32_t hash = 0;
    uint32_t idPlusOne = 0;
};

// The table's index: open addressing over slots of a name's hash and handle
// plus one (0: empty), read without the lock.  A grown index takes the place
// of the old one, which stays for the readers still on it.
struct Index {
    explicit Index(size_t size) : mask(size - 1), slots(new std::atomic<uint64_t>[size]()) { }
    const size_t mask;
    std::atomic<uint64_t>* const slots;
};

struct Table {
    std::mutex mu;
    uint32_t count = 1;  // the empty name is there from the start
    size_t bytes = 0;    // of the names
    std::atomic<Index*> index{nullptr};
    size_t used = 0;              // slots taken in the index
    std::vector<Index*> retired;  // earlier indexes
    // Set when the count reaches its bound: the index no longer changes, and
    // a name not in it is held outside.
    std::atomic<bool> full{false};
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

// A name held outside the table: its text and how many handles carry it.
struct Held {
    std::string text;
    std::atomic<uint32_t> holders{1};
};

// The slots of held names, in blocks of the same shape as the table's (see
// xmlname).  A slot, once made, stays; one no handle carries waits in the
// free list for the next name.
constinit std::atomic<Held*> heldBlocks[xmlname::kBlocks] = {};

struct HeldNames {
    std::mutex mu;
    uint32_t made = 0;           // slots made so far
    std::vector<uint32_t> free;  // room for every slot made: a release never allocates
};

HeldNames& TheHeld()
{
    static HeldNames* held = new HeldNames;  // handles go during the exit too
    return *held;
}

Held& HeldSlot(uint32_t place) noexcept
{
    const uint32_t n = place + xmlname::kFirst;
    const int k = std::bit_width(n / xmlname::kFirst | 1u) - 1;
    return heldBlocks[k].load(std::memory_order_acquire)[n - (xmlname::kFirst << k)];
}

// A slot holding the text, for one handle.
uint32_t HoldOutside(std::string_view text)
{
    HeldNames& held = TheHeld();
    std::string copy(text);
    std::lock_guard<std::mutex> lock(held.mu);
    if (!held.free.empty()) {
        const uint32_t place = held.free.back();
        held.free.pop_back();
        Held& slot = HeldSlot(place);
        slot.text.swap(copy);
        slot.holders.store(1, std::memory_order_relaxed);
        return place;
    }
    const uint32_t place = held.made;
    const uint32_t n = place + xmlname::kFirst;
    const int k = std::bit_width(n / xmlname::kFirst | 1u) - 1;
    if (n < place || k >= xmlname::kBlocks || n >= (uint32_t{1} << 31))
        throw std::length_error("xmlname: too many names");
    held.free.reserve(size_t{place} + 1);
    Held* block = heldBlocks[k].load(std::memory_order_relaxed);
    if (!block) {
        block = static_cast<Held*>(::operator new(sizeof(Held) * (size_t{xmlname::kFirst} << k)));
        heldBlocks[k].store(block, std::memory_order_release);
    }
    new (&block[n - (xmlname::kFirst << k)]) Held{std::move(copy)};
    ++held.made;
    return place;
}

}  // namespace

constinit std::atomic<const std::string*> xmlname::blocks[kBlocks] = {};

const std::string& xmlname::EmptyText() noexcept
{
    static const std::string* const empty = new std::string;  // never destroyed: names are read during exit
    return *empty;
}

size_t xmlname::Count() noexcept
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    return t.count;
}

size_t xmlname::Bytes() noexcept
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mu);
    return t.bytes;
}

size_t xmlname::HeldCount() noexcept
{
    HeldNames& held = TheHeld();
    std::lock_guard<std::mutex> lock(held.mu);
    return held.made - held.free.size();
}

const std::string& xmlname::HeldText(uint32_t id) noexcept { return HeldSlot(id & ~kHeld).text; }

void xmlname::AddHolder(uint32_t id) noexcept { HeldSlot(id & ~kHeld).holders.fetch_add(1, std::memory_order_relaxed); }

void xmlname::RemoveHolder(uint32_t id) noexcept
{
    Held& slot = HeldSlot(id & ~kHeld);
    if (slot.holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::string gone;
    HeldNames& held = TheHeld();
    std::lock_guard<std::mutex> lock(held.mu);
    gone.swap(slot.text);
    held.free.push_back(id & ~kHeld);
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

    // In the index, the place where the probe ends when the name is not.
    size_t at = 0;
    auto find = [&](const Index* x) -> uint32_t {
        for (size_t i = h & x->mask;; i = (i + 1) & x->mask) {
            const uint64_t slot = x->slots[i].load(std::memory_order_acquire);
            if (slot == 0) {
                at = i;
                return 0;
            }
            if (static_cast<uint32_t>(slot >> 32) != h)
                continue;
            xmlname known;
            known.id = static_cast<uint32_t>(slot) - 1;
            if (std::string_view(known.str()) == text) {
                cached = Slot{h, known.id + 1};
                return known.id + 1;
            }
        }
    };
    Table& t = TheTable();
    // Full before the look-up: the index seen is the last one.
    const bool full = t.full.load(std::memory_order_acquire);
    if (const Index* x = t.index.load(std::memory_order_acquire))
        if (const uint32_t found = find(x))
            return found - 1;
    if (full)
        return HoldOutside(text) | kHeld;

    std::unique_lock<std::mutex> lock(t.mu);
    Index* x = t.index.load(std::memory_order_relaxed);
    if (x)
        if (const uint32_t found = find(x))
            return found - 1;
    // No room: the bounds only ever fill, so this text never enters the
    // table, and the index of a full table stays as it is.
    if (t.count >= kMaxNames || text.size() > kMaxBytes - t.bytes) {
        lock.unlock();
        return HoldOutside(text) | kHeld;
    }
    if (!x || (t.used + 1) * 4 > (x->mask + 1) * 3) {
        // Twice the size (at least 4096 slots) before it is three quarters
        // full.
        auto* grown = new Index(x ? 2 * (x->mask + 1) : 4096);
        if (x) {
            for (size_t j = 0; j <= x->mask; ++j)
                if (const uint64_t slot = x->slots[j].load(std::memory_order_relaxed)) {
                    size_t i = static_cast<uint32_t>(slot >> 32) & grown->mask;
                    while (grown->slots[i].load(std::memory_order_relaxed) != 0)
                        i = (i + 1) & grown->mask;
                    grown->slots[i].store(slot, std::memory_order_relaxed);
                }
            t.retired.push_back(x);
        }
        t.index.store(grown, std::memory_order_release);
        x = grown;
        find(x);  // the name's place in the grown index
    }

    // A new name: its place in its block, the block made when it is the
    // block's first.
    const uint32_t id = t.count;
    const uint32_t n = id + kFirst;
    if (n < id)
        throw std::length_error("xmlname: too many names");
    const int k = std::bit_width(n / kFirst | 1u) - 1;
    if (k >= kBlocks)
        throw std::length_error("xmlname: too many names");
    auto* block = const_cast<std::string*>(blocks[k].load(std::memory_order_relaxed));
    if (!block) {
        // Raw memory: the names are made one by one as they come, so the
        // rest of a block takes no memory yet.
        block = static_cast<std::string*>(::operator new(sizeof(std::string) * (size_t{kFirst} << k)));
        blocks[k].store(block, std::memory_order_release);
    }
    new (&block[n - (kFirst << k)]) std::string(text);
    t.count = id + 1;
    t.bytes += text.size();
    x->slots[at].store(uint64_t{h} << 32 | (id + 1), std::memory_order_release);
    ++t.used;
    if (t.count >= kMaxNames)
        t.full.store(true, std::memory_order_release);
    cached = Slot{h, id + 1};
    return id;
}
