// Byte copies of the globals a test changes, put back by restore() last
// kept first, so one suite's fixtures never leak into another.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

class KeptGlobals {
public:
    template <class T>
    void keep(T& ref) {
        static_assert(std::is_trivially_copyable_v<T>);
        keep_bytes(&ref, sizeof(T));
    }
    // The `size` bytes at `at`, for a global known only by its place.
    void keep_bytes(void* at, size_t size) {
        std::vector<unsigned char> bytes(size);
        std::memcpy(bytes.data(), at, size);
        restore_.push_back([at, bytes] { std::memcpy(at, bytes.data(), bytes.size()); });
    }
    void restore() {
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
        restore_.clear();
    }

private:
    std::vector<std::function<void()>> restore_;
};
