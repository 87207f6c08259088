// How far the real program's main window grows over its idle size while the key tools and a
// job work on large files: the program (the Qt backend) under an X server, window manager and
// accessibility bus of this run's own (tests/support/x_session.h), driven by its controls as
// a user would, its resident memory read from /proc/<pid>/status. Each case starts the program
// afresh with a 600 MB input loaded, takes the idle size (VmRSS) once it holds still, resets
// the kernel's high-water mark to it (clear_refs 5), does its work, and reads the peak (VmHWM)
// back; growth = peak - idle, against the limit of 32 MB.
//
//     window_memory_bench [folder]     (default /work/bench-scratch/window-memory)
//
// The cases: Create for a 600 MB input (a 1 GiB key), a KeyStore take of that key from a
// 2 GiB store, a fill from a 256 MiB pad (the KeyStore press fills first when the store is
// smaller than the key; the question after it is cancelled), and an XOR job of a 600 MB file
// with a 600 MB key file. The folder must be on a disk file system (ext4 or xfs, where a
// take can collapse the store's front), not tmpfs: the store and the pad are written with
// real bytes, the input and the key file are sparse. It needs about 4 GB free. The job's key
// file is chosen through the file dialog before the idle size is taken, so that case's idle
// size holds what the dialog left behind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/x_session.h"

namespace {

using tandrix::test::AccessibleObject;
using tandrix::test::BackgroundProgram;
using tandrix::test::XSession;

constexpr const char* kMainTitle = "Tandrix 1.4";
constexpr long long kInputBytes = 600LL * 1000 * 1000;
constexpr long long kStoreBytes = 2LL << 30;
constexpr long long kPadBytes = 256LL << 20;
constexpr long long kSmallStoreBytes = 1LL << 20;
constexpr long kLimitKiB = 32 * 1024;

namespace fs = std::filesystem;

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// A file of size bytes that holds no data blocks: its contents do not matter to the case.
void WriteSparse(const std::string& path, long long size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::trunc).close();
    fs::resize_file(path, static_cast<std::uintmax_t>(size));
}

// A file of size random bytes, every block really written, for the store and the pad whose
// bytes the program moves.
void WriteRandom(const std::string& path, long long size) {
    fs::create_directories(fs::path(path).parent_path());
    Run("head -c " + std::to_string(size) + " /dev/urandom > '" + path + "'");
}

long long SizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); -1 when the process is gone.
long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

// Sets the process's high-water mark of resident memory to its present size, so that VmHWM
// afterwards is the peak of what follows.
void ResetPeak(pid_t pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.close();
    if (!clear)
        throw std::runtime_error("cannot reset the peak of process " + std::to_string(pid));
}

// The resident size once the window has settled: two readings a second apart within 256 KiB
// of each other (the toolkit and the accessibility bridge keep allocating for a while after
// the window shows).
long IdleKiB(pid_t pid) {
    long before = StatusKiB(pid, "VmRSS");
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long now = StatusKiB(pid, "VmRSS");
        if (std::labs(now - before) <= 256)
            return now;
        before = now;
    }
    return before;
}

