/*
 * Walks the box tree of an MP4 file and gathers its tracks, duration, tool tag and chapters; a
 * separate, lighter check sorts files by their shape alone. Each read_mp4_chapters overload ends
 * in the one that takes a device, where a Malformed thrown anywhere in Reader becomes a Failure.
 * Reader makes one walk for positions and totals, then adds the fragments, then reads the chapter
 * tracks' samples. Bytes come through read_at and Cursor, which check ranges, and limits on box
 * size, tracks, samples and text bound what one file may cost.
 */
#include "core/mp4/mp4_chapter_reader.h"

#include "core/chapters/chapter_time.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace sorvane {

// Gaps are not filled: the IDs 1, 2 and 7 give 8. A movie without tracks gives 1.
quint32 Mp4ChapterFile::next_track_id() const
{
    quint32 highest = 0;
    for (const quint32 id : track_ids)
        highest = std::max(highest, id);
    return highest + 1;
}

// A track is left out when its ID is among chapter_tracks, whatever its handler, so a picture
// track that serves as chapters is not media either. The file's track order is kept.
QList<Mp4Track> Mp4ChapterFile::media_tracks() const
{
    QList<Mp4Track> media;
    for (const Mp4Track &track : tracks) {
        if (std::none_of(chapter_tracks.cbegin(), chapter_tracks.cend(),
                         [&](const Mp4ChapterTrack &chapters) { return chapters.id == track.id; }))
            media.append(track);
    }
    return media;
}

namespace {

// What was wrong with the file; thrown inside the reader, caught at its top.
struct Malformed {
    QString text;
    bool over_budget = false; // more than the reader reads, not malformed
};

[[noreturn]] void fail(const QString &text)
{
    throw Malformed{text};
}

// A file that asks for more than the reader spends on one.
[[noreturn]] void refuse(const QString &text)
{
    throw Malformed{text, true};
}

// A type comes from the file and may hold any byte. Those outside printable ASCII turn into "?",
// so that error texts stay readable: the type "©too" shows as "?too".
QString type_name(const QByteArray &type)
{
    QString name;
    for (const char c : type)
        name += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'?');
    return name;
}

// Big-endian fields of a box payload held in memory; any read past its end
// fails.
class Cursor {
public:
    // The cursor keeps a reference to the bytes, not a copy. The array must outlive it, which is
    // why callers hold the payload in a named local and do not pass a temporary.
    Cursor(const QByteArray &bytes, QByteArray type) : bytes_(bytes), type_(std::move(type)) {}

    qint64 remaining() const { return bytes_.size() - pos_; }
    void need(qint64 count) const
    {
        // Negative counts fail too, so pos_ can neither move back nor pass the end.
        if (count < 0 || count > remaining())
            fail(QStringLiteral("box \"%1\" ends too early").arg(type_name(type_)));
    }
    void skip(qint64 count)
    {
        need(count);
        pos_ += count;
    }
    quint8 u8()
    {
        need(1);
        return quint8(bytes_[pos_++]);
    }
    quint16 u16() { return quint16(take<quint16>()); }
    quint32 u32() { return take<quint32>(); }
    quint64 u64() { return take<quint64>(); }
    QByteArray bytes(qint64 count)
    {
        need(count);
        const QByteArray taken = bytes_.mid(pos_, count);
        pos_ += count;
        return taken;
    }
    // A table's entry count, refused unless that many entries of entry_size
    // bytes fit in what is left.
    quint32 count(qint64 entry_size)
    {
        const quint32 n = u32();
        // With 20 bytes left and entries of 8 bytes, 2 entries pass and 3 fail. After this check a
        // caller may reserve space for n entries, since n is bounded by bytes that were really
        // read.
        if (qint64(n) > remaining() / entry_size)
            fail(QStringLiteral("box \"%1\" counts %2 entries, more than it holds")
                     .arg(type_name(type_))
                     .arg(n));
        return n;
    }

private:
    template <typename T>
    T take()
    {
        need(qint64(sizeof(T)));
        // pos_ may be at any byte, not only at a multiple of the value's size; qFromBigEndian
        // reads from unaligned addresses.
        const T value = qFromBigEndian<T>(bytes_.constData() + pos_);
        pos_ += qint64(sizeof(T));
        return value;
    }

    const QByteArray &bytes_;
    QByteArray type_;
    qint64 pos_ = 0;
};

// A box is a set of absolute file offsets and holds no content, so it can be kept and read later,
// as TrackBoxes does with stbl. header_at makes sure that start < payload <= end.
struct Box {
    QByteArray type;
    qint64 start = 0;   // of the header
    qint64 payload = 0; // first byte after the header
    qint64 end = 0;     // one past the last byte
    qint64 payload_size() const { return end - payload; }
};

// Where a track's sample table lies, read once the chapter tracks are known.
struct TrackBoxes {
    quint32 id = 0;
    QByteArray handler;
    quint32 media_timescale = 0;
    quint64 media_duration = 0;
    // Both totals come from the sample table first and grow by the fragments' share in
    // add_fragments. sample_duration is in the media timescale.
    quint64 sample_count = 0;
    quint64 sample_duration = 0;
    std::optional<Box> stbl;
};

// What the fragments of a fragmented movie hold of one track.
struct Fragments {
    quint32 default_duration = 0; // of the track extends box (mvex/trex)
    quint64 samples = 0;
    quint64 duration = 0; // of the samples, added up
    quint64 end = 0;      // the end of the last sample, in the media timescale
};

// The largest track run box read (16 bytes a sample at most).
constexpr qint64 MAX_TRUN = 4 * 1024 * 1024;

// The largest leaf box read whole besides the sample tables (a chapter list
// of 255 names of 255 bytes is 66 KB).
constexpr qint64 MAX_SMALL_BOX = 1 << 20;
// A text sample's length field and at most 65535 bytes of text.
constexpr qint64 MAX_TEXT_SAMPLE_READ = 2 + 65535;
// How much one read from the device takes at least: for the boxes, and for
// the chapter text samples (usually stored one after the other, but they may
// lie between media samples).
constexpr qint64 READ_AHEAD = 16 * 1024;
constexpr qint64 SAMPLE_READ_AHEAD = 4 * 1024;

