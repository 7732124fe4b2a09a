// The Creator tab's capture group: the choice of the player, "Get Time" and
// the pause detection.

#include "gui/creator/capture_group.h"

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "core/player/capture_offset.h"
#include "core/player/pause_poller.h"
#include "core/player/player_client.h"
#include "core/player/player_clients.h"
#include "core/player/player_link_help.h"
#include "core/settings/password_store.h"
#include "core/settings/settings.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/ui.h"

#include <algorithm>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace sorvane {

namespace {

// Where the keychain keeps the VLC web interface's password.
const QString VLC_PASSWORD_KEY = QStringLiteral("vlc-web-interface");

const QString PASSWORD_NOT_KEPT = QStringLiteral(
    "The VLC password could not be kept in the keychain; it lasts until Sorvane ends");

// Whether "Follow in player" is ticked.
const QString FOLLOW_KEY = QStringLiteral("player/follow-nudges");

// After the group is shown or the choice changed, the light check waits this
// long: the window is painted first, and a port typed digit by digit is
// asked once.
constexpr std::chrono::milliseconds LINK_CHECK_DELAY{500};

// setup_ui measures this same text for the label's minimum width, so a longer wording has to be
// changed there too, or the buttons beside it move.
const QString CANNOT_CONNECT_LABEL = QStringLiteral("Current Time: Cannot connect");
const QString NO_TIME_LABEL = QStringLiteral("Current Time: --:--:--");

// "Get Time" from the keyboard. F8 is in none of Qt's standard key bindings
// (F5 is Refresh there on Windows, KDE and GNOME) and no desktop of Windows,
// GNOME, KDE or macOS takes it for itself.
const QKeySequence GET_TIME_KEY(Qt::Key_F8);

// How long "Open in player" waits for the started player's link to answer,
// and how often it asks meanwhile.
constexpr std::chrono::milliseconds STARTED_PLAYER_WAIT{15000};
constexpr std::chrono::milliseconds STARTED_PLAYER_ASK{200};

} // namespace

// Loads the saved choice first, because setup_ui fills the widgets from it. The title given here
// lasts only until setup_ui calls show_player_choice, which names the chosen player.
CaptureGroup::CaptureGroup(QWidget *parent) : QGroupBox(QStringLiteral("MPC-BE Control"), parent)
{
    QSettings settings;
    choice_ = load_player_choice(settings);
    // The client for the chosen player is made when it is first asked.
    pause_detector_ = new PausePoller(nullptr, this);
    // The detector only tells that playback paused; auto_update_time then asks the player for the
    // position itself.
    connect(pause_detector_, &PausePoller::paused, this, [this] { auto_update_time(); });
    connect(pause_detector_, &PausePoller::link_state_changed, this,
            &CaptureGroup::link_state_polled);
    link_check_timer_ = new QTimer(this);
    link_check_timer_->setSingleShot(true);
    link_check_timer_->setInterval(LINK_CHECK_DELAY);
    connect(link_check_timer_, &QTimer::timeout, this, [this] { check_link(); });
    setup_ui();
}

CaptureGroup::~CaptureGroup()
{
    stop_monitoring();
    // The detector first, then the player: the requests that the player ends
    // now find neither waiting for them.
    delete pause_detector_;
    // Deleting a child also takes it off its parent, so the base class does not delete the
    // detector or the player a second time.
    delete player_;
}

// Takes ownership of client, which must not be the current player, because the old one is deleted
// here. Null leaves the group without a player and the detector stopped, even if it was running,
// so a caller that wants polling to go on has to start it again, as renew_player does.
void CaptureGroup::set_player(PlayerClient *client)
{
    PlayerClient *old = player_;
    if (client)
        client->setParent(this);
    player_ = client;
    // Read before the stop, which would lose it. The detector is given the new client before the
    // old one is deleted, so at no time does it hold a deleted player.
    const bool running = pause_detector_->is_running();
    pause_detector_->stop();
    pause_detector_->set_client(client);
    delete old;
    if (running && client)
        pause_detector_->start();
}

