// Settings beside the program when a file named "portable" is there (the
// Windows zip), the platform's settings store otherwise.

#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

class TestPortableSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANIZATION));
        QCoreApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    }

    // Only a file named "portable" makes the folder hold the settings; the
    // rows that do not change nothing, so they come first.
    void marker_data()
    {
        QTest::addColumn<QString>("marker"); // "", "folder" or "file"
        QTest::addColumn<bool>("portable");
        QTest::newRow("no marker") << "" << false;
        QTest::newRow("a folder named portable") << "folder" << false;
        QTest::newRow("a file named portable") << "file" << true;
    }
    void marker()
    {
        QFETCH(QString, marker);
        QFETCH(bool, portable);
        QTemporaryDir program_folder;
        QVERIFY(program_folder.isValid());
        const QString marker_path = program_folder.filePath(QStringLiteral("portable"));
        if (marker == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(marker_path));
        if (marker == QLatin1String("file")) {
            QFile file(marker_path);
            QVERIFY(file.open(QIODevice::WriteOnly)); // empty, as users make it
        }

        QCOMPARE(use_portable_settings(program_folder.path()), portable);
        QCOMPARE(QSettings::defaultFormat() == QSettings::IniFormat, portable);

        // A choice made in the Settings dialog lands in the folder's INI
        // file, and is read back from there.
        Settings::set_mp4box_program(QStringLiteral("C:/GPAC/mp4box.exe"));
        QSettings().sync();
        const QString ini = program_folder.filePath(QStringLiteral("Sorvane/Sorvane.ini"));
        QCOMPARE(QFile::exists(ini), portable);
        if (portable) {
            QCOMPARE(QSettings(ini, QSettings::IniFormat).value("mp4box/program").toString(),
                     QStringLiteral("C:/GPAC/mp4box.exe"));
            QCOMPARE(Settings::mp4box_program(), QStringLiteral("C:/GPAC/mp4box.exe"));
        }
        Settings::set_mp4box_program(QString());
    }
};

QTEST_GUILESS_MAIN(TestPortableSettings)
#include "test_portable_settings.moc"
