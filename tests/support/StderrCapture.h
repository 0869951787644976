#pragma once

// Catches what the code under test writes to the process's stderr
// (descriptor 2 itself, so direct writes are caught too).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace trawlet::testing {

class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        char name[] = "/tmp/trawlet-stderr-XXXXXX";
        file = ::mkstemp(name);
        ::unlink(name);
        saved = ::dup(STDERR_FILENO);
        ::dup2(file, STDERR_FILENO);
    }
    ~StderrCapture()
    {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    std::string Text() const
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        for (off_t at = 0; (n = ::pread(file, buffer, sizeof buffer, at)) > 0; at += n)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    int file = -1;
    int saved = -1;
};

}  // namespace trawlet::testing
