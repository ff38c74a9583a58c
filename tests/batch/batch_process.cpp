/*
 * Starts the program at DRAVVEL_EXECUTABLE as a child process with the given arguments and this
 * process's environment minus the display variables. Its stdout and stderr go into two files in
 * the current folder; the parent waits for it, reads both files into a Run and deletes them. The
 * file-size limit is set only in the child, before execve, so the test process's own writes are
 * never limited.
 */
#include "batch_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace batchtest {

namespace {
// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

Run RunProgram(const std::vector<std::string>& args, const RunOptions& options)
{
    // The strings are copied so envp can point into them; skipping entries that start with
    // DISPLAY= or WAYLAND_DISPLAY= makes the child run without a display.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env.push_back(entry);
    }
    // envp and argv point into env, program and all, which must stay alive until execve; both
    // arrays end with nullptr, and argv[0] is the executable's path.
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = DRAVVEL_EXECUTABLE;
    std::vector<std::string> all = args;
    argv.push_back(program.data());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Test processes share the folder: the capture files carry this process's id.
    static int runs = 0;
    // The counter keeps calls within one process apart, e.g. pid 4321 on its second call writes
    // batch_run_4321_1.out and batch_run_4321_1.err.
    const std::string stem = "batch_run_" + std::to_string(getpid()) + "_" + std::to_string(runs++);
    const std::string outPath = stem + ".out", errPath = stem + ".err";
    // Flushing every C stream before fork keeps buffered output from being written twice, once by
    // each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // In the child, failing to open either capture file ends it with 127 before the program
        // runs.
        if (out < 0 || err < 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        if (options.fileSizeLimit > 0) {
            // Ignoring SIGXFSZ turns writes past the limit into EFBIG errors instead of killing
            // the child; soft and hard limits are the same value.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve failed; _exit skips the copied atexit handlers and stdio buffers.
        _exit(127);
    }
    Run run;
    int status = 0;
    pid_t waited = -1;
    if (pid > 0) {
        // Retries the wait when a signal interrupts it.
        do waited = waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR);
    }
    // exitCode stays -1 for a child killed by a signal or never waited for.
    if (waited == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    // The files are read even when fork failed; missing files give empty strings.
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    // A run that did not end normally says why, so a failing check shows the cause.
    if (pid < 0) run.err += std::string("(fork failed: ") + std::strerror(errno) + ")";
    else if (waited != pid) run.err += std::string("(waitpid failed: ") + std::strerror(errno) + ")";
    else if (WIFSIGNALED(status)) run.err += "(killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

}  // namespace batchtest
