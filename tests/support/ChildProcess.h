#pragma once
// A program started by a test, with its own working folder, environment additions and output
// files. It is stopped (SIGTERM, then SIGKILL) when the object goes, if still running.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace gh::test {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                 const std::vector<std::string>& env, const std::string& stdoutPath,
                 const std::string& stderrPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit code once it has ended within `seconds`; nothing if it is still running.
    std::optional<int> Wait(double seconds);
    void Terminate();
    void Signal(int signal);
    // Waits until the file at path holds text (true), or the program has ended or `seconds`
    // have passed (false).
    bool WaitForText(const std::string& path, const std::string& text, double seconds);

    // Runs a program to its end (at most `seconds`) and returns its exit code, or -1.
    static int Run(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, const std::vector<std::string>& env,
                   const std::string& stdoutPath, double seconds = 60);

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

std::string ReadFile(const std::string& path);
// A UDP or TCP port on 127.0.0.1 that is free right now.
int FreeUdpPort();
int FreeTcpPort();

}  // namespace gh::test
