#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Storage for long arrays of plain numbers, aligned to and advised onto 2 MiB pages where the
// system offers them (CVector.cpp). `bytes` is a multiple of kLargeArrayPage.
inline constexpr std::size_t kLargeArrayPage = std::size_t(2) << 20;
void* AllocateLargeArray(std::size_t bytes);
void FreeLargeArray(void* p, std::size_t bytes) noexcept;

// The system's growable array. Its three fields, in this order and width, are shared by every
// deliverable that passes records by address, so they stay exactly {count, capacity, items}.
//
// Capacity rules callers rely on: a new vector holds 16 default elements, a full vector grows to
// capacity * 15 / 10 + 16, a copy allocates exactly count + 1 elements. No index is tested.
template <class T> class CVector
{
public:
    int32_t count;
    int32_t capacity;
    T* items;

    class Iterator
    {
    public:
        explicit Iterator(CVector& v) : current(v.items) {}
        T& Get() const { return *current; }
        void Next() { ++current; }

    private:
        T* current;
    };

    CVector() : count(0), capacity(16), items(NewArray(16)) {}

    CVector(const CVector& v) : count(0), capacity(0), items(nullptr) { CopyFrom(v); }

    CVector(CVector&& v) noexcept : count(v.count), capacity(v.capacity), items(v.items)
    {
        v.count = 0;
        v.capacity = 0;
        v.items = nullptr;
    }

    ~CVector() { Free(items, capacity); }

    CVector& operator=(const CVector& v)
    {
        if (&v != this)
            CopyFrom(v);
        return *this;
    }

    CVector& operator=(CVector&& v) noexcept
    {
        if (&v != this) {
            Free(items, capacity);
            count = v.count;
            capacity = v.capacity;
            items = v.items;
            v.count = 0;
            v.capacity = 0;
            v.items = nullptr;
        }
        return *this;
    }

    void Add(const T& x)
    {
        if (count < capacity) {
            items[count] = x;
            ++count;
            return;
        }
        // x may be an element of this very vector: copy it before the old array goes.
        T value(x);
        const int32_t grown = GrownCapacity(capacity);
        T* fresh = NewArray(grown);
        for (int32_t i = 0; i < count; ++i)
            fresh[i] = items[i];
        Free(items, capacity);
        items = fresh;
        capacity = grown;
        items[count] = std::move(value);
        ++count;
    }

    void SetSize(int n, const T& fill)
    {
        if (n < 0)
            n = 0;
        T value(fill); // fill may lie inside this vector
        // Every element is written here, so the array is not cleared first.
        T* fresh = Allocate(n);
        for (int32_t i = 0; i < n; ++i)
            fresh[i] = value;
        Free(items, capacity);
        items = fresh;
        count = n;
        capacity = n;
    }

    void Delete(int i)
    {
        if (i < 0 || i >= count)
            return;
        for (int32_t j = i; j < count - 1; ++j)
            items[j] = items[j + 1];
        --count;
    }

    void Clear() { count = 0; }
    int Count() const { return count; }
    bool IsEmpty() const { return count == 0; }

    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    T& Last() { return items[count - 1]; }
    const T& Last() const { return items[count - 1]; }

    // Equal when the elements in use are equal; capacity and spare elements do not count.
    friend bool operator==(const CVector& a, const CVector& b)
    {
        if (a.count != b.count)
            return false;
        for (int32_t i = 0; i < a.count; ++i)
            if (!(a.items[i] == b.items[i]))
                return false;
        return true;
    }

    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    // capacity * 15 / 10 + 16 as the 32-bit rule gives it, computed in 64 bits so that a huge
    // vector cannot wrap to a negative size; beyond the 32-bit range growth fails like an
    // allocation would.
    static int32_t GrownCapacity(int32_t capacity)
    {
        const int64_t grown = int64_t(capacity) * 15 / 10 + 16;
        if (grown > INT32_MAX)
            throw std::bad_alloc();
        return int32_t(grown);
    }

private:
    // Arrays of plain numbers of at least 1 MiB (long curves) are placed on 2 MiB pages where the
    // system offers them: the first touch of each of their 4 KiB pages costs more than the
    // reflectivity computed into it. Whether an array is such one follows from its capacity, so
    // allocation and release always agree.
    static constexpr std::size_t kLargeBytes = std::size_t(1) << 20;

    static bool IsLarge(int32_t n)
    {
        return std::is_arithmetic_v<T> && n > 0 && std::size_t(n) >= kLargeBytes / sizeof(T);
    }

    static std::size_t LargeBytes(int32_t n)
    {
        const std::size_t bytes = std::size_t(n) * sizeof(T);
        return (bytes + kLargeArrayPage - 1) / kLargeArrayPage * kLargeArrayPage;
    }

    // An array whose elements are default-initialised: plain numbers are left for the caller to
    // write, every one of them.
    static T* Allocate(int32_t n)
    {
        if (n <= 0)
            return nullptr;
        if (IsLarge(n))
            return static_cast<T*>(AllocateLargeArray(LargeBytes(n)));
        return new T[std::size_t(n)];
    }

    // Every element of a new array is constructed; plain numbers start at zero so that a spare
    // element never holds an indeterminate value.
    static T* NewArray(int32_t n)
    {
        if (IsLarge(n)) {
            T* fresh = Allocate(n);
            for (int32_t i = 0; i < n; ++i)
                fresh[i] = T();
            return fresh;
        }
        return n > 0 ? new T[std::size_t(n)]() : nullptr;
    }

    static void Free(T* p, int32_t capacity)
    {
        if (p == nullptr)
            return;
        if (IsLarge(capacity))
            FreeLargeArray(p, LargeBytes(capacity));
        else
            delete[] p;
    }

    void CopyFrom(const CVector& v)
    {
        const int64_t cap = int64_t(v.count) + 1;
        if (cap > INT32_MAX)
            throw std::bad_alloc();
        // Every element is written: the copies and the one spare element.
        T* fresh = Allocate(int32_t(cap));
        for (int32_t i = 0; i < v.count; ++i)
            fresh[i] = v.items[i];
        fresh[v.count] = T();
        Free(items, capacity);
        items = fresh;
        count = v.count;
        capacity = int32_t(cap);
    }
};
