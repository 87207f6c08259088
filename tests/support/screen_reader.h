// Orca, the screen reader, listening in a test's own desktop session (support/x_session.h),
// with a settings folder of its own and its own speech server, and everything it says
// recorded.
//
// What Orca says is read from its debug log, where every utterance is one "SPEECH OUTPUT"
// entry whether or not the speech server kept up with it (a new utterance interrupts the one
// being spoken, so what the speech server hands on is not every one). The speech server is
// speech-dispatcher with an output module that only writes the text to a file, so Orca runs
// as it does for a user, with speech on.
//
//     XSession session;
//     ScreenReader orca(session, folder.Path("orca"));   // waits for "Screen reader on."
//     BackgroundProgram app = session.Start(TANDRIX_EXE, {input}, userRoot);
//     std::size_t mark = orca.Said();
//     session.Key(window, "Tab");
//     orca.WaitToHear("push button", mark);                // an utterance said after the mark
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/x_session.h"

namespace tandrix::test {

// The programs a screen reader test needs that this machine lacks, separated by blanks; empty
// when all are there. scripts/install-deps.sh installs them.
std::string MissingScreenReaderTools();

class ScreenReader {
  public:
    // Starts the speech server and Orca in the session, their settings and logs in folder,
    // and waits until Orca has said that it is on.
    ScreenReader(XSession& session, const std::string& folder);
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Every utterance so far, in the order said.
    std::vector<std::string> Spoken() const;
    // How many utterances so far: a mark for the waits below.
    std::size_t Said() const { return Spoken().size(); }
    // The utterances from the mark on.
    std::vector<std::string> SpokenSince(std::size_t mark) const;
    // Waits until an utterance from the mark on holds text; answers that utterance.
    std::string WaitToHear(const std::string& text, std::size_t mark = 0) const;
    // How many releases of the key (an X key name: "End", "Tab") Orca has handled so far. Orca
    // handles keys in the order pressed, and a key's echo depends on where the focus is when
    // it is handled: a walk that waits for a key after the ones it typed knows that those
    // were heard where they were typed.
    int KeysHandled(const std::string& key) const;
    // The utterances so far, one a line, for a failure's message.
    std::string Transcript(std::size_t mark = 0) const;

  private:
    std::string folder_;
    std::string log_;
    // In start order: the speech server ends after the reader that talks to it.
    BackgroundProgram speech_;
    BackgroundProgram reader_;
};

}  // namespace tandrix::test
