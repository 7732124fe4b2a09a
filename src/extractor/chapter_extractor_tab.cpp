#include "extractor/chapter_extractor_tab.h"

#include "app/settings.h"

#include <QTabWidget>
#include <QWidget>

namespace sorvane {

ChapterExtractorTab::ChapterExtractorTab(QTabWidget *parent)
    : frame(new QWidget(parent)), mp4box_path(QString::fromUtf8(MP4BOX_PATH))
{
    setup_ui();
}

void ChapterExtractorTab::setup_ui()
{
}

} // namespace sorvane
