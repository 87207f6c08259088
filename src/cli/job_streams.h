// A job's input from standard input or a pipe, and its output to standard output. The job
// reads a file whose length it knows first and writes a file it renames into place, so a
// pipe is spooled to an unnamed temporary file, and an output for standard output is made in
// a private temporary folder, copied out and removed.
#pragma once

#include <string>

#include "cli/cli.h"
#include "platform/spool.h"

namespace tandrix::cli {

// What seal, open and xor are asked to read from, and write to, besides files.
struct StreamRequest {
    bool opening = false;  // open: the input is a container
    bool sealing = false;  // seal: the name is stored, so standard input needs --name
    bool toStandardOutput = false;
};

// The files that stand for the streams of one job while it runs; they go when it goes.
class JobStreams {
  public:
    // Makes the path the job reads for given: as given for a file; for "-" (standard input)
    // or a FIFO, a link named after the data to its spooled bytes, and fallbackFolder the
    // folder outputs go by default. Answers 0, or the status after saying why not.
    int TakeInput(const std::string& given, const StreamRequest& request, const Arguments& parsed,
                  std::string& path, std::string& fallbackFolder);
    // The folder a job for standard output writes into; empty (after saying so) when none.
    std::string OutputFolder();
    // Writes the finished output at path to standard output; its status.
    static int CopyOut(const std::string& path);

  private:
    platform::PrivateFolder folder_;
    platform::Spool spool_;
};

// Whether words name standard input or output: "-".
inline bool IsStandardStream(const std::string& word) {
    return word == "-";
}

}  // namespace tandrix::cli
