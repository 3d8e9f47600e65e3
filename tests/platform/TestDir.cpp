/*
 * Backs the platform tests. SetUp makes a fresh folder with mkdtemp under $TMPDIR or /tmp, and
 * TearDown removes it with all its content. The file helpers use standard streams and lstat, not
 * the layer under test, and RunInChild passes a child's text back through a pipe.
 */
#include "TestDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

void TTestDir::SetUp() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so pattern becomes the
    // folder's name.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vorlint-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
}

void TTestDir::TearDown() {
    // Empty when SetUp failed before naming a folder. Errors of remove_all go into ec, so teardown
    // never throws.
    if (!FDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
}

void WriteWholeFile(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::string ReadWholeFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& name) {
    struct stat st {};
    // Uses lstat, so a dangling link counts as existing.
    return ::lstat(name.c_str(), &st) == 0;
}

int OpenDescriptorCount() {
    int n = 0;
    // The iterator's own descriptor is counted in every call alike, so differences between two
    // calls stay exact.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

std::string RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "fork failed";
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("unexpected exception: ") + e.what();
        }
        // The child writes its whole result and then ends with _exit, so exit handlers run only in
        // the parent.
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) {
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    // The parent has closed its write end, so read returns 0 once the child's end is closed.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        return "child died";
    }
    return text;
}
