#pragma once

// Where the program keeps a password between runs: the system keychain, never
// the settings file. Without a keychain (no service running, none built in)
// every request fails, and the password lives only as long as the program
// keeps it in memory. A request that the keychain does not answer in time
// fails too; a later one may well succeed. Tests install a store of their own.

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace sorvane {

// The longest a request to the keychain may take: a service that does not
// answer must not hold anything up for long.
inline constexpr std::chrono::milliseconds PASSWORD_STORE_TIMEOUT{3000};

class PasswordStore {
public:
    virtual ~PasswordStore() = default;

    // The password kept under key; nothing when there is none, no keychain,
    // or no answer in time.
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    // Keeps the password under key (an empty one deletes it); false when it
    // could not be kept.
    virtual QCoro::Task<bool> write(const QString &key, const QString &password) = 0;
};

// The store in use: the system keychain unless a test installed another.
PasswordStore &password_store();
// Installs a store (not owned); nullptr restores the system keychain.
void set_password_store(PasswordStore *store);

} // namespace sorvane
