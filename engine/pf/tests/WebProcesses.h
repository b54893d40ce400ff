#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pf_test {

struct WebProcess {
    pid_t pid = 0;
    char state = 0;
    long cpuTicks = 0;  // user and system time
};

// A process's line of /proc/PID/stat: its name, state, parent and CPU time.
// Read without a stream: a process that ends between the open and the read
// (any of the machine's, a busy one ends many) fails the read, which a file
// stream throws for.
inline bool readProcessStat(pid_t pid, std::string& name, char& state, pid_t& parent, long& cpuTicks) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return false;
    const std::string stat(buffer, static_cast<std::size_t>(n));
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    name = stat.substr(open + 1, close - open - 1);
    int ppid = 0;
    long utime = 0, stime = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &state, &ppid,
                    &utime, &stime) != 4)
        return false;
    parent = ppid;
    cpuTicks = utime + stime;
    return true;
}

// The engine's web processes started under this process (directly or
// through a sandbox's launcher).
inline std::vector<WebProcess> webProcesses() {
    std::vector<WebProcess> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string file = entry.path().filename().string();
        if (file.empty() || file.find_first_not_of("0123456789") != std::string::npos) continue;
        WebProcess p;
        p.pid = std::stoi(file);
        std::string name;
        pid_t up = 0;
        if (!readProcessStat(p.pid, name, p.state, up, p.cpuTicks) || name.rfind("WPEWebProcess", 0) != 0) continue;
        std::string upName;
        char upState = 0;
        long upTicks = 0;
        while (up > 1 && up != getpid())
            if (!readProcessStat(up, upName, upState, up, upTicks)) up = 0;
        if (up == getpid()) out.push_back(p);
    }
    return out;
}

}  // namespace pf_test
