#pragma once

// "Add Jobs": the files of a batch and what is done with each of them, chosen
// once. A thin dialog: everything it does is reachable through its public
// slots and setters, so that it is used without a modal loop (it is opened
// with open()); OK hands the batch to the add function it was given and
// closes once the batch was added.

#include "core/chapters/chapter.h"
#include "core/jobs/job_options.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace sorvane {

class AddJobsDialog : public QDialog {
    Q_OBJECT
public:
    // chapters: the Creator's chapter list as it is now (for "Add the
    // chapter list"); add: adds the batch, false when it was not added (the
    // dialog then stays open).
    using AddBatch = std::function<bool(const QStringList &files, const JobOptions &options)>;
    AddJobsDialog(QWidget *parent, std::function<ChapterList()> chapters, AddBatch add);

    // Adds files and folders (a folder: its MP4-family files) to the batch;
    // what is not an MP4-family file is left out and named in the dialog.
    void add_paths(const QStringList &paths);
    QStringList files() const;

    void set_action(JobAction action);
    JobAction action() const;
    void set_interval_minutes(int minutes);
    void set_name_template(const QString &name_template);
    void set_skip_with_chapters(bool skip);
    // Empty: every output next to its input; else into this folder.
    void set_output_folder(const QString &folder);

    // The batch's options (replace_existing is asked for when it is added).
    JobOptions options() const;
    // Why the batch cannot be added as it stands; empty when it can.
    QString refusal() const;
    // What the dialog says now (a refusal, the files left out).
    QString note() const;

public slots:
    // OK: adds the batch and closes, or says why not and stays.
    void accept() override;
    // "Add Files…", "Add Folder…": the file dialogs.
    void add_files();
    void add_folder();
    // "Choose…" of the output folder.
    void choose_output_folder();
    void remove_selected_files();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void update_fields();

    std::function<ChapterList()> chapters_;
    AddBatch add_;
    QListWidget *file_list_ = nullptr;
    QComboBox *action_box_ = nullptr;
    QSpinBox *minutes_box_ = nullptr;
    QLineEdit *template_field_ = nullptr;
    QCheckBox *skip_box_ = nullptr;
    QRadioButton *beside_input_ = nullptr;
    QRadioButton *into_folder_ = nullptr;
    QLineEdit *folder_field_ = nullptr;
    QLabel *note_ = nullptr;
};

} // namespace sorvane
