// Speed and memory of the key tools, side by side with the system's own tools in the same
// rounds: the analyser against `cat file > /dev/null` (and `ent` when it is installed) on a
// page-cached 1 GiB random file, and the generator against `head -c 256M /dev/urandom`.
// It drives the same functions the buttons call, without a window.
//
//     keys_bench [rounds] [folder]     (default 5 rounds in /dev/shm)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "keys/key_analyser.h"
#include "keys/key_generator.h"
#include "ui/key_generator_presenter.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The high-water mark of this process's resident memory, in KiB.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Writing into memory freed moments ago is slower on these machines, so every timed write of
// n bytes meets memory that a scratch file of n bytes has just been through.
void Scratch(const std::string& folder, const char* size) {
    Run("head -c " + std::string(size) + " /dev/zero > " + folder + "/scratch && rm " + folder +
        "/scratch");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string pattern = std::string(argc > 2 ? argv[2] : "/dev/shm") + "/keys-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::string file = folder + "/random.bin";
    const bool haveEnt = std::system("command -v ent > /dev/null 2>&1") == 0;

    std::printf("rounds %d, folder %s\n", rounds, folder.c_str());
    Run("head -c 1G /dev/urandom > " + file);
    Run("cat " + file + " > /dev/null");

    // The analyser: reading and counting a 1 GiB file.
    const long residentBefore = PeakResidentKiB();
    std::vector<double> analyser, cat, ent, analyserPerCat;
    std::uint32_t score = 0;
    for (int r = 0; r < rounds; ++r) {
        const double c = Seconds([&] { Run("cat " + file + " > /dev/null"); });
        const double a = Seconds([&] { score = tandrix::AssessKeyFile(file.c_str()).score; });
        cat.push_back(c);
        analyser.push_back(a);
        analyserPerCat.push_back(a / c);
        // ent runs at tens of MB/s: one round is enough to place it.
        if (haveEnt && r == 0) {
            ent.push_back(Seconds([&] { Run("ent " + file + " > /dev/null"); }));
        }
    }
    const long residentAfter = PeakResidentKiB();
    const double gib = 1024.0 * 1024.0 * 1024.0;
    std::printf("analyser: %.3f s (%.2f GB/s), score %u\n", Median(analyser),
                gib / Median(analyser) / 1e9, score);
    std::printf("cat > /dev/null: %.3f s (%.2f GB/s)\n", Median(cat), gib / Median(cat) / 1e9);
    std::printf("analyser / cat: %.2f (median of the rounds' ratios)\n", Median(analyserPerCat));
    if (haveEnt) {
        std::printf("ent: %.3f s; ent / analyser: %.1f\n", ent[0], ent[0] / Median(analyser));
    } else {
        std::printf("ent: not installed, column skipped\n");
    }
    std::printf("analyser memory: peak resident grew by %ld KiB (block %u bytes)\n",
                residentAfter - residentBefore, tandrix::kAnalyserBlock);

    // Counting alone, on a block that stays in memory.
    {
        std::vector<std::uint8_t> block(tandrix::kAnalyserPiece);
        std::ifstream(file, std::ios::binary)
            .read(reinterpret_cast<char*>(block.data()), static_cast<long>(block.size()));
        tandrix::ByteCounts counts;
        std::uint8_t previous = 1;
        const int passes = 50;
        const double t = Seconds([&] {
            for (int i = 0; i < passes; ++i) {
                tandrix::CountBytes(block.data(), block.size(), &previous, &counts);
            }
        });
        std::printf("counting alone: %.2f GB/s (repeats %u)\n",
                    passes * static_cast<double>(block.size()) / t / 1e9, counts.repeats);
    }
    std::filesystem::remove(file);

    // The generator: a 256 MiB key against head from the kernel's generator.
    const std::string keyFolder = folder + "/out";
    std::filesystem::create_directories(keyFolder);
    tandrix::App().outputDir = keyFolder;
    tandrix::App().dataLength = (256u << 20) - 1;
    std::vector<double> generator, head, generatorPerHead;
    for (int r = 0; r < rounds; ++r) {
        Scratch(folder, "256M");
        const double h =
            Seconds([&] { Run("head -c 256M /dev/urandom > " + folder + "/head.bin"); });
        std::filesystem::remove(folder + "/head.bin");
        Scratch(folder, "256M");
        const double g = Seconds([&] { tandrix::GenerateKey(nullptr); });
        if (std::filesystem::file_size(keyFolder + "/KeyFile.txt") != (256u << 20)) {
            std::fprintf(stderr, "the key has the wrong size\n");
            return 1;
        }
        std::filesystem::remove(keyFolder + "/KeyFile.txt");
        head.push_back(h);
        generator.push_back(g);
        generatorPerHead.push_back(g / h);
    }
    std::printf("generator: %.3f s; head -c 256M /dev/urandom: %.3f s\n", Median(generator),
                Median(head));
    std::printf("generator / head: %.2f (median of the rounds' ratios)\n",
                Median(generatorPerHead));

    std::filesystem::remove_all(folder);
    return 0;
}