// Builds the widgets, fills them from choice_ and connects the fields of the player choice last.
// Values set during the build therefore do not look like edits by the user, which would save the
// settings and renew the player.
void CaptureGroup::setup_ui()
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(8);
    auto *time_row = new QHBoxLayout;
    time_row->setContentsMargins(0, 0, 0, 0);
    time_row->setSpacing(0);
    rows->addLayout(time_row);
    label_time_ = new QLabel(QStringLiteral("Current Time: --:--:--"), this);
    label_time_->setObjectName(QStringLiteral("time_label"));
    label_time_->setTextFormat(Qt::PlainText);
    QFont time_font(QStringLiteral("Arial"));
    time_font.setPointSize(12);
    label_time_->setFont(time_font);
    // As wide as its widest usual text, so that the buttons beside it stay
    // where they are while the text changes.
    int widest = 0;
    for (const QString &text : {QStringLiteral("Current Time: --:--:--"),
                                QStringLiteral("Current Time: Cannot connect"),
                                QStringLiteral("Current Time: 00:00:00.000")})
        widest = std::max(widest, label_time_->fontMetrics().horizontalAdvance(text));
    label_time_->setMinimumWidth(widest + 2);
    time_row->addSpacing(5);
    time_row->addWidget(label_time_);
    time_row->addSpacing(10);
    auto *get_time_button = new QPushButton(QStringLiteral("Get Time"), this);
    get_time_button->setObjectName(QStringLiteral("get_time"));
    get_time_button->setShortcut(GET_TIME_KEY);
    get_time_button->setToolTip(QStringLiteral(
        "Takes the player's position (less the offset) as the time of a new chapter (%1)")
                                    .arg(GET_TIME_KEY.toString(QKeySequence::NativeText)));
    // The commands beside the time, two by two: taking a time from the
    // player, and sending the player to a chapter.
    auto *commands = new QGridLayout;
    commands->setContentsMargins(0, 0, 0, 0);
    commands->setHorizontalSpacing(15);
    commands->setVerticalSpacing(4);
    commands->addWidget(get_time_button, 0, 0);
    auto *go_button = new QPushButton(QStringLiteral("Go to Chapter"), this);
    go_button->setObjectName(QStringLiteral("go_to_chapter"));
    go_button->setToolTip(QStringLiteral(
        "Sends the player to the selected chapter's time, as the list shows it (Ctrl+G)"));
    commands->addWidget(go_button, 1, 0);
    auto_detect_box_ = new QCheckBox(QStringLiteral("Auto-detect on pause"), this);
    auto_detect_box_->setToolTip(
        QStringLiteral("Takes the player's position each time playback pauses"));
    commands->addWidget(auto_detect_box_, 0, 1);
    follow_box_ = new QCheckBox(QStringLiteral("Follow in player"), this);
    follow_box_->setObjectName(QStringLiteral("follow_in_player"));
    follow_box_->setToolTip(QStringLiteral(
        "A chapter nudged with Alt+Left or Alt+Right also moves the player to its new time, "
        "while the player answers"));
    // Ticked before the signal is connected, so that loading the setting does not write it back.
    follow_box_->setChecked(QSettings().value(FOLLOW_KEY, false).toBool());
    commands->addWidget(follow_box_, 1, 1);
    open_button_ = new QPushButton(QStringLiteral("Open in player"), this);
    open_button_->setObjectName(QStringLiteral("open_in_player"));
    commands->addWidget(open_button_, 2, 0);
    connect(open_button_, &QPushButton::clicked, this, [this] { open_in_player(); });
    connect(get_time_button, &QPushButton::clicked, this, [this] { get_player_time(); });
    connect(go_button, &QPushButton::clicked, this, &CaptureGroup::go_to_chapter_requested);
    connect(auto_detect_box_, &QCheckBox::toggled, this, &CaptureGroup::toggle_auto_detect);
    connect(follow_box_, &QCheckBox::toggled, this,
            [](bool follow) { QSettings().setValue(FOLLOW_KEY, follow); });
    time_row->addLayout(commands);
    time_row->addSpacing(10);
    time_row->addStretch(1);

    // The player choice: the address fields that the chosen player needs.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(5, 0, 0, 0);
    row->setSpacing(6);
    rows->addLayout(row);

    row->addWidget(new QLabel(QStringLiteral("Player:"), this));
    player_box_ = new QComboBox(this);
    player_box_->setObjectName(QStringLiteral("player_choice"));
    // Each item carries its kind as a number. The selection is read back from that data and found
    // again by it, so the order of the items has no meaning of its own.
    for (PlayerKind kind : PLAYER_KINDS)
        player_box_->addItem(player_name(kind), int(kind));
    row->addWidget(player_box_);
    link_indicator_ = new QLabel(QStringLiteral("\u25CF"), this);
    link_indicator_->setObjectName(QStringLiteral("link_indicator"));
    link_indicator_->setTextFormat(Qt::PlainText);
    row->addWidget(link_indicator_);
    row->addSpacing(8);

    port_label_ = new QLabel(QStringLiteral("Port:"), this);
    row->addWidget(port_label_);
    port_box_ = new QSpinBox(this);
    port_box_->setObjectName(QStringLiteral("player_port"));
    port_box_->setRange(1, 65535);
    // Without keyboard tracking the value changes when the edit ends. Typing 8080 gives one change
    // and not also 8, 80 and 808, each of which would be saved and would renew the player.
    port_box_->setKeyboardTracking(false);
    row->addWidget(port_box_);

#ifdef Q_OS_WIN
    server_label_ = new QLabel(QStringLiteral("Pipe:"), this);
#else
    server_label_ = new QLabel(QStringLiteral("Socket:"), this);
