#pragma once

// Small bindings between a value and the widget that shows it, so that the tabs
// keep their values (status_var, auto_detect_enabled) as fields of their own.

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QString>

namespace sorvane {

class StringVar {
public:
    explicit StringVar(QString initial = QString()) : value_(std::move(initial)) {}

    QString get() const { return value_; }
    void set(const QString &value);
    // The label shows the value from now on.
    void bind(QLabel *label);

private:
    QString value_;
    QPointer<QLabel> label_;
};

class BoolVar {
public:
    explicit BoolVar(bool initial = false) : value_(initial) {}

    bool get() const { return value_; }
    void set(bool value);
    void bind(QCheckBox *box);

private:
    bool value_;
    QPointer<QCheckBox> box_;
};

// A tab's status line: a sunken label across the page, its text at the left,
// shown as plain text and never widening the window, bound to status_var.
QLabel *make_status_line(QWidget *parent, StringVar &status_var);

} // namespace sorvane
