#include "remover/chapter_remover_tab.h"

#include "app/settings.h"

#include <QTabWidget>
#include <QWidget>

namespace sorvane {

ChapterRemoverTab::ChapterRemoverTab(QTabWidget *parent)
    : frame(new QWidget(parent)), mp4box_path(QString::fromUtf8(MP4BOX_PATH))
{
    setup_ui();
}

void ChapterRemoverTab::setup_ui()
{
}

} // namespace sorvane
