#pragma once

// The one seam through which every modal message box and file dialog of the
// program goes. The program uses the Qt implementation; tests install a
// scripted one that records each call and answers from a queue.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace sorvane {

struct ChapterFileRead;

struct FileFilter {
    QString name;    // "MP4 files"
    QString pattern; // "*.mp4"
};

// The MP4 family: video, audio, audio books, QuickTime movies.
inline const QList<FileFilter> MP4_FILTERS{{"MP4 files", "*.mp4 *.m4v *.m4a *.m4b *.mov"},
                                           {"All files", "*.*"}};
inline const QList<FileFilter> TEXT_FILTERS{{"Text files", "*.txt"}, {"All files", "*.*"}};

enum class YesNoCancel { Yes, No, Cancel };
enum class SaveDiscardCancel { Save, Discard, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void show_error(QWidget *parent, const QString &title, const QString &text) = 0;
    // An error box with details (for example a program's whole output) that
    // the user can unfold; the box itself shows only text.
    virtual void show_error_details(QWidget *parent, const QString &title, const QString &text,
                                    const QString &details) = 0;
    virtual void show_warning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void show_info(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual bool ask_yes_no(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual YesNoCancel ask_yes_no_cancel(QWidget *parent, const QString &title,
                                          const QString &text) = 0;
    // Unsaved changes: Save, Discard or Cancel (Escape).
    virtual SaveDiscardCancel ask_save_discard_cancel(QWidget *parent, const QString &title,
                                                      const QString &text) = 0;

    // A question answered by one of choices (button texts; the first is the
    // default): the index of the one chosen, or -1 when the box was closed
    // without a choice (Cancel, Escape).
    virtual int choose(QWidget *parent, const QString &title, const QString &text,
                       const QStringList &choices) = 0;

    // An empty result means the dialog was cancelled.
    virtual QString open_file(QWidget *parent, const QString &title,
                              const QList<FileFilter> &filters) = 0;
    // Several files picked at once; empty when the dialog was cancelled.
    virtual QStringList open_files(QWidget *parent, const QString &title,
                                   const QList<FileFilter> &filters) = 0;
    // A folder; empty when the dialog was cancelled.
    virtual QString choose_folder(QWidget *parent, const QString &title) = 0;
    // An empty title leaves the toolkit's own. default_extension (".txt") is
    // added to a typed name without an extension; when the user picks another
    // filter whose first pattern is "*.ext", ".ext" is added instead. With
    // chosen_filter, the filter of that name is selected first, and the name
    // of the one the user kept is put there.
    virtual QString save_file(QWidget *parent, const QString &title, const QString &initial_dir,
                              const QString &initial_name, const QString &default_extension,
                              const QList<FileFilter> &filters,
                              QString *chosen_filter = nullptr) = 0;

    // The preview of an imported text (ImportPreviewDialog): read is the
    // text as read; on OK it becomes the reading accepted (another format's
    // when the user chose one). False when cancelled, read unchanged.
    virtual bool preview_import(QWidget *parent, ChapterFileRead &read) = 0;
};

// The folder the file dialogs start in: the one of the file or folder last
// chosen in any of them (kept between runs when the program keeps settings).
QString last_used_folder();
void remember_used_folder(const QString &folder);

// The dialogs in use: the Qt implementation unless a test installed another.
Dialogs &dialogs();
// Installs an implementation (not owned); nullptr restores the Qt one.
void set_dialogs(Dialogs *implementation);

// The Qt filter string for a list of filters: "MP4 files (*.mp4);;All files (*.*)".
QString qt_filter_string(const QList<FileFilter> &filters);

} // namespace sorvane
