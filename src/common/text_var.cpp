/*
 * Keeps a value and pushes it into its widget on set() and bind(). The QPointer becomes null when
 * the widget is destroyed, so the value can outlive it. Nothing here listens to the check box, so
 * a click does not by itself change value_.
 */
#include "common/text_var.h"

namespace sorvane {

void StringVar::set(const QString &value)
{
    value_ = value;
    if (label_)
        label_->setText(value_);
}

void StringVar::bind(QLabel *label)
{
    label_ = label;
    if (label_)
        label_->setText(value_);
}

void BoolVar::set(bool value)
{
    value_ = value;
    if (box_ && box_->isChecked() != value_)
        box_->setChecked(value_);
}

void BoolVar::bind(QCheckBox *box)
{
    box_ = box;
    if (box_)
        box_->setChecked(value_);
}

QLabel *make_status_line(QWidget *parent, StringVar &status_var)
{
    auto *status = new QLabel(parent);
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setTextFormat(Qt::PlainText);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_var.bind(status);
    return status;
}

} // namespace sorvane