#endif
    row->addWidget(server_label_);
    server_edit_ = new QLineEdit(this);
    server_edit_->setObjectName(QStringLiteral("mpv_server"));
    server_edit_->setMinimumWidth(char_width(server_edit_, 16));
    row->addWidget(server_edit_, 1);

    password_label_ = new QLabel(QStringLiteral("Password:"), this);
    row->addSpacing(4);
    row->addWidget(password_label_);
    password_edit_ = new QLineEdit(this);
    password_edit_->setObjectName(QStringLiteral("vlc_password"));
    password_edit_->setEchoMode(QLineEdit::Password);
    password_edit_->setFixedWidth(char_width(password_edit_, 12));
    row->addWidget(password_edit_);

    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Offset (s):"), this));
    offset_box_ = new QDoubleSpinBox(this);
    offset_box_->setObjectName(QStringLiteral("capture_offset"));
    offset_box_->setDecimals(1);
    offset_box_->setSingleStep(0.1);
    offset_box_->setRange(0.0, CAPTURE_OFFSET_MAX_TENTHS / 10.0);
    offset_box_->setKeyboardTracking(false);
    offset_box_->setToolTip(QStringLiteral("Subtracted from every captured time"));
    row->addWidget(offset_box_);
    row->addStretch(1);

    // Needs all the widgets above, and comes before the connections below. The open button's state
    // is set in here as well.
    show_player_choice();
    show_link_state(LinkState::Unknown);
    offset_box_->setValue(choice_.offset_tenths / 10.0);

    connect(player_box_, &QComboBox::currentIndexChanged, this, [this] {
        choice_.kind = PlayerKind(player_box_->currentData().toInt());
        show_player_choice();
        player_choice_changed();
    });
    // While a started VLC is linked, the box shows the port of that link and not the saved one. A
    // change that arrives with the port already in use is dropped, so the started player's port
    // does not end up in the saved choice.
    connect(port_box_, &QSpinBox::valueChanged, this, [this](int port) {
        if (port == link_choice().vlc_port && choice_.kind == PlayerKind::Vlc)
            return;
        chosen_port() = port;
        player_choice_changed();
    });
    // This signal also comes when the field merely loses the focus, so an unchanged name must not
    // renew the player. An empty name is not accepted: the one in use is put back, and the same
    // line removes spaces typed around an unchanged name.
    connect(server_edit_, &QLineEdit::editingFinished, this, [this] {
        const QString server = server_edit_->text().trimmed();
        if (server.isEmpty() || server == link_choice().mpv_server) {
            server_edit_->setText(link_choice().mpv_server);
            return;
        }
        choice_.mpv_server = server;
        player_choice_changed();
    });
    connect(password_edit_, &QLineEdit::editingFinished, this,
            &CaptureGroup::vlc_password_edited);
    // Kept as whole tenths: 1.1 has no exact binary form, and rounding the product gives 11. The
    // player is not renewed, because offset_position reads the offset at each capture and the next
    // one already uses the new value.
    connect(offset_box_, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        choice_.offset_tenths = qRound(seconds * 10);
        QSettings settings;
        save_player_choice(settings, choice_);
    });

    // Not awaited, so building the group does not wait for the keychain. With another player
    // chosen the keychain is left alone until VLC is picked.
    if (choice_.kind == PlayerKind::Vlc)
        load_vlc_password();
}

// The result refers into choice_, so assigning to it changes the choice. For mpv it falls to the
// default branch, which does no harm to the display because the port box is hidden then.
int &CaptureGroup::chosen_port()
{
    switch (choice_.kind) {
    case PlayerKind::MpcHc:
        return choice_.mpc_hc_port;
    case PlayerKind::Vlc:
        return choice_.vlc_port;
    default:
        return choice_.mpc_be_port;
    }
}

// Brings the fields, the title and the open button in line with choice_ and the started player, if
// any. Both are read here, so they have to be up to date before the call.
void CaptureGroup::show_player_choice()
{
    // The index and value changes below would otherwise run the handlers for a user's choice,
    // which save, forget the started player and call this method again. The server field needs no
    // blocker, since setText does not emit editingFinished.
    const QSignalBlocker block_box(player_box_);
    const QSignalBlocker block_port(port_box_);
    player_box_->setCurrentIndex(player_box_->findData(int(choice_.kind)));
    setTitle(QStringLiteral("%1 Control").arg(player_name(choice_.kind)));
    const bool mpv = choice_.kind == PlayerKind::Mpv;
    const bool vlc = choice_.kind == PlayerKind::Vlc;
    port_label_->setVisible(!mpv);
    port_box_->setVisible(!mpv);
    const PlayerChoice link = link_choice();
    // Only VLC's port can come from the started player's link; for the other kinds with a port the
    // box shows the saved one.
    port_box_->setValue(link.kind == PlayerKind::Vlc ? link.vlc_port : chosen_port());
    server_label_->setVisible(mpv);
    server_edit_->setVisible(mpv);
    server_edit_->setText(link.mpv_server);
    password_label_->setVisible(vlc);
    password_edit_->setVisible(vlc);
    update_open_button();
}