// Good for one read(), which moves file_ out at the end. The file's size is taken once, at
// construction, and the range checks rest on it.
class Reader {
public:
    explicit Reader(QIODevice &device) : device_(device), file_size_(device.size()) {}

    Mp4ChapterFile read()
    {
        // The first ftyp and the first moov count; later ones are passed over. A moof is read only
        // after a moov with an mvex box, because it needs the track IDs and default durations
        // found there.
        for_each_child(0, file_size_, 0, true, [this](const Box &box) {
            if (box.type == "ftyp" && file_.major_brand.isEmpty())
                read_ftyp(box);
            else if (box.type == "moov" && !file_.has_movie)
                read_moov(box);
            else if (box.type == "moof" && file_.fragmented)
                read_moof(box);
        });
        if (!file_.has_movie)
            fail(QStringLiteral("the file has no movie box (moov)"));
        // Must come before the tracks are copied into file_.tracks below, or their totals would
        // lack the fragments.
        if (file_.fragmented)
            add_fragments();
        for (const TrackBoxes &track : std::as_const(tracks_))
            file_.tracks.append({track.id, track.handler, track.media_timescale,
                                 track.media_duration, track.sample_count, track.sample_duration});
        // Waits until the walk is over: a chapter track may come before the track whose reference
        // names it, so referenced_ is complete only now.
        read_chapter_tracks();
        return std::move(file_);
    }

private:
    // size bytes at pos. The boxes around the media lie close together and
    // are read a few bytes at a time: each read from the device takes at
    // least `ahead` bytes (as far as the file goes) into a window that the
    // next reads are served from.
    QByteArray read_at(qint64 pos, qint64 size, qint64 ahead = READ_AHEAD)
    {
        // Compared by subtraction, as pos + size could overflow. A pos beyond the file makes the
        // right side negative, which no size passes.
        if (pos < 0 || size < 0 || size > file_size_ - pos)
            fail(QStringLiteral("data at %1 lies past the end of the file").arg(pos));
        // A window of 16384 bytes from 1000 ends at 17384: it serves 8 bytes at 17376, but not at
        // 17377.
        if (pos >= window_start_ && size <= window_start_ + window_.size() - pos)
            return window_.mid(pos - window_start_, size);
        if (!device_.seek(pos))
            fail(QStringLiteral("cannot seek to %1").arg(pos));
        // Near the end of the file wanted shrinks to what is left, so a shorter result means a
        // failed read and not the normal end of the file.
        const qint64 wanted = std::min(std::max(size, ahead), file_size_ - pos);
        QByteArray bytes = device_.read(wanted);
        if (bytes.size() != wanted)
            fail(QStringLiteral("cannot read %1 bytes at %2").arg(size).arg(pos));
        // Nothing was read beyond the request, so the bytes go straight to the caller. The old
        // window stays, and a large payload is not kept in memory as one.
        if (wanted == size)
            return bytes;
        window_ = std::move(bytes);
        window_start_ = pos;
        return window_.left(size);
    }

    QByteArray payload(const Box &box, qint64 limit = MAX_SMALL_BOX)
    {
        // The announced size is checked before anything is read, so a huge one costs no memory. It
        // counts as over budget, not as malformed.
        if (box.payload_size() > limit)
            refuse(QStringLiteral("box \"%1\" is too large (%2 bytes)")
                     .arg(type_name(box.type))
                     .arg(box.end - box.start));
        return read_at(box.payload, box.payload_size());
    }

    // The box whose header starts at pos, inside a parent ending at end.
    Box header_at(qint64 pos, qint64 end)
    {
        if (end - pos < 8)
            fail(QStringLiteral("a box header at %1 is cut off").arg(pos));
        const QByteArray head = read_at(pos, 8);
        Box box;
        box.type = head.mid(4, 4);
        box.start = pos;
        box.payload = pos + 8;
        const quint32 size = qFromBigEndian<quint32>(head.constData());
        // A size of 1 means that a 64-bit size follows the type and the header takes 16 bytes; 0
        // means that the box reaches to its parent's end. Any other value is the size with its
        // header: 24 at position 100 gives a payload from 108 to 124.
        if (size == 1) {
            if (end - pos < 16)
                fail(QStringLiteral("the 64-bit size of box \"%1\" is cut off").arg(type_name(box.type)));
            const quint64 large = qFromBigEndian<quint64>(read_at(pos + 8, 8).constData());
            box.payload = pos + 16;
            // The lower bound is the header's own length, so the end lies past pos and the walk
            // moves forward. The upper bound keeps the box inside its parent and makes the cast to
            // qint64 fit. The 32-bit case below keeps the same two rules.
            if (large < 16 || large > quint64(end - pos))
                fail(QStringLiteral("box \"%1\" at %2 has a size of %3 bytes, past its parent")
                         .arg(type_name(box.type))
                         .arg(pos)
                         .arg(large));
            box.end = pos + qint64(large);
        } else if (size == 0) {
            box.end = end;
        } else {
            if (size < 8 || qint64(size) > end - pos)
                fail(QStringLiteral("box \"%1\" at %2 has a size of %3 bytes, past its parent")
                         .arg(type_name(box.type))
                         .arg(pos)
                         .arg(size));
            box.end = pos + qint64(size);
        }
        return box;
    }

    // Calls visit for each box in [start, end). At the top level a box cut
    // off by the end of the file ends the walk once the movie is read (a
    // file cut short in its media data).
    template <typename Visit>
    void for_each_child(qint64 start, qint64 end, int depth, bool top_level, Visit &&visit)
    {
        // Callers pass their own fixed level, from 0 for the file to 5 inside a sample table.
        if (depth > MP4_READER_MAX_DEPTH)
            fail(QStringLiteral("boxes nest more than %1 deep").arg(MP4_READER_MAX_DEPTH));
        qint64 pos = start;
        while (pos < end) {
            // A few zero bytes may pad the end of a container.
            if (!top_level && end - pos < 8) {
                // Fewer than 8 bytes cannot be a box. If they are all zero the walk ends; anything
                // else goes on to header_at, which fails with its position.
                const QByteArray rest = read_at(pos, end - pos);
                if (rest.count('\0') == rest.size())
                    return;
            }
            Box box;
            // Just the header is parsed inside the try. What visit throws about a box's content
            // passes through and ends the whole read, also at the top level.
            try {
                box = header_at(pos, end);
            } catch (const Malformed &) {
                if (top_level && file_.has_movie) {
                    file_.cut_short = cut_short_at(pos);
                    return;
                }
                throw;
            }
            visit(box);
            pos = box.end;
        }
    }