// The largest VmRSS seen while it runs, read every 10 ms: a check on VmHWM, which the kernel
// updates only at some points.
class RssSampler {
  public:
    explicit RssSampler(pid_t pid)
        : thread_([this, pid] {
              while (!stop_) {
                  max_ = std::max(max_.load(), StatusKiB(pid, "VmRSS"));
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~RssSampler() { Stop(); }
    long Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return max_;
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> max_{0};
    std::thread thread_;
};

struct Figures {
    std::string name;
    long idleKiB = 0;
    long peakKiB = 0;
    long sampledKiB = 0;
    double seconds = 0;
    std::string check;  // what the case's files show afterwards
};

class Bench {
  public:
    explicit Bench(std::string folder) : folder_(std::move(folder)) {}

    // One case in a fresh user folder: the program started with args, its window waited for
    // with the input loaded (the go button reading "Go!"), setUp done, the idle size taken,
    // then work; answers the figures.
    Figures Case(const std::string& name, const std::vector<std::string>& args,
                 const std::string& user, const std::function<std::string(pid_t)>& work,
                 const std::function<void(pid_t)>& setUp = {}) {
        BackgroundProgram program =
            session_.Start(TANDRIX_EXE, args, user, {{"TANDRIX_DRIVES", "C=/:fixed"}});
        const pid_t pid = program.pid();
        session_.WaitForWindow(kMainTitle, pid);
        session_.WaitForAccessible(pid, "push button", "Go!");
        if (setUp)
            setUp(pid);
        Figures figures;
        figures.name = name;
        figures.idleKiB = IdleKiB(pid);
        ResetPeak(pid);
        RssSampler sampler(pid);
        const auto start = std::chrono::steady_clock::now();
        figures.check = work(pid);
        figures.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.sampledKiB = sampler.Stop();
        figures.peakKiB = StatusKiB(pid, "VmHWM");
        session_.Screenshot(folder_ + "/" + name + ".png");
        program.Stop();
        return figures;
    }

    void Click(pid_t pid, const std::string& role, const std::string& name) {
        const AccessibleObject control =
            session_.WaitForAccessible(pid, role, name, {"showing", "enabled"});
        session_.Click(control.CenterX(), control.CenterY());
    }

    void WaitFor(pid_t pid, const std::string& role, const std::string& name,
                 const std::vector<std::string>& states) {
        session_.WaitForAccessible(pid, role, name, states, std::chrono::minutes(10));
    }

    // Chooses path as the key file through the key file's "Choose..." button and the file
    // dialog it opens: the path goes into the dialog's focused name field through the
    // accessibility bus, as a screen reader's user enters it.
    void ChooseKeyFile(pid_t pid, const std::string& path) {
        const std::vector<AccessibleObject> tree = session_.AccessibleTree(pid);
        const auto keyField = std::find_if(tree.begin(), tree.end(), [](const AccessibleObject& o) {
            return o.role == "text" && o.name == "File used to EnCrypt/DeCrypt";
        });
        const auto choose = std::find_if(keyField, tree.end(), [](const AccessibleObject& o) {
            return o.role == "push button" && o.name == "Choose...";
        });
        if (choose == tree.end())
            throw std::runtime_error("no Choose... button beside the key file field");
        session_.Click(choose->CenterX(), choose->CenterY());
        AccessibleObject field;
        tandrix::test::WaitUntil(
            [&] {
                for (const AccessibleObject& o : session_.AccessibleTree(pid)) {
                    if (o.role == "text" && o.Has("focused") && o.Has("editable") &&
                        o.Has("showing") && o.name != "File To EnCrypt/DeCrypt") {
                        field = o;
                        return true;
                    }
                }
                return false;
            },
            "the file dialog's name field");
        session_.SetText(pid, "text", field.name, path);
        session_.DoAction(pid, "push button", "Open", "Press");
        session_.WaitForAccessible(pid, "push button", "Go!", {"showing", "enabled"});
    }

    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
    XSession session_;
};

void Print(const Figures& f) {
    const long growth = f.peakKiB - f.idleKiB;
    std::printf(
        "%-34s idle %7.1f MB  peak %7.1f MB  growth %6.1f MB  (sampled %6.1f)  %s"
        "  %5.1f s  %s\n",
        f.name.c_str(), f.idleKiB / 1024.0, f.peakKiB / 1024.0, growth / 1024.0,
        (f.sampledKiB - f.idleKiB) / 1024.0, growth < kLimitKiB ? "under 32 MB" : "OVER 32 MB",
        f.seconds, f.check.c_str());
    std::fflush(stdout);
}

std::string Sizes(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string text;
    for (const auto& [label, path] : files)
        text += (text.empty() ? "" : ", ") + label + " " + std::to_string(SizeOf(path));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/work/bench-scratch/window-memory";
    // Further arguments pick cases by their folder names: create, take, fill, job.
    const std::vector<std::string> picked(argv + std::min(argc, 2), argv + argc);
    auto wanted = [&](const std::string& name) {
        return picked.empty() || std::find(picked.begin(), picked.end(), name) != picked.end();
    };
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const std::string missing = tandrix::test::MissingSessionTools();
        if (!missing.empty()) {
            std::fprintf(stderr, "missing: %s (scripts/install-deps.sh installs them)\n",
                         missing.c_str());
            return 1;
        }
        fs::remove_all(folder);
        fs::create_directories(folder);
        Bench bench(folder);
        std::printf(
            "Main window of %s (Qt backend under Xvfb), resident memory from "
            "/proc/<pid>/status;\ngrowth = VmHWM during the case - VmRSS idle with a "
            "%lld-byte input loaded; limit 32 MB.\n",
            TANDRIX_EXE, kInputBytes);

        // Each case has a folder of its own for the user data and the input; the key tools
        // write KeyFile.txt, and the job its output, into the input's folder.
        std::vector<Figures> all;
        auto user = [&](const std::string& name) { return folder + "/" + name; };
        auto input = [&](const std::string& name) {
            const std::string path = user(name) + "/in.bin";
            WriteSparse(path, kInputBytes);
            return path;
        };
        auto keyFile = [&](const std::string& name) { return user(name) + "/KeyFile.txt"; };
        auto store = [&](const std::string& name) {
            return user(name) + "/data/Orvantek/Random/keyblock.txt";
        };
        auto pad = [&](const std::string& name) {
            return user(name) + "/data/Orvantek/Tockwell/PAD.txt";
        };

        if (wanted("create")) {
            all.push_back(bench.Case(
                "Create, 600 MB input", {input("create")}, user("create"), [&](pid_t pid) {
                    bench.Click(pid, "push button", "Create");
                    bench.WaitFor(pid, "push button", "Go!", {"showing", "enabled"});
                    return Sizes({{"key", keyFile("create")}});
                }));
            Print(all.back());
            fs::remove_all(user("create"));
        }

        if (wanted("take")) {
            WriteRandom(store("take"), kStoreBytes);
            all.push_back(bench.Case(
                "KeyStore take, 2 GiB store", {input("take")}, user("take"), [&](pid_t pid) {
                    bench.Click(pid, "push button", "KeyStore");
                    bench.Click(pid, "push button", "Generate");
                    bench.WaitFor(pid, "push button", "Go!", {"showing", "enabled"});
                    return Sizes({{"key", keyFile("take")}, {"store", store("take")}});
                }));
            Print(all.back());
            fs::remove_all(user("take"));
        }

        if (wanted("fill")) {
            WriteRandom(store("fill"), kSmallStoreBytes);
            WriteRandom(pad("fill"), kPadBytes);
            all.push_back(bench.Case(
                "Fill from a 256 MiB pad", {input("fill")}, user("fill"), [&](pid_t pid) {
                    // The key is larger than the store, so the press fills the store first and
                    // then asks whether a short key will do.
                    bench.Click(pid, "push button", "KeyStore");
                    bench.WaitFor(pid, "push button", "Cancel", {"showing", "enabled"});
                    const std::string sizes =
                        Sizes({{"store", store("fill")}, {"pad", pad("fill")}});
                    bench.Click(pid, "push button", "Cancel");
                    return sizes;
                }));
            Print(all.back());
            fs::remove_all(user("fill"));
        }

        if (wanted("job")) {
            const std::string key = user("job") + "/key.txt";
            WriteSparse(key, kInputBytes);
            const std::string jobInput = input("job");
            all.push_back(bench.Case(
                "XOR job, 600 MB file and key", {jobInput}, user("job"),
                [&](pid_t pid) {
                    bench.Click(pid, "push button", "Go!");
                    // The job ends with a prompt saying how long it took.
                    bench.WaitFor(pid, "push button", "OK", {"showing", "enabled"});
                    std::string sizes;
                    for (const auto& entry : fs::directory_iterator(user("job"))) {
                        if (entry.is_regular_file() && entry.path() != jobInput &&
                            entry.path() != key)
                            sizes += entry.path().filename().string() + " " +
                                     std::to_string(entry.file_size()) + " ";
                    }
                    bench.Click(pid, "push button", "OK");
                    return "output " + sizes;
                },
                [&](pid_t pid) { bench.ChooseKeyFile(pid, key); }));
            Print(all.back());
            fs::remove_all(user("job"));
        }

        bool over = false;
        for (const Figures& f : all) over = over || f.peakKiB - f.idleKiB >= kLimitKiB;
        std::printf("%s\n", over ? "At least one case grows by 32 MB or more."
                                 : "Every case grows by less than 32 MB.");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window_memory_bench: %s\n", error.what());
        return 1;
    }
}
