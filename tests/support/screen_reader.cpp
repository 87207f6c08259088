#include "support/screen_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/files.h"

namespace tandrix::test {

namespace {

constexpr const char* kOrca = "/usr/bin/orca";
constexpr const char* kSpeechServer = "/usr/bin/speech-dispatcher";
constexpr const char* kGenericModule = "/usr/lib/speech-dispatcher-modules/sd_generic";
constexpr const char* kUtterance = "SPEECH OUTPUT: '";

// The speech server's own configuration: one output module, which appends each text it is
// given to a file and plays nothing. Audio goes to libao's null driver (see the home folder's
// .libao), as the server opens its audio output whatever the module does.
void WriteSpeechConfiguration(const std::string& folder) {
    WriteBytes(folder + "/speechd.conf",
               "LogLevel 3\n"
               "LogDir \"" +
                   folder +
                   "\"\n"
                   "AudioOutputMethod \"libao\"\n"
                   "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
                   "DefaultModule recorder\n");
    WriteBytes(folder + "/modules/recorder.conf",
               "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " + folder +
                   "/spoken.txt\"\n"
                   "AddVoice \"en\" \"MALE1\" \"recorder\"\n");
}

// Orca's debug log is written through a buffer, so an utterance could wait there for later
// ones; the settings folder's customisations make every line reach the file as it is said,
// and keep the log to its informative entries.
constexpr const char* kCustomizations = R"(import orca.debug
if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
orca.debug.debugLevel = orca.debug.LEVEL_INFO
)";

// The utterances of a debug log: each entry starts with its time ("19:12:15.760619 - "), and
// the lines of an entry after its first start with blanks.
std::vector<std::string> Utterances(const std::string& log) {
    std::vector<std::string> entries;
    std::istringstream in(log.substr(0, log.rfind('\n') + 1));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == ' ' && !entries.empty())
            entries.back() += "\n" + line.substr(line.find_first_not_of(' '));
        else
            entries.push_back(line);
    }
    std::vector<std::string> said;
    for (const std::string& entry : entries) {
        const std::size_t start = entry.find(kUtterance);
        if (start == std::string::npos)
            continue;
        const std::size_t from = start + std::string(kUtterance).size();
        // The voice follows the text's closing quote: a name (" voice=uppercase"), then its
        // settings ("{'established': False}").
        std::size_t end = std::string::npos;
        for (const char* voice : {"' voice=", "'{", "' {"})
            end = std::min(end, entry.find(voice, from));
        if (end == std::string::npos || end < from)
            continue;
        said.push_back(entry.substr(from, end - from));
    }
    return said;
}

}  // namespace

std::string MissingScreenReaderTools() {
    std::string names;
    for (const char* program : {kOrca, kSpeechServer, kGenericModule}) {
        if (access(program, X_OK) != 0)
            names += std::string(names.empty() ? "" : " ") + program;
    }
    return names;
}

ScreenReader::ScreenReader(XSession& session, const std::string& folder)
    : folder_(folder), log_(folder + "/orca-debug.log") {
    const std::string speech = folder_ + "/speech";
    const std::string user = folder_ + "/user";
    const std::string settings = folder_ + "/settings";
    WriteSpeechConfiguration(speech);
    WriteBytes(user + "/home/.libao", "default_driver=null\n");
    WriteBytes(settings + "/orca-customizations.py", kCustomizations);
    const std::string socket = speech + "/socket";
    speech_ = session.Start(kSpeechServer,
                            {"--run-single", "--timeout", "0", "--config-dir", speech,
                             "--communication-method", "unix_socket", "--socket-path", socket},
                            user);
    WaitUntil(
        [&] {
            if (!speech_.Running())
                throw std::runtime_error("the speech server ended: " + speech_.Output());
            return Exists(socket);
        },
        "the speech server");
    // Orca refuses to start beside another Orca of the same user (it asks pgrep), though each
    // test's desktop has an accessibility bus of its own: this Orca's pgrep finds none, so
    // tests of other builds on the machine do not stop it.
    const std::string bin = folder_ + "/bin";
    WriteBytes(bin + "/pgrep", "#!/bin/sh\nexit 1\n");
    ::chmod((bin + "/pgrep").c_str(), 0755);
    const char* path = std::getenv("PATH");
    reader_ =
        session.Start(kOrca, {"--user-prefs", settings, "--debug", "--debug-file", log_}, user,
                      {{"SPEECHD_ADDRESS", "unix_socket:" + socket},
                       {"PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")}});
    try {
        WaitToHear("Screen reader on.");
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(e.what()) + "\nOrca wrote: " + reader_.Output());
    }
}

std::vector<std::string> ScreenReader::Spoken() const {
    return Utterances(ReadBytes(log_));
}

std::vector<std::string> ScreenReader::SpokenSince(std::size_t mark) const {
    std::vector<std::string> said = Spoken();
    said.erase(said.begin(),
               said.begin() + static_cast<std::ptrdiff_t>(std::min(mark, said.size())));
    return said;
}

std::string ScreenReader::WaitToHear(const std::string& text, std::size_t mark) const {
    std::string heard;
    try {
        WaitUntil(
            [&] {
                for (const std::string& s : SpokenSince(mark)) {
                    if (s.find(text) != std::string::npos) {
                        heard = s;
                        return true;
                    }
                }
                return false;
            },
            "Orca to say \"" + text + "\"");
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(e.what()) + "; it said:\n" + Transcript(mark));
    }
    return heard;
}

int ScreenReader::KeysHandled(const std::string& key) const {
    const std::string log = ReadBytes(log_);
    const std::string entry = "^^^^^ PROCESS ATSPI_KEY_RELEASED_EVENT: '" + key + "'";
    int count = 0;
    for (std::size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1))
        ++count;
    return count;
}

std::string ScreenReader::Transcript(std::size_t mark) const {
    std::string text;
    for (const std::string& s : SpokenSince(mark)) text += "  " + s + "\n";
    return text;
}

}  // namespace tandrix::test
