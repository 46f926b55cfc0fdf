// Stands in for the game (or any started program) in the Windows tests: each start records
// its current directory and its command line into the folder named after "#records:" at the
// end of its own file, where the test appended it. When that folder holds "block", it then
// waits for "release" before writing "finished"; with "serve" it acts as a dedicated server's
// console, and with "fail" as a server that cannot load its map.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
bool exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string readFile(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    for (DWORD got = 0; ::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0;)
        bytes.append(buffer, got);
    ::CloseHandle(h);
    return bytes;
}

// The folder the test appended to this program's file.
std::string recordsFolder(const std::string& self) {
    const std::string bytes = readFile(self);
    const std::string marker = "\n#records:";
    const std::size_t at = bytes.rfind(marker);
    if (at == std::string::npos) return {};
    const std::size_t start = at + marker.size();
    return bytes.substr(start, bytes.find('\n', start) - start);
}

void writeFile(const std::string& path, const std::string& text) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(h);
}
// A dedicated server's console on the standard streams, as the POSIX fake's.
int serve(const char* commandLine, const std::string& records) {
    std::printf("Fake dedicated server 1.0\nStarted with: %s\n", commandLine);
    std::fflush(stdout);
    bool stubborn = false;
    char line[1024];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command = line;
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        if (command == "status") {
            std::puts("map              : q2dm1");
        } else if (command.rfind("echo ", 0) == 0) {
            std::puts(command.c_str() + 5);
        } else if (command.rfind("serverrecord ", 0) == 0) {
            std::printf("recording to demos/%s.dm2.\n", command.c_str() + 13);
        } else if (command == "serverstop") {
            std::puts("Recording completed.");
        } else if (command == "hang") {
            stubborn = true;
        } else if (command == "quit" && !stubborn) {
            std::puts("Server quit");
            writeFile(records + "\\finished", "");
            return 0;
        } else if (command != "quit") {
            std::printf("Unknown command \"%s\"\n", command.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

int main() {
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string records = recordsFolder(self);
    if (records.empty()) return 1;
    char cwd[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, cwd);

    const std::string id = std::to_string(::GetCurrentProcessId());
    const std::string temporary = records + "\\.start-" + id;
    writeFile(temporary, std::string(cwd) + "\n" + ::GetCommandLineA() + "\n");
    ::MoveFileA(temporary.c_str(), (records + "\\start-" + id).c_str());

    if (exists(records + "\\serve")) return serve(::GetCommandLineA(), records);
    if (exists(records + "\\fail")) {
        std::fputs("ERROR: Couldn't load maps/q2dm1.bsp\n", stderr);
        return 1;
    }
    if (exists(records + "\\block")) {
        while (!exists(records + "\\release"))
            ::Sleep(20);
        writeFile(records + "\\finished", "");
    }
    return 0;
}
