#pragma once

// The dialogs of the Creator's time tools: Shift, Fix Drift, Chapters Every
// and Rename. Each only gathers what its tool needs and checks that the typed
// text reads (OK stays disabled until it does); the edit itself and its
// refusals are the tab's, made by the functions of core/chapters/chapter_tools.h.

#include "core/chapters/chapter.h"
#include "core/chapters/chapter_tools.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace sorvane {

// Ends a form: OK and Cancel, OK disabled while the form does not read.
class ToolDialog : public QDialog {
    Q_OBJECT
public:
    QPushButton *ok_button() const;

protected:
    ToolDialog(const QString &title, QWidget *parent);
    // Adds the buttons below the layout's rows.
    void add_buttons(QFormLayout *form);
    // Enables OK when the form reads.
    void set_ok_enabled(bool enabled);

private:
    QDialogButtonBox *buttons_ = nullptr;
};

// Shift: a signed amount ("+1:30", "-0.250") and the chapters it moves.
class ShiftDialog final : public ToolDialog {
    Q_OBJECT
public:
    // With has_selection, the scope starts at the selected chapters;
    // without, only All can be chosen.
    ShiftDialog(bool has_selection, QWidget *parent = nullptr);

    QLineEdit *amount_field() const { return amount_; }
    QComboBox *scope_box() const { return scope_; }
    QString amount_text() const;
    ToolScope scope() const;

private:
    void update_state();

    QLineEdit *amount_ = nullptr;
    QComboBox *scope_ = nullptr;
    QLabel *reading_ = nullptr;
};

// Fix Drift: two chapters of the list and where each really belongs.
class DriftDialog final : public ToolDialog {
    Q_OBJECT
public:
    // The two chapters chosen at first (rows of chapters); their true times
    // start as the times they have.
    DriftDialog(const ChapterList &chapters, int first_row, int second_row,
                QWidget *parent = nullptr);

    QComboBox *first_box() const { return first_box_; }
    QComboBox *second_box() const { return second_box_; }
    QLineEdit *first_target_field() const { return first_target_; }
    QLineEdit *second_target_field() const { return second_target_; }
    // The chosen chapters with their typed times; nothing while a time does
    // not read.
    std::optional<DriftPoint> first_point() const;
    std::optional<DriftPoint> second_point() const;

private:
    void update_state();

    const ChapterList chapters_;
    QComboBox *first_box_ = nullptr;
    QComboBox *second_box_ = nullptr;
    QLineEdit *first_target_ = nullptr;
    QLineEdit *second_target_ = nullptr;
};

// Chapters Every: the interval, the length they fill (typed, or the length of
// an MP4 file), and the name template.
class EveryDialog final : public ToolDialog {
    Q_OBJECT
public:
    explicit EveryDialog(QWidget *parent = nullptr);

    QSpinBox *minutes_box() const { return minutes_; }
    QSpinBox *seconds_box() const { return seconds_; }
    QRadioButton *typed_length_choice() const { return typed_choice_; }
    QLineEdit *length_field() const { return length_; }
    QRadioButton *file_length_choice() const { return file_choice_; }
    QLineEdit *file_field() const { return file_; }
    QLineEdit *template_field() const { return template_; }
    QLabel *template_note() const { return template_note_; }

    qint64 interval_ms() const;
    // The typed length; nothing when the length is to come from a file or
    // does not read.
    std::optional<qint64> typed_length_ms() const;
    // The MP4 file whose length is used; empty when a length is typed.
    QString mp4_file() const;
    QString name_template() const;

public slots:
    // "Browse…": the MP4 file chosen in a file dialog, which also chooses
    // the file's length.
    void browse_file();

private:
    void update_state();

    QSpinBox *minutes_ = nullptr;
    QSpinBox *seconds_ = nullptr;
    QRadioButton *typed_choice_ = nullptr;
    QLineEdit *length_ = nullptr;
    QRadioButton *file_choice_ = nullptr;
    QLineEdit *file_ = nullptr;
    QPushButton *browse_ = nullptr;
    QLineEdit *template_ = nullptr;
    QLabel *template_note_ = nullptr;
};

// Rename: a name template, and whether it names the selected chapters or all.
class RenameDialog final : public ToolDialog {
    Q_OBJECT
public:
    // The first chapter of the scope shows its new name as an example.
    RenameDialog(const ChapterList &chapters, const QList<int> &selected_rows,
                 QWidget *parent = nullptr);

    QLineEdit *template_field() const { return template_; }
    QComboBox *scope_box() const { return scope_; }
    // The template's refusal, or an example of the names it makes.
    QLabel *template_note() const { return template_note_; }
    QString name_template() const;
    ToolScope scope() const;

private:
    void update_state();

    const ChapterList chapters_;
    const QList<int> selected_rows_;
    QLineEdit *template_ = nullptr;
    QComboBox *scope_ = nullptr;
    QLabel *template_note_ = nullptr;
};

} // namespace sorvane
