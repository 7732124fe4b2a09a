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

} // namespace sorvane
