#pragma once
// Runs engine code in a forked child process, for the tests of what the
// engine writes: a child killed with SIGKILL in the middle of its writes, and
// a child whose file writes fail (a file size limit). The child never returns
// into the test framework: it ends with _exit.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace koral::testsupport {

// Forks a child that calls body(0), body(1), body(2) ... without end, waits
// until it has finished its first call, lets it run `delayUs` microseconds
// more, kills it with SIGKILL and reaps it. Returns how many calls the child
// finished (-1 when the child could not be started or never got going).
template <class Body> long KillWhileRepeating(Body body, unsigned delayUs) {
    void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return -1;
    auto* done = new (shared) std::atomic<long>(0);
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        munmap(shared, sizeof(std::atomic<long>));
        return -1;
    }
    if (pid == 0) {
        for (long n = 0;; ++n) {
            body(n);
            done->store(n + 1);
        }
    }
    // The child's first call includes its start-up; it is given up to 10 s.
    for (int wait = 0; done->load() == 0 && wait < 100000; ++wait) usleep(100);
    bool started = done->load() > 0;
    usleep(delayUs);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    long calls = done->load();
    munmap(shared, sizeof(std::atomic<long>));
    return started ? calls : -1;
}

// Runs body() in a child whose files may grow to `fileSizeLimit` bytes at
// most (a write past it fails with EFBIG, as on a full disk). The child's
// standard output (the message log's lines) is returned in *output. Returns
// 1 or 0 for body()'s true or false, -1 when the child did not end normally.
template <class Body>
int RunWithFileSizeLimit(Body body, rlim_t fileSizeLimit, std::string* output) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool result = body();
        fflush(stdout);
        _exit(result ? 1 : 0);
    }
    close(pipeEnds[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
        output->append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? WEXITSTATUS(status) : -1;
}

} // namespace koral::testsupport
