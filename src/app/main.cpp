/*
 * Protects process memory before the arguments, which may hold a key string, are handed over.
 */
#include "app/startup.h"
#include "platform/process.h"
#include "platform/secret_memory.h"

int main(int argc, char** argv) {
    platform::ProtectProcessMemory();
    platform::InitialiseProcess(argc, argv);
    tandrix::StartProgram();
}