// Where requests really go, as opposed to what is saved. A player started from here takes the
// place of the saved address only while its kind is still the chosen one. The offset is taken from
// choice_ either way, so a change to it holds for a started player too.
PlayerChoice CaptureGroup::link_choice() const
{
    if (started_ && started_->link.kind == choice_.kind) {
        PlayerChoice link = started_->link;
        link.offset_tenths = choice_.offset_tenths;
        return link;
    }
    return choice_;
}

void CaptureGroup::forget_started_player()
{
    // The player keeps running; the link no longer goes to it.
    started_.reset();
}

void CaptureGroup::set_document(ChapterDocument *document)
{
    document_ = document;
    if (document_)
        connect(document_, &ChapterDocument::media_changed, this, [this] {
            // A client that already exists is told of each new length here; one made later gets it
            // from ensure_player.
            update_open_button();
            if (player_)
                player_->set_media_length(document_->media_length_ms());
        });
    update_open_button();
}

// Without a document or media the path is empty, and player_launch_refusal decides on that as on
// any other path. Its reason becomes the tool tip, so a disabled button says why it is disabled.
void CaptureGroup::update_open_button()
{
    if (!open_button_)
        return;
    const QString media = document_ && document_->media() ? document_->media()->path : QString();
    const std::optional<QString> refusal = player_launch_refusal(choice_, media);
    open_button_->setEnabled(!refusal);
    open_button_->setToolTip(
        refusal ? *refusal
                : QStringLiteral("Starts %1 on %2, linked to Sorvane: \u201cGet Time\u201d "
                                 "works with no set-up")
                      .arg(player_name(choice_.kind), QFileInfo(media).fileName()));
}

// The common end of each change to the kind, port or server. The started player has to be
// forgotten before the fields are shown and the client renewed, because both go by link_choice and
// would otherwise keep to the started link. The raised counters make requests that are still
// waiting drop their answers when they resume.
void CaptureGroup::player_choice_changed()
{
    QSettings settings;
    save_player_choice(settings, choice_);
    // A choice made by hand goes to the address chosen.
    forget_started_player();
    show_player_choice();
    // What the earlier player said and is still on its way is about it.
    ++position_request_;
    ++seek_request_;
    label_time_->setText(NO_TIME_LABEL);
    renew_player();
    if (choice_.kind == PlayerKind::Vlc && !vlc_password_asked_)
        load_vlc_password();
    // Another address: not known yet whether it answers.
    ++link_news_;
    show_link_state(LinkState::Unknown);
    schedule_link_check();
}

// A linked VLC that was started from here has its own password, so none is needed from the user.
// The typed flag tells an empty password entered on purpose from one not loaded yet; without it
// each request would ask the keychain again.
bool CaptureGroup::vlc_password_missing() const
{
    if (started_ && started_->link.kind == PlayerKind::Vlc && choice_.kind == PlayerKind::Vlc)
        return false;
    return choice_.kind == PlayerKind::Vlc && vlc_password_.isEmpty() && !vlc_password_typed_;
}

// Callers either await this, when a request needs the password, or let it run by itself. The flag
// is set before the wait, so a change of the choice meanwhile does not start a second read. A
// password the user types during the wait wins over the kept one.
QCoro::Task<> CaptureGroup::load_vlc_password()
{
    vlc_password_asked_ = true;
    const QPointer<CaptureGroup> self(this);
    std::optional<QString> password;
    try {
        password = co_await password_store().read(VLC_PASSWORD_KEY);
    } catch (...) {
        password.reset();
    }
    // Nothing, also for a keychain that did not answer in time: the next
    // request to VLC asks again.
    if (!self || !password || password->isEmpty() || vlc_password_typed_)
        co_return;
    // Stored before the field is filled, so that when the field later loses the focus,
    // vlc_password_edited finds both equal and does not take the loaded password for a typed one.
    vlc_password_ = *password;
    password_edit_->setText(vlc_password_);
    // A client made before this has the old password. Without a client this does nothing, and the
    // next ensure_player uses the new one.
    if (choice_.kind == PlayerKind::Vlc)
        renew_player();
}

void CaptureGroup::vlc_password_edited()
{
    if (password_edit_->text() == vlc_password_)
        return;
    vlc_password_typed_ = true;
    vlc_password_ = password_edit_->text();
    // A password typed is for the VLC the user started.
    if (started_ && started_->link.kind == PlayerKind::Vlc)
        forget_started_player();
    if (choice_.kind == PlayerKind::Vlc)
        renew_player();
    // Not awaited: the new password is already in use for this run, whether or not the keychain
    // takes it.
    keep_vlc_password(vlc_password_);
}

