// Core files in a scratch folder: whether this machine writes them there, and which it wrote.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace tandrix::test {

// The process's core file limit, lifted as far as it goes for the programs it starts, and put
// back when this goes.
class CoreFileLimit {
  public:
    CoreFileLimit();
    ~CoreFileLimit();
    CoreFileLimit(const CoreFileLimit&) = delete;
    CoreFileLimit& operator=(const CoreFileLimit&) = delete;

  private:
    rlimit before_{};
};

// Why a crash in controlFolder (made for it) would leave no core file there whatever the
// program, or nullopt when a plain dumpable program leaves one: core_pattern is a plain name,
// fs.suid_dumpable keeps non-dumpable programs from dumping, the limit is lifted (the caller
// holds a CoreFileLimit), and a shell ended by SIGSEGV in controlFolder left its core file.
std::optional<std::string> CoreFilesNotWritten(const std::string& controlFolder);

// The core files in folder ("core", or "core.PID" where the kernel adds the number).
std::vector<std::string> CoreFiles(const std::string& folder);

// A core file's path, and whether it holds secret, for a failure message.
std::string DescribeCoreFile(const std::string& core, const std::string& secret);

}  // namespace tandrix::test
