#pragma once

#include <QItemSelectionModel>
#include <QLine>
#include <QList>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QScrollBar;

namespace sorvane {

class ChapterDocument;

// The chapters of a document on a line of time: a ruler whose labels follow
// the zoom, each chapter as a labelled mark, the playhead, and the stretch
// past the media's end shaded. It draws only what is in view, so a list of
// thousands of chapters costs no more to paint than the marks on screen.
//
// A click or drag on the ruler or between marks asks to seek there; a mark
// dragged moves its chapter (one undo step, on release; snapped to frame
// starts when a frame rate is set, Alt snaps not; never past its neighbours,
// so the list keeps its order; Escape gives the drag up). A double-click on
// a mark, or Enter on the current one, asks to edit its name. The selection
// is the Creator list's (rows are chapters), in both directions.
//
// Keys: Left/Right the previous/next mark, Home/End the first/last, Shift+
// Left/Right seeks a frame (a second without a frame rate), + and - zoom
// around the playhead, 0 shows the whole length. Ctrl+wheel or a pinch zooms
// around the pointer; the wheel and Shift+wheel scroll, as does the scroll
// bar; the view follows the playhead unless the user scrolled it away.
class ChapterTimeline final : public QWidget {
    Q_OBJECT
public:
    explicit ChapterTimeline(ChapterDocument *document, QWidget *parent = nullptr);
    ~ChapterTimeline() override;

    // Rows of the Creator's list model: row i is chapter i.
    void set_selection_model(QItemSelectionModel *selection);
    // The whole length shown; until set (or set to 0 or less), the media
    // length the document knows, else the last chapter and a margin.
    void set_length_ms(qint64 length);
    // Frames per second for snapping marks dragged; 0: no snapping.
    void set_frame_rate(double fps);
    void set_playhead_ms(qint64 position);

    ChapterDocument *document() const { return document_; }
    QItemSelectionModel *selection_model() const { return selection_; }
    double frame_rate() const { return fps_; }
    qint64 playhead_ms() const { return playhead_ms_; }
    // The length as shown (see set_length_ms), and the stretch of time the
    // view can scroll over: the length, or further when chapters lie past it.
    qint64 length_ms() const;
    qint64 span_ms() const;

    // The view: milliseconds per pixel, the time at the left end of the
    // track, and the track's pixels (between the margins).
    double ms_per_pixel() const { return ms_per_px_; }
    double view_start_ms() const { return view_start_; }
    int track_left() const;
    int track_width() const;
    // The time at x (rounded to the millisecond, within the span) and the x
    // of a time.
    qint64 time_at(double x) const;
    double x_of(double ms) const;
    // Zooms to ms_per_px (within the whole span and the closest zoom), the
    // time at x staying at x.
    void zoom_to(double ms_per_px, double x);
    // Multiplies the pixels per millisecond by factor around x.
    void zoom_by(double factor, double x);
    // Shows the whole span.
    void zoom_to_fit();
    // Scrolls so that the track starts at ms (within the span).
    void scroll_to(double ms);

    // The mark of a row as the widget draws it, and its label's box (the
    // hit area of the mark); empty rectangles for a row out of range or out
    // of view.
    QRect mark_rect(int row) const;
    // The row of the mark at point, or -1.
    int mark_at(const QPoint &point) const;
    // The mark the keyboard is on, -1 for none.
    int current_mark() const { return current_; }
    bool is_selected(int row) const;
    bool is_dragging() const { return drag_ == Drag::Mark; }
    // The time a mark is shown at: its chapter's, or where it is dragged.
    qint64 mark_time_ms(int row) const;
    int mark_count() const { return int(marks_.size()); }
    QString mark_name(int row) const;
    // Whether the mark lies at or past the end of the media.
    bool is_past_end(int row) const;
    bool is_hidden(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click or drag on the ruler or between the marks; keyboard seeks.
    void seek_requested(qint64 position_ms);
    // A double-click on a mark; Enter on the current mark.
    void edit_name_requested(int row);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // A chapter as drawn: its time and what its label costs, measured once
    // per name and elided once per width.
    struct Mark {
        qint64 ms = 0;
        QString name;
        bool hidden = false;
        int full_width = -1;    // the name's width, -1 until measured
        int elided_for = -1;    // the width elided_name was made for
        QString elided_name;
        int elided_width = 0;
    };
    // The colours of marks: as the list shows them, hidden, past the end.
    static constexpr int MARK_STYLES = 3;
    enum class Drag { None, Seek, MarkPressed, Mark, Pan };

    Mark mark_of(int row) const;
    void rebuild_marks();
    void marks_changed();
    void update_scroll_bar();
    void user_scrolled();
    void set_current(int row, bool select);
    void select_only(int row);
    void ensure_visible(qint64 ms);
    void seek_to(qint64 ms);
    qint64 drag_target(const QPoint &pos, bool snap) const;
    qint64 frame_start(qint64 frame) const;
    qint64 snapped(qint64 ms) const;
    void finish_mark_drag();
    void cancel_drag();
    void selection_changed(const QItemSelection &selected, const QItemSelection &deselected);
    void notify_accessibility(int event_type, int child = -1);
    double fit_ms_per_px() const;
    double min_ms_per_px() const;
    // The rows in time order that may show in view [first, last).
    std::pair<int, int> rows_in_view() const;
    int ruler_height() const;

    ChapterDocument *document_;
    QPointer<QItemSelectionModel> selection_;
    QScrollBar *scroll_bar_;
    QList<Mark> marks_;
    bool marks_in_order_ = true;
    qint64 last_mark_ms_ = 0;

    std::optional<qint64> length_set_;
    double fps_ = 0;
    qint64 playhead_ms_ = 0;
    bool follow_playhead_ = true;

    double ms_per_px_ = 1;
    double view_start_ = 0;
    bool fit_ = true;
    bool updating_scroll_bar_ = false;

    int current_ = -1;
    // The selected rows when no selection model is given.
    int own_selection_ = -1;

    Drag drag_ = Drag::None;
    int drag_row_ = -1;
    QPoint press_pos_;
    qint64 drag_from_ms_ = 0;
    qint64 drag_ms_ = 0;
    qint64 pan_from_ms_ = 0;

    // The widths of the ruler's longest labels, with and without decimals.
    int ruler_label_width_ = 0;
    // What one paint draws in one call per colour; kept between paints so
    // that their room is not made again.
    std::array<QList<QLine>, MARK_STYLES> lines_;
    std::array<QList<QRect>, MARK_STYLES> flags_;
    int ruler_seconds_width_ = 0;

    friend class ChapterTimelineAccessible;
};

} // namespace sorvane