// The password is taken by value, because the coroutine goes on after the caller has returned and
// the member may have changed by then. That copy is also what shows at the end whether the
// password is still the current one.
QCoro::Task<> CaptureGroup::keep_vlc_password(QString password)
{
    // Kept in the keychain when there is one; otherwise for this run only.
    const QPointer<CaptureGroup> self(this);
    bool kept = false;
    try {
        kept = co_await password_store().write(VLC_PASSWORD_KEY, password);
    } catch (...) {
        kept = false;
    }
    // An empty password deletes the kept one: nothing to tell. Nor about a
    // password replaced meanwhile.
    if (self && !kept && !password.isEmpty() && password == vlc_password_)
        emit status_changed(PASSWORD_NOT_KEPT);
}

void CaptureGroup::renew_player()
{
    // Clients are made on demand, so with none there is nothing out of date.
    if (!player_)
        return;
    // The pause detection, if on, goes on with a client for the new choice.
    const bool running = pause_detector_->is_running();
    // The old client has to go first, since ensure_player returns an existing one unchanged. This
    // also stops the detector, which is why its state is read before and it is started again
    // below.
    set_player(nullptr);
    if (running && ensure_player())
        pause_detector_->start();
}

// Returns the current client or makes one for link_choice, and null when that fails. The failure
// shows in the link indicator in either case; tell adds a dialog, which the checks that run by
// themselves leave out.
PlayerClient *CaptureGroup::ensure_player(bool tell)
{
    if (player_)
        return player_;
    QString error;
    const PlayerChoice link = link_choice();
    // A started VLC was given its own password, which need not be the one kept for the user's VLC.
    const QString password = started_ && link.kind == PlayerKind::Vlc && started_->link.kind == PlayerKind::Vlc
                                 ? started_->vlc_password
                                 : vlc_password_;
    PlayerClient *client = make_player_client(link, password, this, &error);
    if (!client) {
        const QString text = QStringLiteral("Cannot load the player link:\n\n%1").arg(error);
        show_link_state(LinkState::Lost, text);
        if (tell)
            dialogs().show_error(this, QStringLiteral("Error"), text);
        return nullptr;
    }
    client->set_media_length(document_ ? document_->media_length_ms() : std::nullopt);
    set_player(client);
    return player_;
}

qint64 CaptureGroup::offset_position(qint64 milliseconds) const
{
    return apply_capture_offset(milliseconds, choice_.offset_tenths);
}

QString CaptureGroup::cannot_connect_text() const
{
    return link_text(LinkState::Lost);
}

// The one source of the wording for a link state, used for the status line and for the head of the
// indicator's tool tip. It names link_choice's player and address, so after a start it speaks of
// the started player.
QString CaptureGroup::link_text(LinkState state) const
{
    const PlayerChoice link = link_choice();
    const QString name = player_name(link.kind);
    const QString address = player_link_help(link).address;
    switch (state) {
    case LinkState::Answering:
        return QStringLiteral("%1 answers at %2").arg(name, address);
    case LinkState::Refused:
        return QStringLiteral("%1 refused the password").arg(name);
    case LinkState::Lost: {
        QString text = QStringLiteral("Cannot connect to %1 at %2").arg(name, address);
        // A player that is not installed where it runs: the likely reason.
        const std::optional<QString> missing = player_program_refusal(link);
        // The reason is added only for a player that was not started from here, and not when it
        // merely says that the player runs on Windows only.
        if (missing && !started_
            && !missing->endsWith(QStringLiteral("runs on Windows only")))
            text += QStringLiteral(": ") + *missing;
        return text;
    }
    // Leaves the switch for the text below it, which is also what the method returns for a value
    // outside the enumeration.
    case LinkState::Unknown:
        break;
    }
    return QStringLiteral("Not known yet whether %1 answers at %2.").arg(name, address);
}

