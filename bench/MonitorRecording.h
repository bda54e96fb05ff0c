#pragma once
// The sound server's monitor of the default output, read as it plays: `parec` in a child
// process, its 16-bit mono samples at 48 kHz handed to `take` on a reader thread, a read at a
// time. What a user hears, whatever the program's own buffers say.

#include <csignal>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace bench {

class MonitorRecording
{
public:
    static constexpr int kRate = 48000;
    using Take = std::function<void(const int16_t *samples, int count)>;

    ~MonitorRecording() { stop(); }

    bool start(Take take)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execlp("parec", "parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le",
                   "--rate=48000", "--channels=1", "--latency-msec=5", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        m_fd = fds[0];
        if (m_pid < 0) {
            close(m_fd);
            m_fd = -1;
            return false;
        }
        m_reader = std::thread([this, take] {
            int16_t buffer[480];
            ssize_t n;
            while ((n = read(m_fd, buffer, sizeof buffer)) > 0)
                take(buffer, int(n / 2));
        });
        return true;
    }

    // Ends the child and the reader; `take` is not called after.
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
};

} // namespace bench
