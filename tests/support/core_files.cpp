/*
 * Finds out, before a test relies on core files, whether a crash would leave one at all. The
 * kernel settings and the soft limit are read first; only when they allow a dump does a shell kill
 * itself in the control folder, which is then searched for names that begin with "core". Child
 * processes inherit the limit, so a CoreFileLimit must be alive when they start.
 */
#include "support/core_files.h"

#include <signal.h>

#include <chrono>
#include <filesystem>

#include "support/files.h"
#include "support/program_runner.h"

namespace tandrix::test {

namespace fs = std::filesystem;

CoreFileLimit::CoreFileLimit() {
    getrlimit(RLIMIT_CORE, &before_);
    rlimit lifted{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_CORE, &lifted) != 0) {
        // Raising the hard limit takes privilege. Without it the soft limit can still climb to the
        // old hard one: soft 0 with hard unlimited becomes unlimited.
        lifted.rlim_cur = before_.rlim_max;
        lifted.rlim_max = before_.rlim_max;
        setrlimit(RLIMIT_CORE, &lifted);
    }
}

CoreFileLimit::~CoreFileLimit() {
    setrlimit(RLIMIT_CORE, &before_);
}

std::optional<std::string> CoreFilesNotWritten(const std::string& controlFolder) {
    const std::string pattern = ReadBytes("/proc/sys/kernel/core_pattern");
    if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos)
        return "core files do not go to the current folder here: core_pattern is " + pattern;
    // The match is at position 0 only, so the file's text "1\n" counts and "0\n" or "2\n" does
    // not.
    if (ReadBytes("/proc/sys/fs/suid_dumpable").rfind('1', 0) == 0)
        return "fs.suid_dumpable is 1: the kernel dumps non-dumpable programs too";
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY)
        return "the core file limit cannot be lifted here";
    fs::create_directories(controlFolder);
    BackgroundOptions options;
    options.folder = controlFolder;
    BackgroundProgram shell = StartBackground("sh", {"-c", "kill -SEGV $$"}, {}, options);
    // A program ended by a signal gives -1, while a timeout gives nullopt, so a shell that hangs
    // fails this comparison too.
    if (shell.WaitForExit(std::chrono::seconds(60)) != std::optional<int>(-1) ||
        shell.signal() != SIGSEGV)
        return "the control shell did not end by SIGSEGV";
    if (CoreFiles(controlFolder).empty())
        return "a dumpable program leaves no core file here either";
    return std::nullopt;
}

std::vector<std::string> CoreFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("core", 0) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

std::string DescribeCoreFile(const std::string& core, const std::string& secret) {
    const bool holds = ReadBytes(core).find(secret) != std::string::npos;
    return "core file " + core + (holds ? ", which holds the key" : "");
}

}  // namespace tandrix::test