// Asks the player once for its position and shows the answer. After each wait the group, the
// client or the choice may have changed, so the members are used again only after the guards have
// been checked. An answer that is no longer wanted is dropped without a word.
QCoro::Task<> CaptureGroup::get_player_time()
{
    emit capture_started();
    // The answer tells about the link.
    link_check_timer_->stop();
    // The newest request wins. If this one gets 5 and a second press makes the counter 6, the
    // first finds 5 against 6 when it resumes and leaves the label to the second. auto_update_time
    // draws from the same counter.
    const quint64 request = ++position_request_;
    const QPointer<CaptureGroup> self(this);
    if (vlc_password_missing()) {
        // A keychain that was slow before may answer now.
        emit status_changed(QStringLiteral("Getting time from %1...").arg(player_name(choice_.kind)));
        co_await load_vlc_password();
        if (!self || request != position_request_)
            co_return;
    }
    if (!ensure_player())
        co_return;
    const QString name = player_name(choice_.kind);
    emit status_changed(QStringLiteral("Getting time from %1...").arg(name));
    const QPointer<PlayerClient> client(player_);
    // A second counter, for the link indicator alone. The first one guards the position, this one
    // guards what is said about the link, and they can go out of date separately.
    const quint64 news = ++link_news_;

    PositionCapture capture{PositionCapture::Outcome::Unreadable};
    try {
        capture = co_await client->capture_position();
    } catch (...) {
        capture = PositionCapture{PositionCapture::Outcome::Unreadable};
    }
    if (!self || !client || client->is_closing() || request != position_request_)
        co_return; // the group or its player went, or a newer request took over

    // If a poll reported on the link during the wait, its newer state stays, while the position
    // below is still shown. A player that answers without a position, or with something
    // unreadable, counts as answering.
    if (news == link_news_)
        show_link_state(capture.outcome == PositionCapture::Outcome::Unreachable ? LinkState::Lost
                        : capture.outcome == PositionCapture::Outcome::Refused
                            ? LinkState::Refused
                            : LinkState::Answering);
    switch (capture.outcome) {
    case PositionCapture::Outcome::Position:
        // The offset is taken off before formatting, so the label, the status line and the
        // captured time all carry the same value.
        show_position(ms_to_time(offset_position(capture.milliseconds)),
                      QStringLiteral("Time captured: %1"));
        break;
    case PositionCapture::Outcome::NoPosition:
        break; // the status line keeps "Getting time from ..."
    case PositionCapture::Outcome::Unreachable:
        label_time_->setText(CANNOT_CONNECT_LABEL);
        emit status_changed(cannot_connect_text());
        break;
    case PositionCapture::Outcome::Refused:
        label_time_->setText(CANNOT_CONNECT_LABEL);
        emit status_changed(link_text(LinkState::Refused));
        break;
    case PositionCapture::Outcome::Unreadable:
        label_time_->setText(QStringLiteral("Current Time: Error"));
        emit status_changed(QStringLiteral("Error getting time"));
        break;
    }
}

// The status is a pattern with %1 for the time, which lets a capture by hand and one by the pause
// detection share this method and differ only in their wording.
void CaptureGroup::show_position(const QString &time, const QString &status)
{
    label_time_->setText(QStringLiteral("Current Time: %1").arg(time));
    emit time_captured(time, status.arg(time));
}

void CaptureGroup::toggle_auto_detect()
{
    if (auto_detect_box_->isChecked())
        start_monitoring();
    else
        stop_monitoring();
}

// The wish is recorded before the wait for the keychain. If the box is unticked meanwhile,
// stop_monitoring clears it, and the detector is not started after the user has switched it off.
QCoro::Task<> CaptureGroup::start_monitoring()
{
    monitoring_wanted_ = true;
    // The polls tell about the link.
    link_check_timer_->stop();
    if (vlc_password_missing()) {
        const QPointer<CaptureGroup> self(this);
        co_await load_vlc_password();
        if (!self || !monitoring_wanted_)
            co_return;
    }
    if (!ensure_player()) {
        monitoring_wanted_ = false;
        // Unticks the box without its signal, which would call stop_monitoring although nothing
        // was started.
        const QSignalBlocker block(auto_detect_box_);
        auto_detect_box_->setChecked(false);
        co_return;
    }
    pause_detector_->start();
}

// The client stays, so "Get Time" and seeking go on working. Calling this when nothing runs is
// part of normal use: the destructor does so.
void CaptureGroup::stop_monitoring()
{
    monitoring_wanted_ = false;
    pause_detector_->stop();
}

// Runs after each pause the detector reports. It takes a new request number, so a "Get Time" still
// waiting gives way to it, and the other way round. It says nothing about the link, since
// link_state_polled already does that for the detector.
QCoro::Task<> CaptureGroup::auto_update_time()
{
    const quint64 request = ++position_request_;
    const QPointer<CaptureGroup> self(this);
    const QPointer<PlayerClient> client(player_);

    std::optional<qint64> milliseconds;
    try {
        milliseconds = co_await client->paused_position();
    } catch (...) {
        milliseconds.reset(); // silent, like every failure of the pause detection
    }
    // Without a value there is nothing to show, and the label keeps the time it had.
    if (!self || !client || client->is_closing() || request != position_request_ || !milliseconds)
        co_return;
    show_position(ms_to_time(offset_position(*milliseconds)), QStringLiteral("Auto-detected: %1"));
}

bool CaptureGroup::follows_in_player() const
{
    return follow_box_->isChecked();
}

void CaptureGroup::set_link_check_delay(std::chrono::milliseconds delay)
{
    link_check_timer_->setInterval(delay);
}

void CaptureGroup::showEvent(QShowEvent *event)
{
    QGroupBox::showEvent(event);
    schedule_link_check();
}

// Starting the timer again begins its wait anew, so several changes in quick succession lead to
// one check after the last of them.
void CaptureGroup::schedule_link_check()
{
    // The polls of the pause detection tell already.
    if (pause_detector_->is_running())
        return;
    link_check_timer_->start();
}

