// Ownership of memory from malloc (or allocate_large_buffer): released with
// free on every path.
#pragma once

#include <cstdlib>
#include <memory>

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using malloc_ptr = std::unique_ptr<T, free_deleter>;
