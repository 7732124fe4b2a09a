#pragma once

// The Creator's preview panel: the media preview of the document's media, its
// controls, marking at the frame shown, and the list following the player.
// The panel sits beside the chapter list in a splitter; it can be hidden (its
// toggle action), and the splitter's sizes and whether it is shown are kept in
// the settings. The preview's plugin is loaded only once media is shown.

#include <QPointer>
#include <QSplitter>
#include <QWidget>

#include <optional>

class QAction;
class QKeyEvent;
class QLabel;
class QComboBox;
class QSlider;
class QToolButton;
class QTreeView;
class QVBoxLayout;

namespace sorvane {

class ChapterDocument;
class ChapterTimeline;
class MediaPreview;
struct MediaInfo;

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    // list: the view of the document's chapters (its rows are the document's).
    PreviewPanel(ChapterDocument *document, QTreeView *list, QWidget *parent);
    ~PreviewPanel() override;

    // A splitter with list_box on the left and the panel on the right, as
    // the settings last left it.
    QSplitter *beside(QWidget *list_box);

    // Whether path names media the preview plays besides the MP4 family
    // (by its extension: .mkv, .webm, .mp3, …), which a drop makes the
    // list's media.
    static bool is_media_file(const QString &path);

    MediaPreview *preview() const { return preview_; }
    // "Show Preview" (checkable, Ctrl+Shift+P, on at first): shows or hides
    // the panel, which shows only while the list has media.
    QAction *toggle_action() const { return toggle_action_; }
    // "Follow" (checkable, on by default): selecting a chapter seeks to it.
    QAction *follow_action() const { return follow_action_; }
    // The chapters' timeline, under the preview, in its slot.
    ChapterTimeline *timeline() const { return timeline_; }
    QVBoxLayout *timeline_slot() const { return timeline_slot_; }

    // Handles a preview key (Space, "," ".", arrows, J K L, M, Shift+M) typed
    // on the panel or the list; true when it was one.
    bool handle_key(QKeyEvent *event);

public slots:
    // M: a chapter at the frame shown, named "Chapter {n}" by its row, with
    // its name editor opened (once a seek or step in flight has settled).
    void mark();
    // Shift+M: the selected chapter moves to the frame shown.
    void move_to_playhead();

signals:
    // A line for the tab's status line.
    void status_changed(const QString &text);
    // The name editor of row is to open.
    void edit_name_requested(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void open_document_media();
    void on_opened(const MediaInfo &info);
    void on_failed(const QString &message);
    void update_position(qint64 ms);
    void follow_selection();
    // The time of the chapter chosen in the list, if one is.
    std::optional<qint64> chosen_time() const;
    void mark_at(qint64 ms);
    void move_at(qint64 ms);
    void shuttle(int direction);
    void save_layout();
    // Shown while its toggle is on and the list has media.
    void update_visibility();
    std::optional<int> selected_row() const;

    ChapterDocument *document_;
    QTreeView *list_;
    MediaPreview *preview_ = nullptr;
    QPointer<QSplitter> splitter_;
    QAction *toggle_action_ = nullptr;
    QAction *follow_action_ = nullptr;
    QToolButton *play_button_ = nullptr;
    QComboBox *speed_box_ = nullptr;
    QSlider *volume_slider_ = nullptr;
    QLabel *time_label_ = nullptr;
    QLabel *message_label_ = nullptr;
    QVBoxLayout *timeline_slot_ = nullptr;
    ChapterTimeline *timeline_ = nullptr;
    // What waits for the seek or step in flight to settle.
    enum class Pending { None, Mark, Move } pending_ = Pending::None;
    // The chapter time the preview last followed.
    std::optional<qint64> followed_ms_;
};

} // namespace sorvane
