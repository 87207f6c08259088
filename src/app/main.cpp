#include "app/startup.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    platform::InitialiseProcess(argc, argv);
    tandrix::StartProgram();
}
