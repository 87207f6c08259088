// Speed and memory of the key tools, side by side with the system's own tools in the same
// rounds: the analyser against `cat file > /dev/null` (and `ent` when it is installed) on a
// page-cached 1 GiB random file, and the generator against `head -c 256M /dev/urandom`.
// It drives the same functions the buttons call, without a window.
//
//     keys_bench [rounds] [folder]     (default 5 rounds in /dev/shm)
//
// The key store, on a 2 GiB store in a folder that must be on ext4 or xfs (tmpfs cannot
// collapse a file's front): a take of 1 MiB and of 64 MiB against `head -c N /dev/urandom > f`,
// a fill of a 256 MiB pad against `cat pad >> store`, and a generated 1 GiB key against
// `head -c 1G /dev/urandom > f`, with the peak resident memory of the whole run:
//
//     keys_bench store [rounds] [folder]     (default 3 rounds in /work/bench-scratch)
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "keys/key_analyser.h"
#include "keys/key_file.h"
#include "keys/key_generator.h"
#include "keys/key_store.h"
#include "ui/app_state.h"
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
// Everything written before is flushed first, so that no write-back of an earlier case runs
// during the timed one.
void Scratch(const std::string& folder, const char* size) {
    Run("head -c " + std::string(size) + " /dev/zero > " + folder + "/scratch && rm " + folder +
        "/scratch && sync");
}

// Peak resident memory of this process, from the kernel's accounting, in KiB.
long MaxResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Paired {
    std::vector<double> ours, theirs, ratio;
    void Add(double o, double t) {
        ours.push_back(o);
        theirs.push_back(t);
        ratio.push_back(o / t);
    }
    void Print(const char* what, const char* against) const {
        std::printf("%-22s %8.3f s   %-32s %8.3f s   ratio %.2f\n", what, Median(ours), against,
                    Median(theirs), Median(ratio));
    }
};

std::uint64_t SizeOf(const std::string& path) {
    return std::filesystem::file_size(path);
}

