#pragma once

// Small pieces that the tabs' pages share.

class QLabel;
class QWidget;

namespace sorvane {

// The width of chars average characters of the widget's font.
int char_width(const QWidget *widget, int chars);

// A tab's status line: a sunken label across the page, its text at the left,
// shown as plain text and never widening the window: a long text is elided
// in the middle, whole in its tooltip (elided_label.h). It starts as "Ready".
QLabel *make_status_line(QWidget *parent);

} // namespace sorvane
