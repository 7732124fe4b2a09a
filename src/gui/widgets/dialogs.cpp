/*
 * Implements the program's message boxes and file dialogs with Qt and hands out the implementation
 * in use. Callers go through dialogs(), which gives the installed replacement or else the Qt
 * object. Message boxes share one path that forces plain text and moves overlong lines into the
 * details. File dialogs start in the last used folder and record the new one after a choice, in
 * the settings if the program has an organization name and otherwise in memory for this run.
 */
#include "gui/widgets/dialogs.h"

#include "gui/creator/import_preview_dialog.h"
#include "gui/widgets/elided_label.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace sorvane {

namespace {

// The longest line a box shows whole; a longer one (a long name or path, a
// huge chapter name) is elided in the middle, and the whole text goes under
// "Details".
constexpr int LONGEST_BOX_LINE = 120;

// Puts text into box, elided where a line is too long for a box.
void set_box_text(QMessageBox &box, const QString &text, QString details = QString())
{
    // When a line was elided, the whole text goes before the caller's details, with an empty line
    // between them. Without elision the details stay as given, and if they are empty no "Details"
    // button appears.
    bool elided = false;
    box.setText(elide_long_lines(text, LONGEST_BOX_LINE, &elided));
    if (elided)
        details = details.isEmpty() ? text : text + QStringLiteral("\n\n") + details;
    if (!details.isEmpty())
        box.setDetailedText(details);
}

// A modal message box that shows its text as plain text (file and chapter
// names may hold what looks like markup).
QMessageBox::StandardButton show_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                     const QString &text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button,
                                     const QString &details = QString())
{
    // The box starts with an empty text, and the format is set before the real one goes in. Under
    // Qt's default, a name such as "<b>x</b>" could be taken for rich text.
    QMessageBox box(icon, title, QString(), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    set_box_text(box, text, details);
    box.setDefaultButton(default_button);
    return QMessageBox::StandardButton(box.exec());
}

// Keeps no state between calls: each one builds its dialog, runs it modally and returns the
// answer.
class QtDialogs final : public Dialogs {
public:
    void show_error(QWidget *parent, const QString &title, const QString &text) override
    {
        show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
    }
    void show_error_details(QWidget *parent, const QString &title, const QString &text,
                            const QString &details) override
    {
        show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok,
                 details);
    }
    void show_warning(QWidget *parent, const QString &title, const QString &text) override
    {
        show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
    }
    void show_info(QWidget *parent, const QString &title, const QString &text) override
    {
        show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
    }
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &text) override
    {
        // Escape or closing the box counts as No, because that is the single button with a
        // rejecting role, so the result is then false.
        return show_box(parent, QMessageBox::Question, title, text,
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               == QMessageBox::Yes;
    }
    YesNoCancel ask_yes_no_cancel(QWidget *parent, const QString &title,
                                  const QString &text) override
    {
        const auto answer = show_box(parent, QMessageBox::Question, title, text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                     QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            return YesNoCancel::Yes;
        if (answer == QMessageBox::No)
            return YesNoCancel::No;
        // Escape and closing the box also end here, since Qt takes Cancel as the escape button.
        return YesNoCancel::Cancel;
    }
    SaveDiscardCancel ask_save_discard_cancel(QWidget *parent, const QString &title,
                                              const QString &text) override
    {
        const auto answer = show_box(parent, QMessageBox::Warning, title, text,
                                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                     QMessageBox::Save);
        if (answer == QMessageBox::Save)
            return SaveDiscardCancel::Save;
        if (answer == QMessageBox::Discard)
            return SaveDiscardCancel::Discard;
        return SaveDiscardCancel::Cancel;
    }
    int choose(QWidget *parent, const QString &title, const QString &text,
               const QStringList &choices) override
    {
        QMessageBox box(QMessageBox::Question, title, QString(), QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        set_box_text(box, text);
        // Holds the choice buttons in the order of choices, whatever order the platform shows them
        // in. Cancel is left out on purpose: looking it up below gives -1, while the second choice
        // gives 1.
        QList<QAbstractButton *> buttons;
        for (const QString &choice : choices)
            buttons << box.addButton(choice, QMessageBox::AcceptRole);
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
        // constFirst() needs a non-empty list. The cast holds because addButton() with a text
        // creates a QPushButton.
        if (!buttons.isEmpty())
            box.setDefaultButton(static_cast<QPushButton *>(buttons.constFirst()));
        box.exec();
        return int(buttons.indexOf(box.clickedButton()));
    }
    QString open_file(QWidget *parent, const QString &title,
                      const QList<FileFilter> &filters) override
    {
        return used(QFileDialog::getOpenFileName(parent, title, last_used_folder(),
                                                 qt_filter_string(filters)));
    }
    QStringList open_files(QWidget *parent, const QString &title,
                           const QList<FileFilter> &filters) override
    {
        const QStringList paths = QFileDialog::getOpenFileNames(parent, title, last_used_folder(),
                                                                qt_filter_string(filters));
        // One folder is remembered for the whole selection, that of the first file; the path
        // used() returns is not needed.
        if (!paths.isEmpty())
            used(paths.constFirst());
        return paths;
    }
    QString choose_folder(QWidget *parent, const QString &title) override
    {
        const QString folder = QFileDialog::getExistingDirectory(parent, title, last_used_folder());
        // The chosen folder itself is remembered. used() would record the folder that contains it.
        if (!folder.isEmpty())
            remember_used_folder(folder);
        return folder;
    }
    QString save_file(QWidget *parent, const QString &title, const QString &initial_dir,
                      const QString &initial_name, const QString &default_extension,
                      const QList<FileFilter> &filters, QString *chosen_filter) override
    {
        // A folder given by the caller comes before the remembered one.
        QFileDialog dialog(parent, title, initial_dir.isEmpty() ? last_used_folder() : initial_dir,
                           qt_filter_string(filters));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Kept without its dot (".txt" becomes "txt") for the whole dialog, because the handler
        // below returns to it when a filter names no single extension.
        QString suffix = default_extension;
        if (suffix.startsWith(QLatin1Char('.')))
            suffix.remove(0, 1);
        dialog.setDefaultSuffix(suffix);
        // The filter's line as the dialog shows it, and back.
        const auto line_of = [](const FileFilter &filter) {
            return qt_filter_string({filter});
        };
        // This comes before the handler is connected, so selecting the caller's filter leaves the
        // default suffix at default_extension until the user picks a filter.
        if (chosen_filter) {
            for (const FileFilter &filter : filters)
                if (filter.name == *chosen_filter)
                    dialog.selectNameFilter(line_of(filter));
        }
        // The handler refers to local variables, which is possible because the signal arrives
        // while exec() runs below and the connection ends with the dialog.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, &filters, &suffix, line_of](const QString &line) {
                             for (const FileFilter &filter : filters) {
                                 // Just the first pattern decides the suffix: "*.xml *.txt" gives
                                 // "xml".
                                 const QString first = filter.pattern.section(QLatin1Char(' '), 0, 0);
                                 if (line_of(filter) != line)
                                     continue;
                                 // "*.vtt" gives "vtt"; "*.*" keeps the default.
                                 const bool one_extension = first.startsWith(QLatin1String("*."))
                                                            && first.size() > 2
                                                            && first.indexOf(QLatin1Char('*'), 1) < 0;
                                 dialog.setDefaultSuffix(one_extension ? first.mid(2) : suffix);
                             }
                         });
        if (!initial_name.isEmpty())
            dialog.selectFile(initial_name);
        // On cancel neither *chosen_filter nor the remembered folder changes.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        if (chosen_filter) {
            // The dialog reports the filter as its whole line, such as "Text files (*.txt)", so
            // each filter's line is rebuilt to find the name. If none matches, *chosen_filter
            // keeps its value.
            for (const FileFilter &filter : filters)
                if (line_of(filter) == dialog.selectedNameFilter())
                    *chosen_filter = filter.name;
        }
        return used(dialog.selectedFiles().constFirst());
    }

    bool preview_import(QWidget *parent, ChapterFileRead &read) override
    {
        ImportPreviewDialog dialog(parent);
        dialog.set_read(read);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The caller's reading is replaced after acceptance only, by the one the dialog ended
        // with.
        read = dialog.read();
        return true;
    }

