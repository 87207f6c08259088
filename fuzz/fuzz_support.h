// What every fuzz target shares: a folder of its own, emptied before each input, and whole
// files as byte strings.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace tandrix::fuzzing {

// Standard error as it was when the program started: the fuzzers are run with their own
// stderr closed (the code under test writes its prompts there), and a broken property must
// still be told.
inline const int kReportFd = ::dup(2);

// Stops the run with a message; libFuzzer counts the abort as a crash and keeps the input.
[[noreturn]] inline void Fail(const char* what) {
    const std::string text = std::string("property broken: ") + what + "\n";
    if (::write(kReportFd >= 0 ? kReportFd : 2, text.data(), text.size()) < 0) {
        // Nothing more can be told.
    }
    std::abort();
}
inline void Check(bool holds, const char* what) {
    if (!holds)
        Fail(what);
}

// A folder made once per process under $TMPDIR (or /tmp), removed at exit.
class WorkFolder {
  public:
    WorkFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tandrix-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail("mkdtemp");
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Empties the folder, leaving the folder itself.
    void Clear() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

    // Every name in the folder and below, relative to it.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            names.insert(std::filesystem::relative(it->path(), path_).string());
        }
        return names;
    }

  private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good())
        Fail("writing a fuzz input file");
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes values off the front of the input, then hands out what is left.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}
    std::uint8_t Byte() {
        if (bytes_.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    std::uint32_t Word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
        return v;
    }
    std::string_view Take(std::size_t n) {
        const std::string_view part = bytes_.substr(0, n);
        bytes_.remove_prefix(part.size());
        return part;
    }
    std::string_view Rest() const { return bytes_; }
    std::size_t Left() const { return bytes_.size(); }

  private:
    std::string_view bytes_;
};

}  // namespace tandrix::fuzzing
