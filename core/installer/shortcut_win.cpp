/*
 * Finds the launcher's place in the all-users Start menu and writes shortcuts through the shell's
 * COM objects. startMenuFile() yields a path or an empty string, while create() fills a link in
 * memory and saves it to the path it is given. A failing HRESULT in create() goes to failed(),
 * which throws it as an Error.
 */
#include "core/installer/shortcut.h"

#include "core/errors.h"
#include "core/files/file.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

namespace core::shortcut {

namespace {

// The shell's wide names of a path in the code page that core speaks.
std::wstring wide(const std::string& path) {
    return toPath(path).native();
}

/** COM for this thread while it lives. */
struct Com {
    // S_FALSE, for a thread that already has COM, also counts as success and must be balanced by
    // CoUninitialize; a failed call, such as RPC_E_CHANGED_MODE, must not be.
    Com() : ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~Com() {
        if (ok) ::CoUninitialize();
    }
    bool ok;
};

[[noreturn]] void failed(const std::string& shortcut, HRESULT result) {
    char* text = nullptr;
    ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = text ? text : "error " + std::to_string(static_cast<long>(result));
    if (text) ::LocalFree(text);
    // System messages usually end in a full stop and a line break, which would trail the one-line
    // error.
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    throw Error("Cannot create the shortcut " + shortcut + ": " + reason);
}

} // namespace

std::string startMenuFile() {
    PWSTR folder = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_CommonPrograms, KF_FLAG_CREATE, nullptr, &folder)))
        return {};
    const std::string path = pathText(folder) + "\\Tarnwick.lnk";
    ::CoTaskMemFree(folder);
    return path;
}

void create(const std::string& shortcut, const std::string& program, const std::string& folder) {
    const Com com;
    IShellLinkW* link = nullptr;
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (FAILED(result)) failed(shortcut, result);
    IPersistFile* file = nullptr;
    // The chain stops at the first failure and keeps its code in `result`; `file` is only set, and
    // so only released, when QueryInterface succeeds.
    if (SUCCEEDED(result = link->SetPath(wide(program).c_str())) &&
        SUCCEEDED(result = link->SetWorkingDirectory(wide(folder).c_str())) &&
        SUCCEEDED(result = link->SetIconLocation(wide(program).c_str(), 0)) &&
        SUCCEEDED(result = link->SetDescription(L"Set up and start Quake 2 multiplayer games")) &&
        SUCCEEDED(result =
                      link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        result = file->Save(wide(shortcut).c_str(), TRUE);
        file->Release();
    }
    link->Release();
    // Throws only after the interfaces are released, since they are raw pointers.
    if (FAILED(result)) failed(shortcut, result);
}

} // namespace core::shortcut
