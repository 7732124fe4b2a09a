#pragma once

// Conditions of the operating system that some tests need: file permissions
// that really apply (the suite may run as root, which ignores them), and a
// limit on file sizes that makes a write fail part-way.

#include <QFile>
#include <QString>
#include <QTest>

namespace sorvane::testing {

// True when file permissions bind this process: it is not root.
bool permissions_apply();

// Whether a process of that ID runs (a zombie, which is only waiting to be
// reaped, does not). Linux only: false elsewhere.
bool process_runs(qint64 pid);

// Runs ffmpeg quietly (overwriting its output) and waits up to a minute:
// empty when it made its output, else what it said.
QString ffmpeg_failure(const QStringList &arguments);

// Runs one test function (with its data tag, if any) of this test program once
// more, as user and group 65534 without supplementary groups, from a copy of
// the program in a folder that user can reach. Returns the exit code (non-zero
// when the run could not be made); output gets what it printed.
int run_test_function_unprivileged(const QString &function, QString *output);

// While it lives, writing a regular file beyond max_bytes fails with EFBIG
// (the signal for it is ignored). Not available on Windows.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(long long max_bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
    unsigned long long saved_soft_ = 0;
    void (*saved_handler_)(int) = nullptr;
};

// Gives a path its permissions back when it goes, so that a temporary folder
// can be removed after a test that failed half-way.
class PermissionsRestorer {
public:
    explicit PermissionsRestorer(QString path)
        : path_(std::move(path)), saved_(QFile::permissions(path_)) {}
    ~PermissionsRestorer() { QFile::setPermissions(path_, saved_); }
    PermissionsRestorer(const PermissionsRestorer &) = delete;
    PermissionsRestorer &operator=(const PermissionsRestorer &) = delete;

private:
    QString path_;
    QFileDevice::Permissions saved_;
};

} // namespace sorvane::testing

// At the start of a test function whose checks need file permissions to bite:
// as root, runs this same test function again as an unprivileged user and
// passes or fails with it; otherwise goes on with the checks.
#ifdef Q_OS_UNIX
#define SORVANE_RUN_WITHOUT_PRIVILEGES()                                                     \
    do {                                                                                     \
        if (!sorvane::testing::permissions_apply()) {                                        \
            QString function_ = QString::fromLatin1(QTest::currentTestFunction());           \
            if (QTest::currentDataTag())                                                     \
                function_ += QLatin1Char(':') + QString::fromLocal8Bit(QTest::currentDataTag()); \
            QString output_;                                                                 \
            const int code_ =                                                                \
                sorvane::testing::run_test_function_unprivileged(function_, &output_);       \
            QVERIFY2(code_ == 0, qPrintable(QStringLiteral("unprivileged run failed (%1):\n%2") \
                                                .arg(code_)                                  \
                                                .arg(output_)));                             \
            return;                                                                          \
        }                                                                                    \
    } while (false)
#else
#define SORVANE_RUN_WITHOUT_PRIVILEGES() QSKIP("file permissions are tested on POSIX systems")
#endif