    // What runs past the end of the file at pos, a top-level box's start.
    QString cut_short_at(qint64 pos)
    {
        // header_at failed at pos, so either too few bytes are left for a header or the size does
        // not fit. A file of 1003 bytes with a box starting at 1000 ends "3 bytes into a box
        // header".
        if (file_size_ - pos < 8)
            return QStringLiteral("the file ends %1 bytes into a box header").arg(file_size_ - pos);
        const QByteArray head = read_at(pos, 8);
        return QStringLiteral("box \"%1\" at %2 runs past the end of the file")
            .arg(type_name(head.mid(4, 4)))
            .arg(pos);
    }

    void read_ftyp(const Box &box)
    {
        const QByteArray bytes = payload(box, 4096);
        Cursor c(bytes, box.type);
        file_.major_brand = c.bytes(4);
        c.skip(4); // minor version
        // A payload of 20 bytes holds the major brand, the minor version and three compatible
        // brands. A remainder of 1 to 3 bytes is left unread.
        while (c.remaining() >= 4)
            file_.compatible_brands.append(QString::fromLatin1(c.bytes(4)));
    }

    void read_moov(const Box &moov)
    {
        file_.has_movie = true;
        // The tracks are counted before any is read: the count bounds what
        // each track's references may name.
        movie_tracks_ = 0;
        for_each_child(moov.payload, moov.end, 1, false, [this](const Box &box) {
            if (box.type == "trak" && ++movie_tracks_ > MP4_READER_MAX_TRACKS)
                refuse(QStringLiteral("the movie holds more than %1 tracks").arg(MP4_READER_MAX_TRACKS));
        });
        // Past the counting, the boxes may come in any order: each reader fills its own fields,
        // and what depends on several of them is worked out after the walk.
        for_each_child(moov.payload, moov.end, 1, false, [this](const Box &box) {
            if (box.type == "mvhd")
                read_mvhd(box);
            else if (box.type == "iods")
                file_.root_iod = true;
            else if (box.type == "mvex")
                read_mvex(box);
            else if (box.type == "trak")
                read_trak(box);
            else if (box.type == "udta")
                read_udta(box);
        });
    }

    void read_mvhd(const Box &box)
    {
        const QByteArray bytes = payload(box);
        Cursor c(bytes, box.type);
        const quint8 version = c.u8();
        c.skip(3);
        // Creation and modification time come first: 64 bits each in version 1, 32 bits each
        // otherwise. The duration widens in the same way, the timescale does not.
        if (version == 1) {
            c.skip(16);
            file_.timescale = c.u32();
            file_.duration = c.u64();
        } else {
            c.skip(8);
            file_.timescale = c.u32();
            file_.duration = c.u32();
        }
        // The bound keeps duration * 1000 within a qint64. Beyond it, or with a timescale of 0,
        // duration_ms stays empty. A duration of 90300 at a timescale of 600 gives 150500 ms.
        if (file_.timescale != 0
            && file_.duration <= quint64(std::numeric_limits<qint64>::max()) / 1000)
            file_.duration_ms = qint64(file_.duration * 1000 / file_.timescale);
    }

    // The movie extends box: the movie's whole duration (mehd), and each
    // track's default sample duration (trex).
    void read_mvex(const Box &mvex)
    {
        file_.fragmented = true;
        for_each_child(mvex.payload, mvex.end, 2, false, [this](const Box &box) {
            if (box.type == "mehd") {
                const QByteArray bytes = payload(box);
                Cursor c(bytes, box.type);
                const quint8 version = c.u8();
                c.skip(3);
                // Kept unconverted, because mvhd with the timescale may come after mvex;
                // add_fragments converts it.
                fragment_duration_ = version == 1 ? c.u64() : c.u32();
            } else if (box.type == "trex") {
                const QByteArray bytes = payload(box);
                Cursor c(bytes, box.type);
                c.skip(4);
                const quint32 track_id = c.u32();
                // The default sample description index lies between the track ID and the default
                // duration.
                c.skip(4);
                // The track box may not have been read yet, so the ID is not checked here.
                // add_fragments looks entries up by the tracks' IDs, and an entry without a track
                // has no effect.
                fragments_[track_id].default_duration = c.u32();
            }
        });
    }

