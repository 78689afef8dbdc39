// A sole owner of an object whose copies are deep: copying the owner copies the object (exchange items
// through CreateCopy, everything else through its copy constructor), so no object ever has two owners.
#pragma once

#include <memory>
#include <type_traits>

#include "wrl/WExchange.h"

template <class T>
class W_OwnedCopy {
  public:
    W_OwnedCopy() = default;
    explicit W_OwnedCopy(std::unique_ptr<T> object) : p_(std::move(object)) {}
    W_OwnedCopy(const W_OwnedCopy& other) : p_(Clone(other.p_.get())) {}
    W_OwnedCopy& operator=(const W_OwnedCopy& other) {
        if (this != &other) p_ = Clone(other.p_.get());
        return *this;
    }
    W_OwnedCopy(W_OwnedCopy&&) noexcept = default;
    W_OwnedCopy& operator=(W_OwnedCopy&&) noexcept = default;
    W_OwnedCopy& operator=(std::unique_ptr<T> object) {
        p_ = std::move(object);
        return *this;
    }

    T* get() const { return p_.get(); }
    T* operator->() const { return p_.get(); }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return static_cast<bool>(p_); }
    void reset(T* object = nullptr) { p_.reset(object); }
    T* release() { return p_.release(); }

    // A deep copy of `source` (null for null or when the allocation fails).
    static std::unique_ptr<T> Clone(const T* source) {
        if (!source) return nullptr;
        if constexpr (std::is_base_of_v<W_ExchangeItem, T>) {
            // CreateCopy answers an item of the source's own kind.
            return std::unique_ptr<T>(static_cast<T*>(source->CreateCopy().release()));
        } else {
            return std::unique_ptr<T>(new T(*source));
        }
    }

  private:
    std::unique_ptr<T> p_;
};
