// The root of the system's classes and the runtime heap behind their class-level operators new and delete.
#pragma once

#include <cstddef>
#include <new>

#include "wrl/WString.h"

// The runtime heap. An allocation may answer null (class-level new is nothrow-like: `new T` on a class that
// uses W_DECLARE_HEAP yields null when the heap fails). Tests make the next N allocations fail.
namespace W_Heap {
void* Allocate(std::size_t size) noexcept;
void Free(void* block) noexcept;
// The next `count` allocations fail (answer null); 0 switches the failure off.
void FailNextAllocations(int count) noexcept;
// Allocations after the next `skip` ones fail, `count` of them.
void FailAllocationsAfter(int skip, int count) noexcept;
// The failure hook and the count for memory the platform takes elsewhere (byte blocks): false when this
// allocation is to fail.
bool Admit() noexcept;
int FailuresPending() noexcept;
// Allocations asked of the heap since the process started, failed ones included (sizes fault sweeps).
long AllocationCount() noexcept;
// Allocations the heap answered with null since the process started: a build that must be whole compares it
// before and after to learn whether the heap refused anything on its way.
long RefusalCount() noexcept;
// Between BeginExempt and EndExempt (nestable) allocations neither fail nor count: test doubles of sibling
// modules use it, so that a failing test heap is met by the library alone.
void BeginExempt() noexcept;
void EndExempt() noexcept;
}  // namespace W_Heap

// Class-level operators on the runtime heap. `new T(...)` then gives null when the heap fails; the
// constructor is not run.
#define W_DECLARE_HEAP                                             \
    static void* operator new(std::size_t size) noexcept {         \
        return W_Heap::Allocate(size);                             \
    }                                                              \
    static void operator delete(void* block) noexcept {            \
        W_Heap::Free(block);                                       \
    }                                                              \
    static void* operator new(std::size_t, void* place) noexcept { \
        return place;                                              \
    }                                                              \
    static void operator delete(void*, void*) noexcept {}

// Root of most classes: a virtual destructor and the class name.
class IObject {
  public:
    virtual ~IObject() = default;
    virtual W_LStringW ClassName() const = 0;
    W_LStringW LowerClassName() const { return ClassName().Lower(); }
};

// Declares ClassName, StaticClassName and StaticClassString (both the class name) and StaticLowerClassName
// for a class.
#define W_DECLARE_CLASSNAME(Name)              \
    static W_LStringW StaticClassName() {      \
        return W_LStringW(#Name);              \
    }                                          \
    static W_LStringW StaticClassString() {    \
        return StaticClassName();              \
    }                                          \
    static W_LStringW StaticLowerClassName() { \
        return StaticClassName().Lower();      \
    }                                          \
    W_LStringW ClassName() const override {    \
        return StaticClassName();              \
    }

// Base of the container templates.
class W_Basis {
  public:
    virtual ~W_Basis() = default;
};