QCoro::Task<> CaptureGroup::check_link()
{
    link_check_timer_->stop();
    // The detector may have been started after the timer was, and a check beside its polls would
    // tell nothing new.
    if (pause_detector_->is_running())
        co_return;
    // Taken before the wait, so that an answer to a capture, a seek or a poll that comes in
    // meanwhile makes this check out of date.
    const quint64 news = ++link_news_;
    const QPointer<CaptureGroup> self(this);
    // No dialog here: the check runs by itself, and a failure to make the client shows in the
    // indicator only.
    const QPointer<PlayerClient> client(ensure_player(false));
    if (!client)
        co_return; // shown by ensure_player
    PlayerPoll poll;
    try {
        poll = co_await client->poll_state();
    } catch (...) {
        poll = PlayerPoll{};
    }
    // Nothing when a newer answer told meanwhile.
    if (!self || !client || client->is_closing() || news != link_news_)
        co_return;
    show_link_state(!poll.answered ? LinkState::Lost
                    : poll.refused ? LinkState::Refused
                                   : LinkState::Answering);
}

// Takes each state the detector reports. The indicator follows all of them except Unknown, but the
// status line speaks only of changes, or each poll would overwrite whatever else it says.
void CaptureGroup::link_state_polled(LinkState state)
{
    // Unknown: the detection stopped or started again; what was last seen stays.
    if (state == LinkState::Unknown)
        return;
    // Raised even when the state is the same, because this poll is newer than a check or request
    // still waiting for its answer.
    ++link_news_;
    // Has to be read before show_link_state, which overwrites it.
    const LinkState before = link_state_;
    show_link_state(state);
    if (state == before)
        return;
    if (state == LinkState::Lost) {
        // The last time taken is no longer where the player is.
        label_time_->setText(CANNOT_CONNECT_LABEL);
        emit status_changed(link_text(state));
    } else if (state == LinkState::Refused || before == LinkState::Lost
               || before == LinkState::Refused) {
        // Going from Lost or Refused to Answering is worth telling, while the first answer after
        // Unknown is not: it only turns the indicator green.
        emit status_changed(link_text(state));
    }
}

// Sets the remembered state, the colour and the tool tip together. The detail is used for Lost
// alone, where it replaces the usual head, as when ensure_player could not make a client.
void CaptureGroup::show_link_state(LinkState state, const QString &detail)
{
    link_state_ = state;
    const PlayerLinkHelp help = player_link_help(link_choice());
    // The head is the text the status line gives for the same state.
    QString tip = link_text(state);
    QString colour;
    QString id;
    switch (state) {
    case LinkState::Answering:
        colour = QStringLiteral("#2e7d32");
        id = QStringLiteral("answering");
        break;
    case LinkState::Refused:
        tip += QStringLiteral("\n\nType the password set in VLC, or let \u201cOpen in player\u201d "
                              "start VLC with one.");
        colour = QStringLiteral("#ef6c00");
        id = QStringLiteral("refused");
        break;
    case LinkState::Lost:
        if (!detail.isEmpty())
            tip = detail;
        // Advice on how to start the player is left out for one that was started from here, as it
        // is already linked.
        if (!started_)
            tip += QStringLiteral("\n\n") + help.how_to_start;
        colour = QStringLiteral("#c62828");
        id = QStringLiteral("lost");
        break;
    case LinkState::Unknown:
        if (!started_)
            tip += QStringLiteral("\n\n") + help.how_to_start;
        colour = QStringLiteral("#9e9e9e");
        id = QStringLiteral("unknown");
        break;
    }
    link_indicator_->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    link_indicator_->setToolTip(tip);
    // Just the first line, without the advice. For the detail "Cannot load the player link:"
    // followed by a blank line and the error, the name is that first line.
    link_indicator_->setAccessibleName(tip.section(QLatin1Char('\n'), 0, 0));
    // The state as a word, so it can be read from the widget without going by its colour.
    link_indicator_->setProperty("link", id);
}

