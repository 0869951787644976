#pragma once

// A file system that fills up, without privileges: while one of these lives,
// no file of the process may grow past `bytes` (writes come up short, then
// fail with EFBIG).

#include <sys/resource.h>

#include <cstddef>

namespace trawlet::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
};

}  // namespace trawlet::testing
