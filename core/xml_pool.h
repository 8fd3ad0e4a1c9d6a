// Internal to the XML library, public only because the child map's type
// names it: small fixed-size blocks for tree nodes and their child maps.
//
// A document of a few megabytes has hundreds of thousands of nodes; taking
// each from the general heap and giving it back one by one costs more than the
// parsing itself.  Blocks come from slabs and return to a free list of the
// thread that frees them (a thread's list passes to the others when it ends);
// slabs are kept for the life of the process.  Builds with AddressSanitizer
// use the general heap so that its checks see every node.
#pragma once

#include <cstddef>
#include <memory>

void* XmlPoolAllocate(size_t size);
void XmlPoolFree(void* block, size_t size) noexcept;

template <class T>
struct xmlpool_allocator {
    using value_type = T;
    xmlpool_allocator() noexcept = default;
    template <class U>
    xmlpool_allocator(const xmlpool_allocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n == 1)
            return static_cast<T*>(XmlPoolAllocate(sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1)
            XmlPoolFree(p, sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const xmlpool_allocator<U>&) const noexcept {
        return true;
    }
};
