/*
 * Reads a whole regular file into a string, and replaces a file by writing a temporary file beside
 * it and renaming it over the target. Interrupted reads and writes are retried.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "wml/SerializerBase.h"

namespace Wml::SerializerFiles {
namespace {

// 1 GiB; a larger file is refused before the buffer is sized from it.
constexpr off_t kMaxFileBytes = off_t(1) << 30;

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // A short write moves the pointer on and loops; only EINTR is retried.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
    std::string data;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero bytes before the size fstat reported means the file shrank, which fails.
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (ok) bytes = std::move(data);
    return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    if (path.empty()) return false;
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".partial-XXXXXX";
    // sizeof keeps the terminating null that mkstemp needs; "a.xml" gives "a.xml.partial-XXXXXX".
    temp.insert(temp.end(), suffix, suffix + sizeof(suffix));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // The new file keeps the old one's permissions; a new file gets the usual 0644.
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // close runs even after an earlier failure, since it can report a delayed write error.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.data(), path.c_str()) == 0;
    // On any failure the temporary file is removed and path is untouched.
    if (!ok) ::unlink(temp.data());
    return ok;
}

}  // namespace Wml::SerializerFiles
