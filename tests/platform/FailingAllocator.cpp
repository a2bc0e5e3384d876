// The replacement operator new behind FailingAllocator.h. Every form that
// allocates through the ordinary path is replaced, each with its delete, so
// no memory crosses between this allocator and another; the aligned forms
// stay the library's own, with their own deletes.
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long allocationsBeforeFailure = -1; // -1: not armed
thread_local bool failed = false;

void* Allocate(std::size_t size)
{
    if (allocationsBeforeFailure == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0)
        --allocationsBeforeFailure;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

namespace tstest {

AllocationFailure::AllocationFailure(long first)
{
    failed = false;
    allocationsBeforeFailure = first;
}

AllocationFailure::~AllocationFailure() { allocationsBeforeFailure = -1; }

bool AllocationFailure::Fired() const { return failed; }

} // namespace tstest

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
