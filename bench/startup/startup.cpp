// SPDX-License-Identifier: MIT
// Start-up and idle cost of the game, each against a bare Qt window built the same way.
//
// Start-up: from spawning the process to the end of the first repaint pass of its main window
// (the probes print that moment on the same steady clock); the median of several runs of each,
// alternating, after one unmeasured run of each to warm the file caches.
// Idle: the program itself (copied into an empty folder, as installed) and the bare window run
// side by side, sitting idle (the game's attract cycle running); after 3 s of settling, the CPU
// time of all their threads and their wake-ups over 20 s (--full: 60 s), and their memory at
// the end: resident (RSS), proportional (PSS: shared pages divided among the processes that map
// them) and private (USS: pages no other process maps, what the process itself costs), and of
// that the dirty part (heap and other written pages; the clean rest is pages of files that only
// this process maps, such as a font that no other program has open).
//
// bench_startup [--full]

#include "common/Stats.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t spawn(const std::string& path, const std::vector<std::string>& args, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(rc));
        std::exit(1);
    }
    return pid;
}

// The steps of a start-up, in milliseconds from spawning the process: the process is loaded
// (its main runs), the application object made, the application set up, the main window built,
// and its first picture painted.
constexpr const char* kSteps[] = {"main", "application", "initialized", "window", "painted"};
constexpr int kStepCount = 5;
struct StartUp {
    double at[kStepCount] = {};
    double total() const { return at[kStepCount - 1]; }
};

StartUp startUp(const std::string& probe) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        std::exit(1);
    const std::int64_t start = bench::nowNs();
    const pid_t pid = spawn(probe, {}, pipeFds[1]);
    close(pipeFds[1]);
    std::string output;
    char buf[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        output.append(buf, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    StartUp result;
    bool painted = false;
    std::size_t pos = 0;
    while (pos < output.size()) {
        const std::size_t end = output.find('\n', pos);
        const std::string line = output.substr(pos, end - pos);
        pos = end == std::string::npos ? output.size() : end + 1;
        char name[32] = {};
        long long ns = 0;
        if (std::sscanf(line.c_str(), "mark %31s %lld", name, &ns) != 2) {
            if (std::sscanf(line.c_str(), "painted %lld", &ns) != 1)
                continue;
            std::strcpy(name, "painted");
            painted = true;
        }
        for (int i = 0; i < kStepCount; ++i)
            if (std::strcmp(name, kSteps[i]) == 0)
                result.at[i] = double(ns - start) / 1e6;
    }
    if (!painted) {
        std::fprintf(stderr, "%s did not report a painted window\n", probe.c_str());
        std::exit(1);
    }
    return result;
}

void printStartUp(const char* name, const std::vector<StartUp>& runs) {
    std::vector<double> total;
    for (const StartUp& r : runs)
        total.push_back(r.total());
    const bench::Summary t = bench::summarize(total);
    std::printf("  %-16s median %6.1f ms (min %5.1f, max %5.1f); steps (median ms):", name,
                t.median, t.min, t.max);
    for (int i = 0; i < kStepCount; ++i) {
        std::vector<double> step;
        for (const StartUp& r : runs)
            step.push_back(r.at[i] - (i ? r.at[i - 1] : 0.0));
        std::printf(" %s %.1f", kSteps[i], bench::summarize(step).median);
    }
    std::printf("\n");
}

struct Usage {
    double cpuNs = 0;
    double wakeUps = 0;
    double rssKiB = 0;
    double peakKiB = 0;
    double pssKiB = 0;
    double privateKiB = 0;
    double privateDirtyKiB = 0;
};

double statusField(const fs::path& status, const std::string& key) {
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atof(line.c_str() + key.size() + 1);
    return 0;
}

// CPU time and voluntary context switches of every thread of a process, and its memory.
Usage usageOf(pid_t pid) {
    Usage u;
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double ns = 0;
        schedstat >> ns;
        u.cpuNs += ns;
        u.wakeUps += statusField(task.path() / "status", "voluntary_ctxt_switches");
    }
    u.rssKiB = statusField(proc / "status", "VmRSS");
    u.peakKiB = statusField(proc / "status", "VmHWM");
    const fs::path rollup = proc / "smaps_rollup";
    u.pssKiB = statusField(rollup, "Pss");
    u.privateDirtyKiB = statusField(rollup, "Private_Dirty");
    u.privateKiB = statusField(rollup, "Private_Clean") + u.privateDirtyKiB;
    return u;
}

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

} // namespace

