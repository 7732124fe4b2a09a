#include "common/ui.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

namespace sorvane {

void process_pending_events()
{
    // Clicks and keys wait until the command has ended: a command started in
    // this pass would run inside the one that is under way.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int char_width(const QWidget *widget, int chars)
{
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 10;
}

QLabel *make_status_line(QWidget *parent)
{
    auto *status = new QLabel(QStringLiteral("Ready"), parent);
    status->setObjectName(QStringLiteral("status_line"));
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setTextFormat(Qt::PlainText);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return status;
}

} // namespace sorvane