    // A movie fragment: each track fragment's samples and their durations.
    void read_moof(const Box &moof)
    {
        for_each_child(moof.payload, moof.end, 1, false, [this](const Box &traf) {
            if (traf.type != "traf")
                return;
            // One track fragment is summed up in these locals and added to its track after its
            // boxes are walked. That way the decode time counts for the whole fragment, even if
            // its box comes after the runs.
            Fragments *track = nullptr;
            quint32 default_duration = 0;
            std::optional<quint64> base_time;
            quint64 samples = 0;
            quint64 duration = 0;
            for_each_child(traf.payload, traf.end, 2, false, [&](const Box &box) {
                if (box.type == "tfhd") {
                    const QByteArray bytes = payload(box);
                    Cursor c(bytes, box.type);
                    // The first 32 bits hold the version in the top byte and the flags in the
                    // other three.
                    const quint32 flags = c.u32() & 0xffffff;
                    const quint32 track_id = c.u32();
                    if (!track_ids_.contains(track_id))
                        fail(QStringLiteral("a movie fragment names track %1, which the movie does not hold")
                                 .arg(track_id));
                    // Inserting into a QHash may move its values. In this walk only another tfhd
                    // inserts, and it sets the pointer anew, so the pointer holds until the totals
                    // are added below.
                    track = &fragments_[track_id];
                    default_duration = track->default_duration;
                    // Optional fields follow in the order of their flags: an 8-byte base data
                    // offset, a 4-byte sample description index, then the default duration. The
                    // first two are skipped to reach the third, which replaces the trex default
                    // for this track fragment.
                    if (flags & 0x01)
                        c.skip(8);
                    if (flags & 0x02)
                        c.skip(4);
                    if (flags & 0x08)
                        default_duration = c.u32();
                } else if (box.type == "tfdt") {
                    const QByteArray bytes = payload(box);
                    Cursor c(bytes, box.type);
                    const quint8 version = c.u8();
                    c.skip(3);
                    base_time = version == 1 ? c.u64() : c.u32();
                } else if (box.type == "trun") {
                    // The header has to come before the runs: without it neither the track nor the
                    // default duration is known.
                    if (!track)
                        fail(QStringLiteral("a track fragment has no header (tfhd)"));
                    const QByteArray bytes = payload(box, MAX_TRUN);
                    Cursor c(bytes, box.type);
                    const quint32 flags = c.u32() & 0xffffff;
                    // Each of these flags adds one 32-bit field per sample: duration, size, flags
                    // and composition offset. Flags of 0x301 mean 8 bytes a sample, with a data
                    // offset ahead of the samples.
                    const int sample_fields = ((flags & 0x100) ? 4 : 0) + ((flags & 0x200) ? 4 : 0)
                                              + ((flags & 0x400) ? 4 : 0) + ((flags & 0x800) ? 4 : 0);
                    const quint32 count = c.u32();
                    if (flags & 0x01)
                        c.skip(4);
                    if (flags & 0x04)
                        c.skip(4);
                    // Without per-sample fields the box does not bound the count. Such a count is
                    // only added and multiplied below, never looped over.
                    if (sample_fields && qint64(count) > c.remaining() / sample_fields)
                        fail(QStringLiteral("box \"trun\" counts %1 samples, more than it holds").arg(count));
                    samples += count;
                    // All samples of the run last the default duration, so 50 samples of 1024 add
                    // 51200. The return ends the visit of this box, not of the track fragment.
                    if (!(flags & 0x100)) {
                        duration += quint64(count) * default_duration;
                        return;
                    }
                    for (quint32 i = 0; i < count; ++i) {
                        // The duration is the first field of an entry; the rest is skipped, 4
                        // bytes when an entry has 8.
                        duration += c.u32();
                        c.skip(sample_fields - 4);
                    }
                }
            });
            if (!track)
                return;
            // Without a decode time a fragment follows the track's last one.
            const quint64 start = base_time.value_or(track->end);
            track->samples += samples;
            track->duration += duration;
            // The maximum keeps the end from moving back when fragments are out of order. With an
            // end of 9000, a fragment of 3000 units without a decode time moves it to 12000, while
            // one that starts at 3000 leaves it as it is.
            track->end = std::max(track->end, start + duration);
        });
    }

    // The fragments' samples and durations added to their tracks; the
    // movie's duration from its extends header, else from the longest
    // track.
    void add_fragments()
    {
        for (TrackBoxes &track : tracks_) {
            const auto found = fragments_.constFind(track.id);
            // Without a trex or a tfhd for the track there is no entry, and its totals stay as the
            // sample table gave them.
            if (found == fragments_.cend())
                continue;
            track.sample_count += found->samples;
            track.sample_duration += found->duration;
            // Takes the end of the last sample, not the sum of durations, so gaps between
            // fragments count as part of the track.
            track.media_duration = std::max(track.media_duration, found->end);
        }
        if (file_.timescale == 0)
            return;
        std::optional<qint64> longest;
        // A duration from mehd is used alone, without a look at the tracks. If it is too large to
        // convert, longest stays empty and the duration from mvhd stands.
        if (fragment_duration_) {
            if (*fragment_duration_ <= quint64(std::numeric_limits<qint64>::max()) / 1000)
                longest = qint64(*fragment_duration_ * 1000 / file_.timescale);
        } else {
            for (const TrackBoxes &track : std::as_const(tracks_)) {
                if (track.media_timescale == 0
                    || track.media_duration > quint64(std::numeric_limits<qint64>::max()) / 1000)
                    continue;
                // Tracks have different timescales, so they are compared in milliseconds: 441000
                // units at 44100 are 10000 ms, longer than 810000 units at 90000, which are 9000
                // ms.
                const qint64 ms = qint64(track.media_duration * 1000 / track.media_timescale);
                longest = std::max(longest.value_or(0), ms);
            }
        }
        // The duration is only ever raised: mvhd may give 0 or cover just the samples outside the
        // fragments.
        if (longest && (!file_.duration_ms || *longest > *file_.duration_ms))
            file_.duration_ms = longest;
    }

    void read_trak(const Box &trak)
    {
        TrackBoxes track;
        bool has_id = false;
        for_each_child(trak.payload, trak.end, 2, false, [&](const Box &box) {
            if (box.type == "tkhd") {
                const QByteArray bytes = payload(box);
                Cursor c(bytes, box.type);
                const quint8 version = c.u8();
                // Three bytes of flags, then the creation and modification times, 16 bytes in
                // version 1 and 8 otherwise, lie before the track ID.
                c.skip(3 + (version == 1 ? 16 : 8));
                track.id = c.u32();
                has_id = true;
            } else if (box.type == "tref") {
                for_each_child(box.payload, box.end, 3, false, [&](const Box &ref) {
                    if (ref.type != "chap")
                        return;
                    // At most as many tracks as the movie holds.
                    const QByteArray bytes = payload(ref, 4 * movie_tracks_);
                    Cursor c(bytes, ref.type);
                    while (c.remaining() >= 4)
                        referenced_.insert(c.u32());
                    // The payload limit bounds one reference box; this bounds all tracks'
                    // references together. IDs are held in a set, so repeats count once. In a
                    // movie of 3 tracks a box may take 12 bytes, and a fourth distinct ID is
                    // refused.
                    if (referenced_.size() > movie_tracks_)
                        refuse(QStringLiteral("the chapter references name more tracks than the "
                                            "movie's %1")
                                 .arg(movie_tracks_));
                });
            } else if (box.type == "mdia") {
                read_mdia(box, track);
            }
        });
        // The flag is needed because an ID of 0 in the file would look the same as a header that
        // was never read.
        if (!has_id)
            fail(QStringLiteral("a track has no header (tkhd)"));
        // The list feeds next_track_id; the set lets read_moof look up an ID quickly.
        file_.track_ids.append(track.id);
        track_ids_.insert(track.id);
        tracks_.append(std::move(track));
    }

