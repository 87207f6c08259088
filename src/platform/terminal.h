// The standard streams as a command-line program sees them: whether one is a terminal, and
// reading a secret line from standard input. Not calls of the original platform, which had
// no console program.
#pragma once

#include "platform/secret_memory.h"

namespace platform {

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// Reads a secret from standard input into text. From a terminal: one line, read with the
// echo turned off (prompt shown on stderr first, and the echo restored however the read
// ends: SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run by their signal once it is back). A
// stop (Ctrl+Z) gives the echo back, stops, and on continuing turns it off again, drops what
// was typed and asks again. From a pipe or a file: everything up to its end, of which about
// the first MiB is kept. One trailing line feed is dropped in both cases. False when standard
// input cannot be read or the terminal's echo cannot be turned off.
bool ReadSecretFromStandardInput(const char* prompt, SecretString& text);
// As ReadSecretFromStandardInput, but a terminal is asked twice: prompt, then again, and
// matched says whether both lines were the same (text is the first). A stop at either asks
// from prompt again; an ending signal at either ends the run as at the first. From a pipe or
// a file it reads once, and matched is true.
bool ReadConfirmedSecretFromStandardInput(const char* prompt, const char* again, SecretString& text,
                                          bool& matched);

// Asks question on stderr with " [y/N] " and reads one line of the answer from standard
// input, which must be a terminal: TRUE only for "y" or "yes" (any case). FALSE for any other
// answer, an end of input, or standard input that is no terminal (then nothing is asked).
bool ConfirmOnTerminal(const char* question);

// The number of processors this process may run on; at least 1.
unsigned ProcessorCount();

}  // namespace platform
