#pragma once

// Small pieces that the tabs' pages share.

class QLabel;
class QWidget;

namespace sorvane {

// Lets the event loop handle everything pending once, so that a status text set
// just before a blocking step is drawn. User input waits for the end of the
// command.
void process_pending_events();

// The width of chars average characters of the widget's font.
int char_width(const QWidget *widget, int chars);

// A tab's status line: a sunken label across the page, its text at the left,
// shown as plain text and never widening the window. It starts as "Ready".
QLabel *make_status_line(QWidget *parent);

} // namespace sorvane
