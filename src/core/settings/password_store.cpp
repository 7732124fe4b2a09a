#include "core/settings/password_store.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace sorvane {

namespace {

const QString SERVICE = QStringLiteral("Sorvane");

// Starts the job and waits for its end, at most PASSWORD_STORE_TIMEOUT. The job
// deletes itself when it ends, also after the wait gave up on it; false when
// it did not end in time or failed.
QCoro::Task<bool> run(QKeychain::Job *job, std::shared_ptr<QString> text)
{
    job->setAutoDelete(true);
    // Never a file in place of the keychain.
    job->setInsecureFallback(false);
    auto ended = std::make_shared<std::optional<bool>>();
    auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job);
    QObject::connect(job, &QKeychain::Job::finished, job, [ended, text, read](QKeychain::Job *done) {
        *ended = done->error() == QKeychain::NoError;
        if (read && **ended)
            *text = read->textData();
    });
    const QPointer<QKeychain::Job> watched(job);
    job->start();
    if (!ended->has_value() && watched)
        co_await qCoro(job, &QKeychain::Job::finished, PASSWORD_STORE_TIMEOUT);
    co_return ended->value_or(false);
}

class Keychain final : public PasswordStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        auto *job = new QKeychain::ReadPasswordJob(SERVICE);
        job->setKey(key);
        auto text = std::make_shared<QString>();
        if (!co_await run(job, text))
            co_return std::nullopt;
        co_return *text;
    }

    QCoro::Task<bool> write(const QString &key, const QString &password) override
    {
        QKeychain::Job *job = nullptr;
        if (password.isEmpty()) {
            job = new QKeychain::DeletePasswordJob(SERVICE);
        } else {
            auto *writing = new QKeychain::WritePasswordJob(SERVICE);
            writing->setTextData(password);
            job = writing;
        }
        job->setKey(key);
        co_return co_await run(job, nullptr);
    }
};

PasswordStore *installed = nullptr;

} // namespace

PasswordStore &password_store()
{
    static Keychain keychain;
    return installed ? *installed : keychain;
}

void set_password_store(PasswordStore *store)
{
    installed = store;
}

} // namespace sorvane
