#include "core/chapters/list_changes.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace sorvane {

namespace {

// The indexes of a longest strictly increasing subsequence of values.
QList<qsizetype> longest_increasing(const QList<qsizetype> &values)
{
    const qsizetype n = values.size();
    QList<qsizetype> tails;        // index into values of the smallest tail of each length
    QList<qsizetype> previous(n, -1);
    for (qsizetype i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](qsizetype k, qsizetype v) { return values[k] < v; });
        const qsizetype length = at - tails.begin();
        if (length > 0)
            previous[i] = tails[length - 1];
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<qsizetype> result;
    for (qsizetype k = tails.isEmpty() ? -1 : tails.last(); k >= 0; k = previous[k])
        result.prepend(k);
    return result;
}

} // namespace

QList<ListChangeRow> list_changes(const ChapterList &before, const ChapterList &after)
{
    QList<qsizetype> match(after.size(), -1); // the row of before each row of after is
    QList<bool> taken(before.size(), false);
    // Each chapter of after not matched yet takes the earliest chapter of
    // before not taken yet with the same key.
    const auto pass = [&](auto key_of) {
        using Key = decltype(key_of(Chapter()));
        QHash<Key, QList<qsizetype>> untaken; // rows of before by key, ascending
        for (qsizetype i = 0; i < before.size(); ++i)
            if (!taken[i])
                untaken[key_of(before[i])].append(i);
        QHash<Key, qsizetype> used; // how many of each key's rows are taken
        for (qsizetype j = 0; j < after.size(); ++j) {
            if (match[j] >= 0)
                continue;
            const Key key = key_of(after[j]);
            const auto rows = untaken.constFind(key);
            if (rows == untaken.cend())
                continue;
            qsizetype &next = used[key];
            if (next >= rows->size())
                continue;
            const qsizetype i = rows->at(next++);
            match[j] = i;
            taken[i] = true;
        }
    };
    pass([](const Chapter &c) { return c.time + QChar(u'\n') + c.name; });
    pass([](const Chapter &c) { return c.name; });
    pass([](const Chapter &c) { return c.time; });

    // The chapters that keep their order among themselves stay; the others moved.
    QList<qsizetype> matched_rows, matched_values;
    for (qsizetype j = 0; j < after.size(); ++j)
        if (match[j] >= 0) {
            matched_rows.append(j);
            matched_values.append(match[j]);
        }
    QList<bool> in_order(after.size(), false);
    for (const qsizetype k : longest_increasing(matched_values))
        in_order[matched_rows[k]] = true;

    // Each removed chapter goes after the row of the last chapter before it
    // that stays (-1: before every row), in the order of before.
    QHash<qsizetype, QList<qsizetype>> removed_after;
    qsizetype last_kept = -1;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (taken[i])
            last_kept = i;
        else
            removed_after[last_kept].append(i);
    }
    QList<ListChangeRow> rows;
    rows.reserve(after.size() + before.size());
    const auto append_removed = [&](qsizetype kept) {
        for (const qsizetype i : removed_after.value(kept)) {
            ListChangeRow row;
            row.before = before[i];
            row.before_row = i;
            rows.append(row);
        }
    };
    append_removed(-1);
    for (qsizetype j = 0; j < after.size(); ++j) {
        ListChangeRow row;
        row.after = after[j];
        row.after_row = j;
        const qsizetype i = match[j];
        if (i >= 0) {
            const Chapter &old = before[i];
            row.before = old;
            row.before_row = i;
            row.time_changed = old.time != after[j].time;
            row.name_changed = old.name != after[j].name;
            row.fields_changed = old.end != after[j].end || old.url != after[j].url
                                 || old.image != after[j].image || old.hidden != after[j].hidden;
            row.moved = !in_order[j];
        }
        rows.append(row);
        if (i >= 0)
            append_removed(i);
    }
    return rows;
}

QString describe_change(const ListChangeRow &row)
{
    if (!row.before)
        return QStringLiteral("inserted");
    if (!row.after)
        return QStringLiteral("removed");
    QStringList parts;
    if (row.time_changed)
        parts.append(QStringLiteral("time %1 → %2").arg(row.before->time, row.after->time));
    if (row.name_changed)
        parts.append(QStringLiteral("renamed"));
    if (row.fields_changed)
        parts.append(QStringLiteral("fields changed"));
    if (row.moved)
        parts.append(QStringLiteral("moved"));
    return parts.join(QStringLiteral(", "));
}

} // namespace sorvane
