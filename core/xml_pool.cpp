// Block pool of the XML tree (see xml_pool.h).
#include "core/xml_pool.h"

#include <mutex>
#include <new>
#include <vector>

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

constexpr size_t kGranule = 16;
constexpr size_t kClasses = 16;  // blocks up to 256 bytes
constexpr size_t kSlab = 64 * 1024;

struct Block {
    Block* next;
};

// What threads share: slabs (never released) and the blocks left on the free
// lists of threads that have ended.
struct Shared {
    std::mutex mu;
    Block* orphans[kClasses] = {};
    std::vector<char*> slabs;
};

Shared& TheShared() {
    static Shared* shared = new Shared;  // outlives every thread-local list
    return *shared;
}

struct Local {
    Block* free[kClasses] = {};
    char* cur[kClasses] = {};
    char* end[kClasses] = {};

    ~Local() {
        Shared& s = TheShared();
        std::lock_guard<std::mutex> lock(s.mu);
        for (size_t c = 0; c < kClasses; ++c) {
            while (Block* b = free[c]) {
                free[c] = b->next;
                b->next = s.orphans[c];
                s.orphans[c] = b;
            }
        }
    }
};

thread_local Local local;

size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule - 1; }

}  // namespace

void* XmlPoolAllocate(size_t size) {
    size_t c = ClassOf(size);
    if (size == 0 || c >= kClasses)
        return ::operator new(size);
    Local& l = local;
    if (Block* b = l.free[c]) {
        l.free[c] = b->next;
        return b;
    }
    size_t blockSize = (c + 1) * kGranule;
    if (l.cur[c] == nullptr || l.cur[c] + blockSize > l.end[c]) {
        Shared& s = TheShared();
        std::lock_guard<std::mutex> lock(s.mu);
        if (Block* b = s.orphans[c]) {
            s.orphans[c] = nullptr;
            l.free[c] = b->next;
            return b;
        }
        s.slabs.reserve(s.slabs.size() + 1);
        char* slab = static_cast<char*>(::operator new(kSlab));
        s.slabs.push_back(slab);
        l.cur[c] = slab;
        l.end[c] = slab + kSlab;
    }
    void* p = l.cur[c];
    l.cur[c] += blockSize;
    return p;
}

void XmlPoolFree(void* block, size_t size) noexcept {
    if (!block)
        return;
    size_t c = ClassOf(size);
    if (size == 0 || c >= kClasses) {
        ::operator delete(block);
        return;
    }
    Local& l = local;
    auto* b = static_cast<Block*>(block);
    b->next = l.free[c];
    l.free[c] = b;
}

#else

void* XmlPoolAllocate(size_t size) { return ::operator new(size); }

void XmlPoolFree(void* block, size_t) noexcept { ::operator delete(block); }

#endif
