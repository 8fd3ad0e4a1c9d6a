// Internal to the XML library, public only because the child map's type
// names it: small fixed-size blocks for tree nodes and their child maps.
//
// A document of a few megabytes has hundreds of thousands of nodes; taking
// each from the general heap and giving it back one by one costs more than the
// parsing itself.  Each thread cuts blocks of one size from a slab of its own,
// in address order, so that a tree lies in memory as it was built.  A freed
// block is not handed out again by itself: its slab counts the blocks still in
// use, and once none is left (whichever thread freed the last one) the whole
// slab is kept for reuse by any thread.  Builds with AddressSanitizer use the
// general heap so that its checks see every node.
#pragma once

#include <cstddef>
#include <memory>

void* XmlPoolAllocate(size_t size);
void XmlPoolFree(void* block, size_t size) noexcept;

// While one is alive on a thread, that thread's frees are counted against
// their slabs in batches (a tree is freed mostly slab by slab); the counts are
// settled when the outermost one ends, so that no slab stays pinned.
class XmlPoolBatch {
public:
    XmlPoolBatch() noexcept;
    ~XmlPoolBatch();
    XmlPoolBatch(const XmlPoolBatch&) = delete;
    XmlPoolBatch& operator=(const XmlPoolBatch&) = delete;
};

// What the pool holds, for tests and measurements.
struct XmlPoolStats {
    bool enabled = false;    // false where the general heap is used
    size_t slabBytes = 0;    // memory taken from the system and not given back
    size_t peakBytes = 0;    // the highest slabBytes since the last reset
    size_t cachedBytes = 0;  // empty slabs waiting for reuse
};
XmlPoolStats XmlPoolGetStats();
// The peak starts again from what the pool holds now.
void XmlPoolResetPeak();
// Gives the empty slabs back to the system.
void XmlPoolRelease();

template <class T>
struct xmlpool_allocator {
    using value_type = T;
    xmlpool_allocator() noexcept = default;
    template <class U>
    xmlpool_allocator(const xmlpool_allocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n == 1)
            return static_cast<T*>(XmlPoolAllocate(sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n == 1)
            XmlPoolFree(p, sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const xmlpool_allocator<U>&) const noexcept
    {
        return true;
    }
};
