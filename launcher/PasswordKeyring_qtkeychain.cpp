// The keyring through QtKeychain: the Secret Service (or KWallet) over D-Bus. No plain-text
// fallback: where no keyring answers, nothing is kept.
#include "PasswordKeyring.h"

#include <qt6keychain/keychain.h>

namespace {
// Entries are filed under this name together with their key: with another name, passwords kept
// before would no longer be found.
const QString kService = QStringLiteral("Tarnwick");

// Runs each request as a job of its own that deletes itself once it has finished. The calls return
// at once and `done` runs later from the event loop, so whatever it captures must still be alive
// then.
class QtKeychainRing final : public PasswordKeyring {
  public:
    void read(const std::string& key, Read done) override {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(key));
        // Connected before the start, so the result cannot be missed.
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [done = std::move(done)](QKeychain::Job* finished) {
                             const auto* reading =
                                 static_cast<QKeychain::ReadPasswordJob*>(finished);
                             // A missing entry still counts as an answer: EntryNotFound gives
                             // (true, nullopt), while another error, such as denied access, gives
                             // (false, nullopt).
                             if (reading->error() == QKeychain::NoError)
                                 done(true, reading->textData().toStdString());
                             else
                                 done(reading->error() == QKeychain::EntryNotFound, std::nullopt);
                         });
        job->start();
    }

    void write(const std::string& key, const std::string& secret, Written done) override {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(key));
        job->setTextData(QString::fromStdString(secret));
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [done = std::move(done)](QKeychain::Job* finished) {
                             done(finished->error() == QKeychain::NoError);
                         });
        job->start();
    }

    // Nothing listens for the end of this job, so a failed removal goes unreported.
    void remove(const std::string& key) override {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setAutoDelete(true);
        job->setKey(QString::fromStdString(key));
        job->start();
    }
};
} // namespace

std::unique_ptr<PasswordKeyring> PasswordKeyring::system() {
    return std::make_unique<QtKeychainRing>();
}