int StoreBench(int rounds, const std::string& base) {
    std::filesystem::create_directories(base);
    std::string pattern = base + "/store-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    std::filesystem::create_directories(folder + "/data/Orvantek/Random");
    std::filesystem::create_directories(folder + "/data/Orvantek/Tockwell");
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);
    tandrix::App().outputDir = out;
    const std::string store = tandrix::KeyStorePath();
    const std::string pad = tandrix::FirstPadPath();
    std::printf("rounds %d, folder %s\n", rounds, folder.c_str());
    Run("head -c 2G /dev/urandom > " + store);
    Run("head -c 256M /dev/urandom > " + folder + "/pad.source");
    const long residentBefore = MaxResidentKiB();

    Paired take1, take1Synced, take64, take64Synced, fill, fillSynced, generate, generateSynced;
    // head's file flushed, as every file the store's operations write is.
    const auto headSynced = [&](const char* label) {
        Scratch(folder, label);
        const double h = Seconds([&] {
            Run("head -c " + std::string(label) + " /dev/urandom > " + folder +
                "/head.bin && sync " + folder + "/head.bin");
        });
        std::filesystem::remove(folder + "/head.bin");
        return h;
    };
    const auto take = [&](std::uint32_t size, Paired& into, Paired& intoSynced, const char* label) {
        tandrix::App().dataLength = size - 1;
        tandrix::MeasureKeyStore(tandrix::App());
        const double hs = headSynced(label);
        Scratch(folder, label);
        const double h = Seconds([&] {
            Run("head -c " + std::string(label) + " /dev/urandom > " + folder + "/head.bin");
        });
        std::filesystem::remove(folder + "/head.bin");
        Scratch(folder, label);
        tandrix::KeyTake taken;
        const double t = Seconds([&] {
            taken = tandrix::TakeKeyFromStore(tandrix::App(), out + "/KeyFile.txt",
                                              tandrix::App().dataLength);
        });
        if (taken.result != tandrix::KeyTakeResult::kTaken ||
            SizeOf(out + "/KeyFile.txt") != size) {
            std::fprintf(stderr, "the take failed\n");
            std::exit(1);
        }
        std::filesystem::remove(out + "/KeyFile.txt");
        into.Add(t, h);
        intoSynced.Add(t, hs);
    };
    for (int r = 0; r < rounds; ++r) {
        take(1u << 20, take1, take1Synced, "1M");
        take(64u << 20, take64, take64Synced, "64M");

        // The fill: the pad appended to the store and emptied, against cat appending a copy
        // of it to a file of its own.
        Run("cp " + folder + "/pad.source " + pad);
        Run("cp " + folder + "/pad.source " + folder + "/pad.copy");
        Run("cat /dev/null > " + folder + "/cat.target");
        Scratch(folder, "256M");
        const double c =
            Seconds([&] { Run("cat " + folder + "/pad.copy >> " + folder + "/cat.target"); });
        std::filesystem::remove(folder + "/cat.target");
        // The fill flushes the store before it empties the pad; so does this cat.
        Run("cat /dev/null > " + folder + "/cat.target");
        Scratch(folder, "256M");
        const double cs = Seconds([&] {
            Run("cat " + folder + "/pad.copy >> " + folder + "/cat.target && sync " + folder +
                "/cat.target");
        });
        std::filesystem::remove(folder + "/cat.target");
        const std::uint64_t before = SizeOf(store);
        Scratch(folder, "256M");
        const double f = Seconds([&] { tandrix::RefillKeyStore(tandrix::App()); });
        if (SizeOf(store) != before + (256u << 20) || SizeOf(pad) != 0) {
            std::fprintf(stderr, "the fill failed\n");
            return 1;
        }
        fill.Add(f, c);
        fillSynced.Add(f, cs);

        // A generated key of 1 GiB.
        tandrix::App().dataLength = (1u << 30) - 1;
        Scratch(folder, "1G");
        const double h = Seconds([&] { Run("head -c 1G /dev/urandom > " + folder + "/head.bin"); });
        std::filesystem::remove(folder + "/head.bin");
        Scratch(folder, "1G");
        const tandrix::KeyRandomSource source;
        tandrix::WrittenKeyFile written;
        const double g = Seconds([&] {
            written = tandrix::WriteKeyFileFrom(
                tandrix::App().outputDir.View(),
                [&source](std::span<std::byte> block) { return source.Fill(block); },
                tandrix::NextPowerOfTwo(tandrix::App().dataLength));
        });
        if (written.result != tandrix::KeyFileWrite::kWritten ||
            SizeOf(out + "/KeyFile.txt") != (1u << 30)) {
            std::fprintf(stderr, "the generation failed\n");
            return 1;
        }
        std::filesystem::remove(out + "/KeyFile.txt");
        generate.Add(g, h);
        generateSynced.Add(g, headSynced("1G"));
    }
    std::printf("store %.0f MiB at the end\n", static_cast<double>(SizeOf(store)) / (1 << 20));
    take1.Print("take 1 MiB", "head -c 1M /dev/urandom > f");
    take1Synced.Print("take 1 MiB", "... && sync f");
    take64.Print("take 64 MiB", "head -c 64M /dev/urandom > f");
    take64Synced.Print("take 64 MiB", "... && sync f");
    fill.Print("fill 256 MiB pad", "cat pad >> f");
    fillSynced.Print("fill 256 MiB pad", "... && sync f");
    generate.Print("generate 1 GiB key", "head -c 1G /dev/urandom > f");
    generateSynced.Print("generate 1 GiB key", "... && sync f");
    std::printf("peak resident memory: %ld KiB (%ld KiB before the store cases)\n",
                MaxResidentKiB(), residentBefore);
    std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "store") {
        return StoreBench(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3,
                          argc > 3 ? argv[3] : "/work/bench-scratch");
    }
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
        const double a = Seconds(
            [&] { score = tandrix::AssessKeyFile(file.c_str(), tandrix::App().dataLength).score; });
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