    void read_mdia(const Box &mdia, TrackBoxes &track)
    {
        for_each_child(mdia.payload, mdia.end, 3, false, [&](const Box &box) {
            if (box.type == "mdhd") {
                const QByteArray bytes = payload(box);
                Cursor c(bytes, box.type);
                const quint8 version = c.u8();
                // The same layout as in tkhd: flags and two times, whose width depends on the
                // version.
                c.skip(3 + (version == 1 ? 16 : 8));
                track.media_timescale = c.u32();
                track.media_duration = version == 1 ? c.u64() : c.u32();
            } else if (box.type == "hdlr") {
                const QByteArray bytes = payload(box);
                Cursor c(bytes, box.type);
                // Passes the version, the flags and one 32-bit field to reach the four-letter
                // handler type.
                c.skip(8);
                track.handler = c.bytes(4);
            } else if (box.type == "minf") {
                for_each_child(box.payload, box.end, 4, false, [&](const Box &inner) {
                    if (inner.type != "stbl")
                        return;
                    // The position is kept so that read_samples can return to this table if the
                    // track turns out to hold chapters. The totals are wanted for media tracks
                    // too, so they are read right away.
                    track.stbl = inner;
                    read_sample_totals(inner, track);
                });
            }
        });
    }

    // A sample table's sample count (from the head of its size box) and
    // its samples' durations added up (its time-to-sample box, read a piece
    // at a time).
    void read_sample_totals(const Box &stbl, TrackBoxes &track)
    {
        for_each_child(stbl.payload, stbl.end, 5, false, [&](const Box &box) {
            if ((box.type == "stsz" || box.type == "stz2") && box.payload_size() >= 12) {
                // The count lies 8 bytes into the payload in both kinds of size box, after the
                // version and flags and one more 32-bit field. The sizes themselves are not read
                // here.
                track.sample_count = qFromBigEndian<quint32>(read_at(box.payload + 8, 4).constData());
            } else if (box.type == "stts") {
                if (box.payload_size() < 8)
                    fail(QStringLiteral("box \"stts\" ends too early"));
                qint64 left = qFromBigEndian<quint32>(read_at(box.payload + 4, 4).constData());
                // A payload of 24 bytes has room for 2 entries after its 8-byte head.
                if (left > (box.payload_size() - 8) / 8)
                    fail(QStringLiteral("box \"stts\" counts %1 entries, more than it holds").arg(left));
                constexpr qint64 PIECE = 8192; // entries
                for (qint64 pos = box.payload + 8; left > 0;) {
                    const qint64 entries = std::min(left, PIECE);
                    // Passing the piece's own length as the read-ahead keeps it out of the window,
                    // which goes on serving the small reads. A full piece takes 65536 bytes.
                    const QByteArray bytes = read_at(pos, entries * 8, entries * 8);
                    // An entry is a number of samples and the duration of each: 24 samples of 1001
                    // add 24024. The cast makes the product 64 bits wide, enough for two 32-bit
                    // factors.
                    for (qint64 i = 0; i < entries; ++i)
                        track.sample_duration +=
                            quint64(qFromBigEndian<quint32>(bytes.constData() + 8 * i))
                            * qFromBigEndian<quint32>(bytes.constData() + 8 * i + 4);
                    pos += entries * 8;
                    left -= entries;
                }
            }
        });
    }

    void read_udta(const Box &udta)
    {
        for_each_child(udta.payload, udta.end, 2, false, [this](const Box &box) {
            // The first chapter list counts; another one is not read.
            if (box.type == "chpl" && !file_.chapter_list)
                read_chpl(box);
            else if (box.type == "meta")
                read_meta(box);
        });
    }

    // Version 1: four reserved bytes before the count; version 0: none.
    void read_chpl(const Box &box)
    {
        const QByteArray bytes = payload(box);
        Cursor c(bytes, box.type);
        const quint8 version = c.u8();
        c.skip(3);
        if (version == 1)
            c.skip(4);
        const quint8 count = c.u8();
        ChapterList chapters;
        chapters.reserve(count);
        for (int i = 0; i < count; ++i) {
            const quint64 start = c.u64();
            const quint8 length = c.u8();
            const QByteArray name = c.bytes(length);
            // The name's UTF-8 bytes count towards the same text budget as the samples of the
            // chapter tracks.
            take_text(length);
            // From 100 ns units to milliseconds, rounded down: 15000000 becomes 1500. After the
            // division even the largest 64-bit start fits a qint64.
            chapters.append({ms_to_time(qint64(start / 10000)), QString::fromUtf8(name)});
        }
        // A list with no entries is stored as well, so an empty list can be told from a missing
        // one.
        file_.chapter_list = std::move(chapters);
    }

    // moov/udta/meta: a full box (or QuickTime's form without version and
    // flags) holding hdlr and ilst; ilst's "©too" item holds the tool tag in
    // a "data" box (type, locale, then the UTF-8 value).
    void read_meta(const Box &meta)
    {
        qint64 start = meta.payload;
        // With version and flags in front, the type "hdlr" lies 8 bytes into the payload; in
        // QuickTime's form it lies at 4. If it is not at 4, the first four bytes are passed over
        // before the walk.
        if (meta.payload_size() >= 12 && read_at(meta.payload + 4, 4) != "hdlr")
            start += 4;
        for_each_child(start, meta.end, 3, false, [this](const Box &box) {
            if (box.type != "ilst")
                return;
            for_each_child(box.payload, box.end, 4, false, [this](const Box &item) {
                if (item.type != QByteArray("\xa9too", 4))
                    return;
                for_each_child(item.payload, item.end, 5, false, [this](const Box &data) {
                    if (data.type != "data" || file_.tool)
                        return;
                    const QByteArray bytes = payload(data);
                    Cursor c(bytes, data.type);
                    c.skip(8);
                    file_.tool = QString::fromUtf8(c.bytes(c.remaining()));
                });
            });
        });
    }