private:
    // A file chosen: its folder is where the next dialog starts.
    static QString used(const QString &path)
    {
        // "/films/a/one.mp4" records "/films/a". An empty path, from a cancelled dialog, passes
        // through and leaves the remembered folder alone.
        if (!path.isEmpty())
            remember_used_folder(QFileInfo(path).absolutePath());
        return path;
    }
};

QString last_folder; // this run's, when the program keeps no settings

QtDialogs qt_dialogs;
// Null selects qt_dialogs.
Dialogs *current = nullptr;

} // namespace

QString last_used_folder()
{
    // QSettings needs an organization name to find its store, so without one the folder comes from
    // memory. Before any choice the result is empty, and Qt then picks the starting folder.
    if (QCoreApplication::organizationName().isEmpty())
        return last_folder;
    return QSettings().value(QStringLiteral("dialogs/last_folder")).toString();
}

void remember_used_folder(const QString &folder)
{
    // The copy in memory is written in either case; the settings are touched only under the
    // condition that last_used_folder() tests, so both read and write the same place.
    last_folder = folder;
    if (!QCoreApplication::organizationName().isEmpty())
        QSettings().setValue(QStringLiteral("dialogs/last_folder"), folder);
}

Dialogs &dialogs()
{
    // Decided anew at each call. A reference kept from before set_dialogs() still leads to the
    // earlier implementation.
    return current ? *current : static_cast<Dialogs &>(qt_dialogs);
}

void set_dialogs(Dialogs *implementation)
{
    current = implementation;
}

QString qt_filter_string(const QList<FileFilter> &filters)
{
    QStringList parts;
    // save_file() also builds single lines with this function and compares them with what the
    // dialog reports, so a change of the format must suit both uses. Passing both values in one
    // arg() call keeps a "%2" inside a name from being replaced.
    for (const FileFilter &filter : filters)
        parts << QStringLiteral("%1 (%2)").arg(filter.name, filter.pattern);
    return parts.join(QStringLiteral(";;"));
}

} // namespace sorvane
