// Runs the program as a separate process without a display, as scripts and build machines do.
#pragma once
#include <string>
#include <vector>

namespace batchtest {

struct Run {
    int exitCode = -1;  // -1: did not exit normally
    std::string out, err;
};

struct RunOptions {
    // Largest file the process may write (bytes); 0: no limit. Writes beyond fail with EFBIG.
    long fileSizeLimit = 0;
};

// The program with these arguments, DISPLAY and WAYLAND_DISPLAY unset, in the current folder.
Run RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace batchtest