    void read_chapter_tracks()
    {
        // The result follows the movie's track order, not that of the references. A track that
        // several others name is read once, and a referenced ID that no track has is passed over.
        for (const TrackBoxes &track : std::as_const(tracks_)) {
            if (!referenced_.contains(track.id))
                continue;
            Mp4ChapterTrack chapter_track;
            chapter_track.id = track.id;
            chapter_track.handler = track.handler;
            chapter_track.media_timescale = track.media_timescale;
            chapter_track.chapters = read_samples(track);
            file_.chapter_tracks.append(std::move(chapter_track));
        }
    }

    QByteArray table(const std::optional<Box> &box, const char *name)
    {
        if (!box)
            fail(QStringLiteral("a chapter track has no \"%1\" box").arg(QLatin1String(name)));
        // Each table entry is at least 4 bytes: a table that may be read
        // holds no more than the samples allowed, a few times over.
        return payload(*box, 16 * MP4_READER_MAX_CHAPTER_SAMPLES + 64);
    }

    // Rebuilds each sample's time, size and place from separate tables. The sizes come first
    // because they fix the sample count; times and offsets must then reach the same count. Entry i
    // of the three lists describes one sample, which becomes one chapter.
    ChapterList read_samples(const TrackBoxes &track)
    {
        if (!track.stbl)
            fail(QStringLiteral("chapter track %1 has no sample table").arg(track.id));
        // The timescale is the divisor when the times are turned into milliseconds.
        if (track.media_timescale == 0)
            fail(QStringLiteral("chapter track %1 has no timescale").arg(track.id));
        std::optional<Box> stts, stsc, stsz, stz2, stco, co64;
        for_each_child(track.stbl->payload, track.stbl->end, 5, false, [&](const Box &box) {
            if (box.type == "stts")
                stts = box;
            else if (box.type == "stsc")
                stsc = box;
            else if (box.type == "stsz")
                stsz = box;
            else if (box.type == "stz2")
                stz2 = box;
            else if (box.type == "stco")
                stco = box;
            else if (box.type == "co64")
                co64 = box;
        });

        // Sample sizes.
        QList<quint32> sizes;
        {
            // stsz is preferred when both size boxes are there. With neither, table() fails and
            // names "stsz".
            const bool compact = !stsz && stz2;
            const QByteArray bytes = table(compact ? stz2 : stsz, "stsz");
            Cursor c(bytes, compact ? "stz2" : "stsz");
            c.skip(4);
            if (!compact) {
                const quint32 fixed = c.u32();
                // A fixed size has no entries after it, so the box cannot bound the count.
                // take_samples does so, which is why it has to run before the space is reserved.
                const quint32 count = fixed ? c.u32() : c.count(4);
                take_samples(count);
                sizes.reserve(count);
                for (quint32 i = 0; i < count; ++i)
                    sizes.append(fixed ? fixed : c.u32());
            } else {
                c.skip(3);
                const quint8 field = c.u8();
                if (field != 4 && field != 8 && field != 16)
                    fail(QStringLiteral("box \"stz2\" has a field size of %1").arg(field));
                const quint32 count = c.u32();
                // Counted in bits, since fields may be half a byte: 3 bytes left hold 6 entries of
                // 4 bits.
                if (qint64(count) > c.remaining() * 8 / field)
                    fail(QStringLiteral("box \"stz2\" counts more entries than it holds"));
                take_samples(count);
                sizes.reserve(count);
                // Two 4-bit sizes share a byte, the high half first: 0x5a gives 5 and then 10. The
                // byte is kept here for the odd entry that follows.
                quint8 half = 0;
                for (quint32 i = 0; i < count; ++i) {
                    if (field == 16)
                        sizes.append(c.u16());
                    else if (field == 8)
                        sizes.append(c.u8());
                    else if (i % 2 == 0)
                        sizes.append((half = c.u8()) >> 4);
                    else
                        sizes.append(half & 0x0f);
                }
            }
        }
        const qint64 count = sizes.size();

        // Decoding times.
        QList<quint64> times;
        times.reserve(count);
        {
            const QByteArray bytes = table(stts, "stts");
            Cursor c(bytes, "stts");
            c.skip(4);
            const quint32 entries = c.count(8);
            quint64 time = 0;
            // Each entry is a run of samples with the same spacing: 2 samples of 1000 and 1 of 500
            // start at 0, 1000 and 2000. Both loops stop at the known sample count, so a very
            // large run costs nothing more.
            for (quint32 e = 0; e < entries && times.size() < count; ++e) {
                const quint32 run = c.u32();
                const quint32 delta = c.u32();
                for (quint32 i = 0; i < run && times.size() < count; ++i) {
                    times.append(time);
                    time += delta; // 2^32 samples of 2^32 units cannot overflow 64 bits
                }
            }
            // Surplus times are ignored, but too few would leave samples without a start.
            if (times.size() < count)
                fail(QStringLiteral("chapter track %1 has times for %2 of its %3 samples")
                         .arg(track.id)
                         .arg(times.size())
                         .arg(count));
        }

        // Chunk offsets, and where each sample lies.
        QList<quint64> chunks;
        {
            // As with the sizes, the 32-bit table is preferred and the 64-bit one is used if it is
            // missing.
            const bool wide = !stco && co64;
            const QByteArray bytes = table(wide ? co64 : stco, "stco");
            Cursor c(bytes, wide ? "co64" : "stco");
            c.skip(4);
            const quint32 n = c.count(wide ? 8 : 4);
            chunks.reserve(n);
            for (quint32 i = 0; i < n; ++i)
                chunks.append(wide ? c.u64() : c.u32());
        }
        QList<quint64> offsets;
        offsets.reserve(count);
        {
            const QByteArray bytes = table(stsc, "stsc");
            Cursor c(bytes, "stsc");
            c.skip(4);
            const quint32 entries = c.count(12);
            struct Run {
                quint32 first_chunk, samples_per_chunk;
            };
            QList<Run> runs;
            runs.reserve(entries);
            for (quint32 e = 0; e < entries; ++e) {
                const quint32 first = c.u32();
                const quint32 per_chunk = c.u32();
                c.skip(4);
                // Chunk numbers start at 1 and must rise from run to run. The loop below relies on
                // this, as it only steps forward through the runs.
                if (first == 0 || (!runs.isEmpty() && first <= runs.last().first_chunk))
                    fail(QStringLiteral("box \"stsc\" of chapter track %1 is out of order").arg(track.id));
                runs.append({first, per_chunk});
            }
            qsizetype run = 0;
            for (qsizetype chunk = 0; chunk < chunks.size() && offsets.size() < count; ++chunk) {
                // A run holds until the next one's first chunk, the last one to the end. chunk
                // counts from 0, the table from 1: the runs (chunk 1, 3 samples) and (chunk 3, 1
                // sample) give four chunks 3, 3, 1 and 1 samples.
                while (run + 1 < runs.size() && quint64(chunk + 1) >= runs[run + 1].first_chunk)
                    ++run;
                // Chunks before the first run's start hold no samples of this track.
                if (runs.isEmpty() || quint64(chunk + 1) < runs[run].first_chunk)
                    continue;
                quint64 offset = chunks[chunk];
                for (quint32 i = 0; i < runs[run].samples_per_chunk && offsets.size() < count; ++i) {
                    // Samples lie back to back in a chunk: one at 5000 with sizes of 20 and 30
                    // bytes places them at 5000 and 5020. After the append, size() - 1 is the
                    // index of the sample just placed.
                    offsets.append(offset);
                    offset += sizes[offsets.size() - 1];
                }
            }
            if (offsets.size() < count)
                fail(QStringLiteral("chapter track %1 places %2 of its %3 samples")
                         .arg(track.id)
                         .arg(offsets.size())
                         .arg(count));
        }

        ChapterList chapters;
        chapters.reserve(count);
        for (qint64 i = 0; i < count; ++i) {
            // Keeps the multiplication by 1000 below within range. A time of 90000 at a timescale
            // of 30000 becomes 3000 ms.
            if (times[i] > quint64(std::numeric_limits<qint64>::max()) / 1000)
                fail(QStringLiteral("a sample of chapter track %1 starts too late").arg(track.id));
            const qint64 ms = qint64(times[i] * 1000 / track.media_timescale);
            // A sample that several entries point at is read once.
            const std::pair<quint64, quint32> key{offsets[i], sizes[i]};
            auto text = texts_.constFind(key);
            // The cache is shared by all chapter tracks, so samples that two tracks have in common
            // are read once. The iterator is used before the next insertion, which could
            // invalidate it.
            if (text == texts_.cend())
                text = texts_.insert(key, sample_text(track.id, offsets[i], sizes[i]));
            // The decoded text is counted, at 2 bytes for each UTF-16 unit: a name of 20 units
            // counts 40.
            take_text(text->size() * qint64(sizeof(QChar)));
            chapters.append({ms_to_time(ms), *text});
        }
        return chapters;
    }

