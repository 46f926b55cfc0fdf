// Stands in for the game (or any started program) in the Windows tests: each start records
// its current directory and its command line into the folder named after "#records:" at the
// end of its own file, where the test appended it. When that folder holds "block", it then
// waits for "release" before writing "finished".
#include <windows.h>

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

    if (exists(records + "\\block")) {
        while (!exists(records + "\\release"))
            ::Sleep(20);
        writeFile(records + "\\finished", "");
    }
    return 0;
}
