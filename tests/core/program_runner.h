// Runs the built program as a real subprocess (no shell) and collects what it leaves behind.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandrix::test {

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// An environment change for the child: a value, or nullopt to remove the variable.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Starts program with args (argv[0] is the program itself), the current environment less
// every variable that would let a window open, plus the changes; in folder when it is not
// empty. Waits for the end and answers status, stdout and stderr.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<EnvChange>& env = {}, const std::string& folder = "");

// A fresh folder under $TMPDIR or /tmp, removed with everything in it on destruction.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

}  // namespace tandrix::test