    // Every chapter's text counts against the budget, also one that shares
    // its sample with others: the list is copied and shown as a whole.
    void take_text(qint64 bytes)
    {
        // The total runs over the chapter list and all chapter tracks of the file, not over one of
        // them.
        text_bytes_ += bytes;
        if (text_bytes_ > MP4_READER_MAX_CHAPTER_TEXT)
            refuse(QStringLiteral("the chapter texts take more than %1 MiB")
                     .arg(MP4_READER_MAX_CHAPTER_TEXT / (1024 * 1024)));
    }

    void take_samples(quint32 count)
    {
        // Added up over all chapter tracks, so many small tracks meet the same limit as one large
        // one.
        samples_read_ += count;
        if (samples_read_ > MP4_READER_MAX_CHAPTER_SAMPLES)
            refuse(QStringLiteral("the chapter tracks hold more than %1 samples")
                     .arg(MP4_READER_MAX_CHAPTER_SAMPLES));
    }

    // A text sample: a 16-bit length, the text (UTF-16 when it starts with
    // a byte order mark, else UTF-8), then modifier boxes, which are ignored.
    QString sample_text(quint32 track_id, quint64 offset, quint32 size)
    {
        // Tested by subtraction, because offset + size could wrap around. Once it has passed, the
        // offset also fits the signed type that read_at takes.
        if (offset > quint64(file_size_) || size > quint64(file_size_) - offset)
            fail(QStringLiteral("a sample of chapter track %1 lies past the end of the file")
                     .arg(track_id));
        // There is no room for the length field, so the chapter gets an empty name and the file
        // does not fail.
        if (size < 2)
            return QString();
        // Reads no more than the 16-bit length can reach, 65537 bytes with the field itself; in a
        // larger sample the rest can only be modifiers.
        const QByteArray bytes =
            read_at(qint64(offset), std::min<qint64>(size, MAX_TEXT_SAMPLE_READ), SAMPLE_READ_AHEAD);
        const qint64 length = qFromBigEndian<quint16>(bytes.constData());
        if (length > bytes.size() - 2)
            fail(QStringLiteral("a text sample of chapter track %1 runs past its end").arg(track_id));
        const QByteArray text = bytes.mid(2, length);
        if (text.size() >= 2 && quint8(text[0]) == 0xfe && quint8(text[1]) == 0xff) {
            QString decoded;
            // Starts after the byte order mark and drops an odd last byte. In this order the high
            // byte comes first: fe ff 00 41 reads as "A".
            for (qsizetype i = 2; i + 1 < text.size(); i += 2)
                decoded += QChar(char16_t((quint8(text[i]) << 8) | quint8(text[i + 1])));
            return decoded;
        }
        if (text.size() >= 2 && quint8(text[0]) == 0xff && quint8(text[1]) == 0xfe) {
            QString decoded;
            // The same with the low byte first: ff fe 41 00 reads as "A".
            for (qsizetype i = 2; i + 1 < text.size(); i += 2)
                decoded += QChar(char16_t((quint8(text[i + 1]) << 8) | quint8(text[i])));
            return decoded;
        }
        return QString::fromUtf8(text);
    }

