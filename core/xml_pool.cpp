// Block pool of the XML tree (see xml_pool.h).
#include "core/xml_pool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define NALO_XML_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NALO_XML_POOL 0
#endif
#endif
#ifndef NALO_XML_POOL
#define NALO_XML_POOL 1
#endif

#if NALO_XML_POOL

namespace {

constexpr size_t kGranule = 8;
constexpr size_t kClasses = 32;  // blocks up to 256 bytes
constexpr size_t kSlabSize = 256 * 1024;
// Added to a slab's count while a thread cuts blocks from it, so that frees
// of the blocks cut so far cannot empty it.
constexpr uint32_t kHeld = 1u << 30;

// The head of a slab, at its start (slabs are aligned to their size, so a
// block finds its slab by masking its address).
struct alignas(64) Slab {
    std::atomic<uint32_t> live{kHeld};  // blocks in use, plus kHeld while held
    Slab* next = nullptr;               // in the list of empty slabs
};

struct Shared {
    std::mutex mu;
    Slab* empty = nullptr;
    size_t emptyCount = 0;
    std::atomic<size_t> bytes{0};
    std::atomic<size_t> peak{0};
};

Shared& TheShared()
{
    static Shared* shared = new Shared;  // outlives every thread-local part
    return *shared;
}

Slab* MapSlab()
{
    // Twice the size, so that an aligned slab lies inside; the rest goes back.
    void* raw = ::mmap(nullptr, 2 * kSlabSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = (start + kSlabSize - 1) & ~(kSlabSize - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    uintptr_t tail = aligned + kSlabSize;
    if (start + 2 * kSlabSize > tail)
        ::munmap(reinterpret_cast<void*>(tail), start + 2 * kSlabSize - tail);
    Shared& s = TheShared();
    size_t now = s.bytes.fetch_add(kSlabSize) + kSlabSize;
    size_t peak = s.peak.load();
    while (now > peak && !s.peak.compare_exchange_weak(peak, now)) { }
    return reinterpret_cast<Slab*>(aligned);
}

Slab* TakeSlab()
{
    Shared& s = TheShared();
    Slab* slab = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        if ((slab = s.empty) != nullptr) {
            s.empty = slab->next;
            --s.emptyCount;
        }
    }
    if (slab == nullptr)
        slab = MapSlab();
    return new (slab) Slab;
}

void KeepEmpty(Slab* slab)
{
    Shared& s = TheShared();
    std::lock_guard<std::mutex> lock(s.mu);
    slab->next = s.empty;
    s.empty = slab;
    ++s.emptyCount;
}

void Release(Slab* slab, uint32_t blocks)
{
    if (slab->live.fetch_sub(blocks, std::memory_order_acq_rel) == blocks)
        KeepEmpty(slab);
}

// The slabs a thread cuts from, one per block size, and the frees it has not
// yet counted against their slab (one slab per block size).
struct Local {
    Slab* slab[kClasses] = {};
    char* cur[kClasses] = {};
    char* end[kClasses] = {};
    uint32_t cut[kClasses] = {};
    int batches = 0;
    bool gone = false;  // destroyed at thread exit: later frees count at once
    Slab* freedSlab[kClasses] = {};
    uint32_t freed[kClasses] = {};

    ~Local()
    {
        Settle();
        gone = true;
        for (size_t c = 0; c < kClasses; ++c)
            LetGo(c);
    }

    void Settle()
    {
        for (size_t c = 0; c < kClasses; ++c)
            if (freedSlab[c] != nullptr) {
                Release(freedSlab[c], freed[c]);
                freedSlab[c] = nullptr;
                freed[c] = 0;
            }
    }

    // The slab no longer takes new blocks; it is empty once its cut blocks
    // are all freed (perhaps already now).
    void LetGo(size_t c)
    {
        if (slab[c] == nullptr)
            return;
        uint32_t drop = kHeld - cut[c];
        if (slab[c]->live.fetch_sub(drop, std::memory_order_acq_rel) == drop)
            KeepEmpty(slab[c]);
        slab[c] = nullptr;
        cur[c] = end[c] = nullptr;
    }
};

thread_local Local local;

size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule - 1; }

}  // namespace

void* XmlPoolAllocate(size_t size)
{
    size_t c = ClassOf(size);
    if (size == 0 || c >= kClasses)
        return ::operator new(size);
    Local& l = local;
    size_t blockSize = (c + 1) * kGranule;
    if (static_cast<size_t>(l.end[c] - l.cur[c]) < blockSize) {
        l.LetGo(c);
        Slab* slab = TakeSlab();
        l.slab[c] = slab;
        l.cur[c] = reinterpret_cast<char*>(slab) + sizeof(Slab);
        l.end[c] = reinterpret_cast<char*>(slab) + kSlabSize;
        l.cut[c] = 0;
    }
    void* p = l.cur[c];
    l.cur[c] += blockSize;
    ++l.cut[c];
    return p;
}

void XmlPoolFree(void* block, size_t size) noexcept
{
    if (!block)
        return;
    size_t c = ClassOf(size);
    if (size == 0 || c >= kClasses) {
        ::operator delete(block);
        return;
    }
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabSize - 1));
    Local& l = local;
    if (l.batches == 0 || l.gone) {
        Release(slab, 1);
        return;
    }
    if (l.freedSlab[c] != slab) {
        if (l.freedSlab[c] != nullptr)
            Release(l.freedSlab[c], l.freed[c]);
        l.freedSlab[c] = slab;
        l.freed[c] = 0;
    }
    ++l.freed[c];
}

XmlPoolBatch::XmlPoolBatch() noexcept { ++local.batches; }

XmlPoolBatch::~XmlPoolBatch()
{
    Local& l = local;
    if (--l.batches == 0 && !l.gone)
        l.Settle();
}

XmlPoolStats XmlPoolGetStats()
{
    Shared& s = TheShared();
    XmlPoolStats stats;
    stats.enabled = true;
    stats.slabBytes = s.bytes.load();
    stats.peakBytes = s.peak.load();
    std::lock_guard<std::mutex> lock(s.mu);
    stats.cachedBytes = s.emptyCount * kSlabSize;
    return stats;
}

void XmlPoolResetPeak()
{
    Shared& s = TheShared();
    s.peak.store(s.bytes.load());
}

void XmlPoolRelease()
{
    Shared& s = TheShared();
    Slab* list;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        list = s.empty;
        s.empty = nullptr;
        s.emptyCount = 0;
    }
    while (list != nullptr) {
        Slab* next = list->next;
        ::munmap(list, kSlabSize);
        s.bytes.fetch_sub(kSlabSize);
        list = next;
    }
}

#else

XmlPoolBatch::XmlPoolBatch() noexcept { }

XmlPoolBatch::~XmlPoolBatch() { }

void* XmlPoolAllocate(size_t size) { return ::operator new(size); }

void XmlPoolFree(void* block, size_t) noexcept { ::operator delete(block); }

XmlPoolStats XmlPoolGetStats() { return {}; }

void XmlPoolResetPeak() { }

void XmlPoolRelease() { }

#endif
