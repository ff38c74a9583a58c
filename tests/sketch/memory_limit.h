// Caps the process's address space a little above what it uses now, so that a large
// allocation fails with std::bad_alloc. Meant for the child of a death test.
#pragma once
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace sketchfixture {

inline bool LimitAddressSpace(unsigned long extraMegabytes)
{
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0) return false;
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(extraMegabytes) << 20);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace sketchfixture

// The address sanitizer reserves far more address space than such a limit allows.
#if defined(__SANITIZE_ADDRESS__)
#define SKETCH_SKIP_UNDER_SANITIZER() GTEST_SKIP() << "address space limits do not work under the address sanitizer"
#else
#define SKETCH_SKIP_UNDER_SANITIZER() (void)0
#endif
