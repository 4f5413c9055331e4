/*
 * Starts a program with fork and execv and then follows it by polling waitpid. The parent leaves
 * the constructor right after the fork; the rest of that body runs in the child, which either
 * becomes the program or exits with 127. Wait stores the exit code once the child is reaped, and
 * signals, later waits and the destructor all check that stored value first. Separate helpers read
 * a whole file and ask the system for a free loopback port.
 */
#include "tests/support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace gh::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir, const std::vector<std::string>& env,
                           const std::string& stdoutPath, const std::string& stderrPath) {
    pid_ = fork();
    if (pid_ != 0) return;
    // Child: its own folder, environment and output files.
    if (chdir(workDir.c_str()) != 0) _exit(127);
    // putenv keeps the pointer it is given, so each entry needs a copy of its own that stays
    // allocated until execv replaces the process.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers that the child
    // inherited from the test program.
    _exit(127);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !exitCode_) {
        Terminate();
        // SIGTERM gets five seconds to work. SIGKILL cannot be caught, and the second Wait reaps
        // the child so that no zombie stays behind.
        if (!Wait(5)) {
            kill(pid_, SIGKILL);
            Wait(5);
        }
    }
}

std::optional<int> ChildProcess::Wait(double seconds) {
    // Once the child is reaped its pid may be given to another process, so the stored code is
    // returned without asking again.
    if (exitCode_ || pid_ <= 0) return exitCode_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A death by signal is reported the way shells do it: SIGKILL, number 9, gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        // The deadline is checked after waitpid, so Wait(0) still polls once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::Terminate() {
    Signal(SIGTERM);
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !exitCode_) kill(pid_, signal);
}

bool ChildProcess::WaitForText(const std::string& path, const std::string& text, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ReadFile(path).find(text) == std::string::npos) {
        if (Wait(0) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int ChildProcess::Run(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir, const std::vector<std::string>& env,
                      const std::string& stdoutPath, double seconds) {
    ChildProcess p(program, args, workDir, env, stdoutPath, stdoutPath + ".err");
    auto code = p.Wait(seconds);
    // Exit codes run from 0 to 255, so -1 cannot be mistaken for one. A program still running here
    // is stopped by p's destructor.
    return code ? *code : -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// A port of the socket type on 127.0.0.1 that the system hands out as free right now.
int FreePort(int type) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    // Binding to port 0 lets the system choose, and getsockname reads the choice back. If either
    // call fails the result is 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

}  // namespace

int FreeUdpPort() {
    return FreePort(SOCK_DGRAM);
}

int FreeTcpPort() {
    return FreePort(SOCK_STREAM);
}

}  // namespace gh::test
