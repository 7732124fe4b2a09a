// The recent files: newest first, each once by its absolute path, at most
// the number asked for, kept between runs only by a program that keeps
// settings.

#include "core/settings/recent_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

class TestRecentFiles : public QObject {
    Q_OBJECT
    QTemporaryDir settings_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(settings_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
    }

    void cleanup()
    {
        QCoreApplication::setOrganizationName(QString());
    }

    void newest_first_each_once_at_most_the_number()
    {
        RecentFiles recent(QStringLiteral("test/recent"), 3);
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            recent.add(QDir::temp().filePath(QString::fromLatin1(name)));
        const auto at = [](const char *name) { return QDir::temp().filePath(QString::fromLatin1(name)); };
        QCOMPARE(recent.paths(), (QStringList{at("d.txt"), at("c.txt"), at("b.txt")}));
        // Opened again: to the top, not twice; a relative path counts as its absolute one.
        QDir::setCurrent(QDir::tempPath());
        recent.add(QStringLiteral("b.txt"));
        QCOMPARE(recent.paths(), (QStringList{at("b.txt"), at("d.txt"), at("c.txt")}));
        recent.remove(at("d.txt"));
        QCOMPARE(recent.paths(), (QStringList{at("b.txt"), at("c.txt")}));
    }

    void kept_only_by_a_program_that_keeps_settings()
    {
        {
            RecentFiles unnamed(QStringLiteral("test/kept"));
            unnamed.add(QStringLiteral("/tmp/one.txt"));
        }
        QVERIFY(RecentFiles(QStringLiteral("test/kept")).paths().isEmpty());

        QCoreApplication::setOrganizationName(QStringLiteral("SorvaneTest"));
        {
            RecentFiles named(QStringLiteral("test/kept"));
            named.add(QStringLiteral("/tmp/one.txt"));
            named.add(QStringLiteral("/tmp/two.txt"));
        }
        QCOMPARE(RecentFiles(QStringLiteral("test/kept")).paths(),
                 (QStringList{QStringLiteral("/tmp/two.txt"), QStringLiteral("/tmp/one.txt")}));
        // A longer list kept by an earlier run is cut to the number asked for.
        QCOMPARE(RecentFiles(QStringLiteral("test/kept"), 1).paths(),
                 QStringList{QStringLiteral("/tmp/two.txt")});
    }
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "test_recent_files.moc"