int main(int argc, char* argv[]) {
    const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    const int runs = full ? 30 : 10;
    const double idleSeconds = full ? 60 : 20;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* platform = std::getenv("QT_QPA_PLATFORM");

    // --- Start-up ---
    std::printf("Start-up to the first painted main window (platform %s, %d runs each, load %s)\n",
                platform ? platform : "default", runs, bench::loadAverage().c_str());
    startUp(PROBE_GAME);
    startUp(PROBE_BARE);
    std::vector<StartUp> gameRuns, bareRuns;
    std::vector<double> game, bare;
    for (int i = 0; i < runs; ++i) {
        gameRuns.push_back(startUp(PROBE_GAME));
        game.push_back(gameRuns.back().total());
        bareRuns.push_back(startUp(PROBE_BARE));
        bare.push_back(bareRuns.back().total());
    }
    const bench::Summary g = bench::summarize(game), b = bench::summarize(bare);
    printStartUp("game", gameRuns);
    printStartUp("bare Qt window", bareRuns);
    std::printf("  game against bare window: %s (minimum against minimum: %s)\n",
                bench::ratio(g.median, b.median).c_str(), bench::ratio(g.min, b.min).c_str());
    std::printf("Goal: start-up <= 1.3x the bare window's: %s\n",
                g.median <= 1.3 * b.median ? "met" : "MISSED");

    // --- Idle ---
    const fs::path folder =
        fs::temp_directory_path() / ("zanmira-idle-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path exe = folder / "zanmira";
    fs::copy_file(GAME_EXE, exe, fs::copy_options::overwrite_existing);
    const pid_t gamePid = spawn(exe.string(), {}, -1);
    const pid_t barePid = spawn(PROBE_BARE, {"--idle"}, -1);
    sleepSeconds(3);
    const Usage g0 = usageOf(gamePid), b0 = usageOf(barePid);
    sleepSeconds(idleSeconds);
    const Usage g1 = usageOf(gamePid), b1 = usageOf(barePid);
    for (pid_t pid : {gamePid, barePid}) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    fs::remove_all(folder);

    auto cpuPercent = [&](const Usage& a, const Usage& z) {
        return (z.cpuNs - a.cpuNs) / (idleSeconds * 1e9) * 100;
    };
    const double gameCpu = cpuPercent(g0, g1), bareCpu = cpuPercent(b0, b1);
    std::printf("Idle cost over %.0f s, the attract cycle running (load %s)\n", idleSeconds,
                bench::loadAverage().c_str());
    const auto print = [&](const char* name, double cpu, const Usage& a, const Usage& z) {
        std::printf("  %-16s CPU %6.3f %% of a core   %5.1f wake-ups/s   memory: resident %5.1f "
                    "MiB (peak %.1f), proportional %5.1f MiB, private %5.1f MiB (dirty %.1f)\n",
                    name, cpu, (z.wakeUps - a.wakeUps) / idleSeconds, z.rssKiB / 1024,
                    z.peakKiB / 1024, z.pssKiB / 1024, z.privateKiB / 1024,
                    z.privateDirtyKiB / 1024);
    };
    print("game", gameCpu, g0, g1);
    print("bare Qt window", bareCpu, b0, b1);
    std::printf("  game against bare window: CPU %s, memory: resident %s, proportional %s, "
                "private %s (dirty %s)\n",
                bench::ratio(gameCpu, bareCpu).c_str(), bench::ratio(g1.rssKiB, b1.rssKiB).c_str(),
                bench::ratio(g1.pssKiB, b1.pssKiB).c_str(),
                bench::ratio(g1.privateKiB, b1.privateKiB).c_str(),
                bench::ratio(g1.privateDirtyKiB, b1.privateDirtyKiB).c_str());
    std::printf("Goal: idle CPU <= 0.5 %% of a core: %s\n", gameCpu <= 0.5 ? "met" : "MISSED");
    std::printf("Goal: private memory <= 1.2x the bare window's: %s\n",
                g1.privateKiB > 0 && g1.privateKiB <= 1.2 * b1.privateKiB ? "met" : "MISSED");
    return 0;
}