    // Held by reference: the caller keeps the device open for as long as the reader runs.
    QIODevice &device_;
    qint64 file_size_ = 0;
    // The bytes of the last read that went beyond its request, starting at window_start_ in the
    // file. Empty until the first such read.
    QByteArray window_;
    qint64 window_start_ = 0;
    Mp4ChapterFile file_;
    QList<TrackBoxes> tracks_;
    qint64 movie_tracks_ = 0;    // trak boxes in the movie box
    QSet<quint32> track_ids_;    // of the tracks read
    QSet<quint32> referenced_;   // track IDs named by some tref/chap
    // By track ID; an entry appears with the track's trex or with its first tfhd.
    QHash<quint32, Fragments> fragments_;
    std::optional<quint64> fragment_duration_; // mvex/mehd, in the movie timescale
    QHash<std::pair<quint64, quint32>, QString> texts_; // text samples read, by offset and size
    qint64 samples_read_ = 0;
    qint64 text_bytes_ = 0;
};

} // namespace

Result<Mp4ChapterFile> read_mp4_chapters(QIODevice &device, bool *over_budget)
{
    // The pointer may be null. Otherwise it is set on each way out, and to true only when a limit
    // of the reader was exceeded.
    if (over_budget)
        *over_budget = false;
    // The reader jumps between positions and needs the size beforehand, which a sequential device
    // such as a pipe does not offer.
    if (!device.isOpen() || !device.isReadable() || device.isSequential())
        return Failure{FailureKind::Other, QStringLiteral("the file cannot be read")};
    try {
        // Only Malformed is turned into a Failure; other exceptions, such as a failed allocation,
        // pass through to the caller.
        return Reader(device).read();
    } catch (const Malformed &malformed) {
        if (over_budget)
            *over_budget = malformed.over_budget;
        return Failure{FailureKind::Other, malformed.text};
    }
}

Result<Mp4ChapterFile> read_mp4_chapters(const QString &path, bool *over_budget)
{
    // Cleared here too, since a file that does not open returns before the device overload could
    // do it.
    if (over_budget)
        *over_budget = false;
    QFile file(path);
    // The reader keeps its own window of the file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Failure{FailureKind::Other, file.errorString()};
    return read_mp4_chapters(file, over_budget);
}

Result<Mp4ChapterFile> read_mp4_chapters(const QByteArray &bytes)
{
    // A QBuffer can seek and knows its size, so bytes in memory take the same path as a file.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read_mp4_chapters(buffer);
}

namespace {
const QList<QByteArray> FIRST_BOXES{"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot",
                                    "uuid", "styp", "sidx", "junk", "pdin", "moof"};
} // namespace

// Looks at the first bytes and then at box headers, not at what the boxes hold. It starts from
// position 0 wherever the device stood and leaves it at another position.
Mp4InputShape mp4_input_shape(QIODevice &device)
{
    if (!device.isOpen() || !device.isReadable() || device.isSequential() || !device.seek(0))
        return Mp4InputShape::NotMedia;
    const qint64 size = device.size();
    // 565 bytes, enough for the packet starts at 0, 188 and 376 that are tested below.
    const QByteArray head = device.read(3 * 188 + 1);
    // The EBML header ID, with which Matroska files begin.
    if (head.startsWith(QByteArray("\x1a\x45\xdf\xa3", 4)))
        return Mp4InputShape::Matroska;
    // MPEG-TS packets are 188 bytes long and begin with 0x47. A short file is judged by the packet
    // starts it has: one of 200 bytes needs the byte at 0 and at 188.
    if (head.size() >= 188 && head[0] == 0x47 && (head.size() < 189 || head[188] == 0x47)
        && (head.size() < 377 || head[376] == 0x47))
        return Mp4InputShape::MpegTs;
    // Top-level boxes: a size and four letters, one after the other; a
    // few thousand are looked at.
    qint64 pos = 0;
    for (int boxes = 0; pos < size && boxes < 4096; ++boxes) {
        if (!device.seek(pos))
            return Mp4InputShape::NotMedia;
        // 16 bytes also cover a 64-bit size. Fewer are fine near the end, as long as the 8 of a
        // plain header are there.
        const QByteArray header = device.read(16);
        // A few stray bytes after at least one whole box point to a file cut off; at the start
        // they say nothing about its kind.
        if (header.size() < 8)
            return boxes > 0 ? Mp4InputShape::CutShort : Mp4InputShape::NotMedia;
        // The first box is one that files of this family start with; the
        // others have a name of letters, digits and spaces.
        const QByteArray type = header.mid(4, 4);
        if (boxes == 0 && !FIRST_BOXES.contains(type))
            return Mp4InputShape::NotMedia;
        for (const char c : type) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                  || c == ' ' || quint8(c) == 0xa9))
                return Mp4InputShape::NotMedia;
        }
        quint64 box_size = qFromBigEndian<quint32>(header.constData());
        if (box_size == 1) {
            if (header.size() < 16)
                return Mp4InputShape::CutShort;
            box_size = qFromBigEndian<quint64>(header.constData() + 8);
        } else if (box_size == 0) {
            // A size of 0 means the box runs to the end of the file, so no further box can follow.
            return Mp4InputShape::Mp4;
        }
        // No box is shorter than its header. This also stops a 64-bit size of 0, which would leave
        // pos where it is.
        if (box_size < 8)
            return Mp4InputShape::NotMedia;
        // The name was plausible, so an end beyond the file counts as a cut: a box of 1000 bytes
        // at 100 in a file of 600. The check also makes the cast below fit.
        if (box_size > quint64(size - pos))
            return Mp4InputShape::CutShort;
        pos += qint64(box_size);
    }
    // This speaks for the chain of headers only; whether there is a movie box is found out by
    // read_mp4_chapters.
    return Mp4InputShape::Mp4;
}

Mp4InputShape mp4_input_shape(const QString &path)
{
    // Directories and other things that are not regular files are turned away before an attempt to
    // open them.
    if (!QFileInfo(path).isFile())
        return Mp4InputShape::NotMedia;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Mp4InputShape::NotMedia;
    return mp4_input_shape(file);
}

} // namespace sorvane
