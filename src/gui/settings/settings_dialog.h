#pragma once

// The Settings dialog: the choices kept between runs (core/settings/settings.h).
// For now the MP4Box program: a path, or nothing to have it found when a
// command runs (the placeholder shows what would be found now), with
// "Browse…" and a "Test" that shows MP4Box's version or why it cannot be used.

#include <QDialog>
#include <QPointer>

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;

namespace sorvane {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    // Stops a test still running.
    ~SettingsDialog() override;

    QLineEdit *mp4box_field() const { return mp4box_field_; }
    // Where the answer of "Test" is shown.
    QLabel *test_result() const { return test_result_; }

    // How long "Test" waits for an answer before it stops the program.
    void set_test_time_limit_ms(int ms) { test_time_limit_ms_ = ms; }
    static constexpr int DEFAULT_TEST_TIME_LIMIT_MS = 10000;

public slots:
    // "Browse…": the program chosen in a file dialog goes into the field.
    void browse_mp4box();
    // "Test": runs "-version" of the program in the field (empty: the one
    // found now) and shows its version line, or why it cannot be used.
    QCoro::Task<> test_mp4box();
    // OK: the field becomes the chosen MP4Box (empty: none chosen).
    void accept() override;

private:
    QLineEdit *mp4box_field_ = nullptr;
    QPushButton *browse_button_ = nullptr;
    QPushButton *test_button_ = nullptr;
    QLabel *test_result_ = nullptr;
    QPointer<QProcess> test_process_;
    int test_time_limit_ms_ = DEFAULT_TEST_TIME_LIMIT_MS;
};

} // namespace sorvane
