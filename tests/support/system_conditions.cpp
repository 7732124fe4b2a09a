/*
 * Gives tests operating-system conditions they cannot count on: it asks about a process or the
 * effective user, runs helper programs with time limits and lowers this process's file size limit.
 * run_test_function_unprivileged() starts the running test program again under another user, so a
 * test function that calls it as root runs a second time in a child, where permissions_apply() is
 * true. Failures come back as return values or, for the size limit, through active().
 */
#include "system_conditions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace sorvane::testing {

// Whether a process of that ID runs (a zombie, which is only waiting to be
// reaped, does not).
bool process_runs(qint64 pid)
{
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state follows the bracketed name, which may itself hold brackets or spaces. In "42 (a)
    // b) S 1" only the last ')' leads to the S, two characters on.
    const qsizetype after_name = text.lastIndexOf(')');
    return after_name >= 0 && text.mid(after_name + 2, 1) != "Z";
#else
    Q_UNUSED(pid);
    return false;
#endif
}

bool permissions_apply()
{
#ifdef Q_OS_UNIX
    return ::geteuid() != 0;
#else
    return false;
#endif
}

QString ffmpeg_failure(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // errorString() keeps the result non-empty even when ffmpeg printed nothing, so a failure
    // cannot pass for success.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QString::fromLocal8Bit(ffmpeg.readAllStandardError()) + ffmpeg.errorString();
    return QString();
}

int run_test_function_unprivileged(const QString &function, QString *output)
{
#ifdef Q_OS_UNIX
    // The build folder may lie where that user cannot go: run a copy.
    QTemporaryDir folder(QStringLiteral("/tmp/sorvane-unprivileged-XXXXXX"));
    if (!folder.isValid()) {
        *output = QStringLiteral("no temporary folder: ") + folder.errorString();
        return -1;
    }
    // QTemporaryDir makes the folder for its owner alone; the other user needs read and execute
    // rights to enter it.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                             | QFileDevice::ExeGroup);
    const QString program = folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!QFile::copy(QCoreApplication::applicationFilePath(), program)) {
        *output = QStringLiteral("cannot copy the test program to ") + program;
        return -1;
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                       | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                       | QFileDevice::ExeGroup);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The runtime folder belongs to the calling user, so the child must not inherit it.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QStringLiteral("/tmp"));
    child.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv replaces itself with the test program, so the exit code and a kill concern the test
    // itself.
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("--"), program, function});
    if (!child.waitForStarted(10000)) {
        *output = QStringLiteral("cannot start setpriv: ") + child.errorString();
        return -1;
    }
    if (!child.waitForFinished(90000)) {
        child.kill();
        // Reaps the killed child before its output is read and the folder is removed.
        child.waitForFinished(5000);
        *output = QString::fromLocal8Bit(child.readAll()) + QStringLiteral("\n(timed out)");
        return -1;
    }
    *output = QString::fromLocal8Bit(child.readAll());
    // After a crash the exit code means nothing, so -1 stands for it.
    if (child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
#else
    Q_UNUSED(function);
    *output = QStringLiteral("not available on this system");
    return -1;
#endif
}

ScopedFileSizeLimit::ScopedFileSizeLimit(long long max_bytes)
{
#ifdef Q_OS_UNIX
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    saved_soft_ = (unsigned long long)limit.rlim_cur;
    // Ignored before the limit drops, because SIGXFSZ by default ends the process.
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes; the hard one stays, so the destructor can raise it again
    // without privileges. A max_bytes above the hard limit makes setrlimit() fail and leaves
    // active_ false.
    limit.rlim_cur = rlim_t(max_bytes);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!active_)
        std::signal(SIGXFSZ, saved_handler_);
#else
    Q_UNUSED(max_bytes);
#endif
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
#ifdef Q_OS_UNIX
    if (!active_)
        return;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = rlim_t(saved_soft_);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Comes after the limit is raised, so that no write meets the low limit with the old handler
    // back.
    std::signal(SIGXFSZ, saved_handler_);
#endif
}

} // namespace sorvane::testing
