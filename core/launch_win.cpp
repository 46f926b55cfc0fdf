#include "launch.h"

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

namespace core {

// The shell finds programs itself; nothing to pin on Windows.
void pinWineProgram() {}

LaunchResult launchProgram(const LaunchRequest& request, void* ownerWindow) {
    // Texts are passed whole, also beyond 79 characters; an empty argument text goes as an
    // empty string, not as a null pointer.
    const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteA(
        static_cast<HWND>(ownerWindow), nullptr, request.program.c_str(), request.arguments.c_str(),
        request.workingDirectory.c_str(), SW_SHOWNORMAL));
    return {result > 32, {}}; // the shell tells the user itself why a start failed
}

} // namespace core
