#pragma once

#include <QString>
#include <QStringList>

namespace sorvane {

// The files last opened or saved, newest first, each once (by its absolute
// path), at most a number of them; kept in the settings under a key between
// runs when the program keeps settings (it has an organisation name: a test
// keeps none unless it names one).
class RecentFiles {
public:
    explicit RecentFiles(QString key, qsizetype most = 10);

    const QStringList &paths() const { return paths_; }
    // The file heads the list (moved there when it was in it already).
    void add(const QString &path);
    void remove(const QString &path);

private:
    void store() const;

    QString key_;
    qsizetype most_;
    QStringList paths_;
};

} // namespace sorvane
