#pragma once

// What a piece of code costs: the most bytes it held allocated at once, and
// the processor time of the calling thread. The bytes are counted through
// the address sanitizer's allocation hooks, so only in builds with it (the
// test build and the fuzz targets); elsewhere available() is false.

#include <atomic>
#include <cstddef>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
#define SORVANE_ALLOCATION_METER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVANE_ALLOCATION_METER 1
#endif
#endif

#ifdef SORVANE_ALLOCATION_METER
// The sanitizer runtime's own functions (its header does not come with
// every compiler).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                              void (*free_hook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *pointer);
}
#endif


namespace sorvane::testing {

namespace allocation_meter_detail {
inline std::atomic<long long> current{0};
inline std::atomic<long long> peak{0};
inline std::atomic<bool> counting{false};

#ifdef SORVANE_ALLOCATION_METER
inline void on_malloc(const volatile void *, std::size_t size)
{
    if (!counting.load(std::memory_order_relaxed))
        return;
    const long long now = current.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

inline void on_free(const volatile void *pointer)
{
    if (!pointer || !counting.load(std::memory_order_relaxed))
        return;
    current.fetch_sub(static_cast<long long>(
        __sanitizer_get_allocated_size(pointer)));
}
#endif
} // namespace allocation_meter_detail

inline double thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts from its making to its end; one at a time.
class AllocationMeter {
public:
    static bool available()
    {
#ifdef SORVANE_ALLOCATION_METER
        return true;
#else
        return false;
#endif
    }

    AllocationMeter() : started_(thread_seconds())
    {
        using namespace allocation_meter_detail;
#ifdef SORVANE_ALLOCATION_METER
        static const bool installed = [] {
            __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
            return true;
        }();
        (void)installed;
#endif
        current = 0;
        peak = 0;
        counting = true;
    }
    ~AllocationMeter() { allocation_meter_detail::counting = false; }
    AllocationMeter(const AllocationMeter &) = delete;
    AllocationMeter &operator=(const AllocationMeter &) = delete;

    // The most bytes held at once beyond what was held at the start (freeing
    // what was held before may make the count go below zero).
    long long peak_bytes() const { return allocation_meter_detail::peak.load(); }
    double seconds() const { return thread_seconds() - started_; }

private:
    double started_;
};

} // namespace sorvane::testing
