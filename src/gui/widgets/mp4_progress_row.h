#pragma once

// The progress row of a tab: the running MP4 command's stage, a progress bar
// and a Cancel button. Shown while a command of that tab runs, from its first
// MP4Box run on (not while the command's file dialog is open).

#include "gui/widgets/command_page.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QAbstractButton;
class QPushButton;

namespace sorvane {

class Mp4CommandLock;

class Mp4ProgressRow : public QWidget {
    Q_OBJECT
public:
    // Follows the commands of lock that tab starts.
    Mp4ProgressRow(Mp4CommandLock *lock, QObject *tab, QWidget *parent);

    QProgressBar *bar() const { return bar_; }
    QLabel *stage() const { return stage_; }
    QPushButton *cancel_button() const { return cancel_; }

private:
    void on_busy(bool busy);
    void on_progress(const QString &stage, int percent);

    Mp4CommandLock *lock_;
    QObject *tab_;
    QLabel *stage_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

// Keeps button, which starts an MP4 command, disabled while lock runs one.
void disable_while_busy(QAbstractButton *button, Mp4CommandLock *lock);

// The page of a tab that offers one MP4 command (see build_command_page),
// with the command's progress row above the status line; its button is
// disabled while lock runs a command.
CommandPage build_mp4_command_page(QWidget *tab, Mp4CommandLock *lock, const QString &caption,
                                   const QString &instructions, const QString &button_text,
                                   int button_margin);

} // namespace sorvane
