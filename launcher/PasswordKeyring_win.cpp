// The keyring on Windows: the user's Credential Manager, called directly (the static Qt has
// no QtKeychain), one generic credential a key under "Tarnwick/".
#include "PasswordKeyring.h"

#include <QString>

#include <windows.h>
// after windows.h, whose types it uses
#include <wincred.h>

#include <string>

namespace {
// The key "a" becomes "Tarnwick/a". Reading, writing and removing must share this form to reach
// the same credential.
std::wstring targetName(const std::string& key) {
    return QString::fromStdString("Tarnwick/" + key).toStdWString();
}

// Works synchronously: `done` is called before read or write returns, so a caller must be ready
// for it inside the call.
class CredentialManager final : public PasswordKeyring {
  public:
    void read(const std::string& key, Read done) override {
        PCREDENTIALW found = nullptr;
        if (!::CredReadW(targetName(key).c_str(), CRED_TYPE_GENERIC, 0, &found)) {
            // ERROR_NOT_FOUND means that the manager answered and holds nothing, hence (true,
            // nullopt). Nothing was allocated on this path, so nothing is freed.
            done(::GetLastError() == ERROR_NOT_FOUND, std::nullopt);
            return;
        }
        // The blob is counted bytes without a closing null, so its size is passed on. It is copied
        // before the system's buffer is wiped and freed.
        std::string secret(reinterpret_cast<const char*>(found->CredentialBlob),
                           found->CredentialBlobSize);
        ::SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
        ::CredFree(found);
        done(true, std::move(secret));
    }

    void write(const std::string& key, const std::string& secret, Written done) override {
        std::wstring target = targetName(key);
        // The structure wants writable memory, so the secret is copied; the copy is wiped after
        // the call.
        std::string blob = secret;
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        // An existing credential of the same name and type is replaced.
        const bool kept = ::CredWriteW(&credential, 0);
        ::SecureZeroMemory(blob.data(), blob.size());
        done(kept);
    }

    void remove(const std::string& key) override {
        ::CredDeleteW(targetName(key).c_str(), CRED_TYPE_GENERIC, 0);
    }
};
} // namespace

std::unique_ptr<PasswordKeyring> PasswordKeyring::system() {
    return std::make_unique<CredentialManager>();
}