// Sends the player to a position. A result without a value means that no outcome applies: a newer
// seek took over, the group or client went, or no client could be made. The caller has to report
// only Done, because the other outcomes are put in the status line here.
QCoro::Task<std::optional<SeekOutcome>> CaptureGroup::seek_player(qint64 milliseconds)
{
    link_check_timer_->stop();
    // Counted apart from the position requests, so a seek does not cancel a capture that is still
    // waiting. With several quick seeks only the last one reports.
    const quint64 request = ++seek_request_;
    const QPointer<CaptureGroup> self(this);
    if (vlc_password_missing()) {
        co_await load_vlc_password();
        if (!self || request != seek_request_)
            co_return std::nullopt;
    }
    if (!ensure_player())
        co_return std::nullopt;
    const QPointer<PlayerClient> client(player_);
    const quint64 news = ++link_news_;
    SeekOutcome outcome = SeekOutcome::Unreachable;
    try {
        outcome = co_await client->seek_to(milliseconds);
    } catch (...) {
        // A failure that is thrown counts as a player that cannot be reached.
        outcome = SeekOutcome::Unreachable;
    }
    if (!self || !client || client->is_closing() || request != seek_request_)
        co_return std::nullopt;
    // A player that did not take the seek still answered, so the indicator shows it as answering.
    if (news == link_news_)
        show_link_state(outcome == SeekOutcome::Unreachable ? LinkState::Lost
                        : outcome == SeekOutcome::Refused   ? LinkState::Refused
                                                            : LinkState::Answering);
    const QString name = player_name(choice_.kind);
    switch (outcome) {
    case SeekOutcome::Done:
        break; // the caller tells
    case SeekOutcome::NotTaken:
        emit status_changed(
            QStringLiteral("%1 did not take the seek: is a file open in it?").arg(name));
        break;
    case SeekOutcome::Unreachable:
        emit status_changed(cannot_connect_text());
        break;
    case SeekOutcome::Refused:
        emit status_changed(link_text(LinkState::Refused));
        break;
    }
    co_return outcome;
}

// Empty when there is nothing to add. The text starts with a space, so it can be put straight
// after another message.
QString CaptureGroup::seek_note() const
{
    if (!player_ || player_->seeks_exactly())
        return QString();
    return QStringLiteral(" (%1 seeks in whole seconds until the media's length is known)")
        .arg(player_name(choice_.kind));
}

// Starts the chosen player on the document's media and links to it, then waits for the link to
// answer. The earlier link stays as it was until the start has succeeded, so a refusal or a failed
// start changes nothing but the status line.
QCoro::Task<> CaptureGroup::open_in_player()
{
    const QString media = document_ && document_->media() ? document_->media()->path : QString();
    const QString name = player_name(choice_.kind);
    QString why;
    std::optional<PlayerLaunch> launch = plan_player_launch(choice_, media, &why);
    if (!launch) {
        emit status_changed(why);
        co_return;
    }
    qint64 pid = 0;
    QString error;
    if (!start_player(*launch, &pid, &error)) {
        emit status_changed(QStringLiteral("Cannot start %1: %2").arg(name, error));
        co_return;
    }
    // From here on link_choice gives the started player's address, so this comes before the fields
    // are shown and the client is renewed. The plan has been moved away and is not read again
    // below.
    started_ = std::move(launch);
    started_pid_ = pid;
    link_check_timer_->stop();
    // Answers still on their way come from the player linked before, and would otherwise be shown
    // as the new one's.
    ++position_request_;
    ++seek_request_;
    label_time_->setText(NO_TIME_LABEL);
    show_player_choice();
    // Drops the client for the old address. A new one is made at once only if the pause detection
    // runs; otherwise the loop below makes it.
    renew_player();
    const quint64 news = ++link_news_;
    show_link_state(LinkState::Unknown);
    emit status_changed(QStringLiteral("Started %1 on %2")
                            .arg(name, QDir::toNativeSeparators(QFileInfo(media).fileName())));

    // The player opens its link a moment after it starts: asked until it
    // answers, unless something newer told about the link meanwhile.
    const QPointer<CaptureGroup> self(this);
    // With 200 ms before each question and 15 s in all, the player is asked about 75 times at
    // most, and fewer when its answers are slow.
    QDeadlineTimer deadline(STARTED_PLAYER_WAIT);
    while (!deadline.hasExpired()) {
        co_await QCoro::sleepFor(STARTED_PLAYER_ASK);
        // The process id tells this start from a later one, and the news counter tells whether a
        // capture, a seek or a poll has already reported on the link. In either case the waiting
        // ends silently.
        if (!self || started_pid_ != pid || news != link_news_)
            co_return;
        // Fetched anew each round, because the client may have been replaced during the pause, for
        // instance after a password was loaded.
        const QPointer<PlayerClient> client(ensure_player(false));
        if (!client)
            co_return;
        PlayerPoll poll;
        try {
            poll = co_await client->poll_state();
        } catch (...) {
            poll = PlayerPoll{};
        }
        if (!self || !client || client->is_closing() || started_pid_ != pid || news != link_news_)
            co_return;
        // No answer yet is not a failure while time remains, so the indicator stays at Unknown and
        // the next round asks again. A refused password is an answer and ends the waiting.
        if (poll.answered) {
            const LinkState state = poll.refused ? LinkState::Refused : LinkState::Answering;
            show_link_state(state);
            emit status_changed(link_text(state));
            co_return;
        }
    }
    // Reached only when the time ran out. There is no wait between the last check in the loop and
    // this line, so the group is still there.
    show_link_state(LinkState::Lost);
    emit status_changed(link_text(LinkState::Lost));
}

} // namespace sorvane
