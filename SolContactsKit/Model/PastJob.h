#pragma once
// A former job of a person, kept when the card's company or title changes.
// Past jobs are not stored on the card but in the person's "jobs.json" in the
// cloud folder; the list's search finds people by them through searchText().
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

namespace sol {

struct PastJob
{
    QUuid id;
    QString company;
    QString title;
    QString years; // free text, as typed

    // An empty job with the null identity (for containers and decoding).
    PastJob() = default;
    // A new job with a fresh random identity.
    PastJob(QString company, QString title, QString years);

    // True when company and title are both empty after trimming blanks and
    // tabs (not line breaks) at both ends; the years do not count.
    bool isEmpty() const;

    // "Title, Company · Years", leaving out the empty parts.
    QString summary() const;

    // Company and title of every job in order, empty ones included, joined
    // by line feeds and folded.
    static QString searchText(const QList<PastJob>& jobs);

    // What rebase gives: the jobs to store, and the other side's version
    // (as it is in `current`) of each job both sides changed, which the
    // stored jobs lose: changed by the user and changed otherwise meanwhile,
    // or removed by the user and changed meanwhile. The caller keeps those
    // before it stores the jobs.
    struct Rebased
    {
        QList<PastJob> jobs;
        QList<PastJob> clashes;
    };

    // The user's change of a person's former jobs (from `base`, the list as
    // the editor read it, to `edited`) put onto the list as it is now
    // (`current`): another device may have added, changed or removed jobs in
    // the cloud folder meanwhile. Jobs pair by identity. A job the user left
    // as it was is taken as it is now (or stays gone); one the user changed
    // is the user's, even where it changed or went meanwhile; one the user
    // removed goes; one the user added is put before the job that follows it
    // in `edited`, else at the end; one added on both sides is there once.
    // The order is `current`'s. Where both changed one job (its company,
    // title or years) to different content, that job of `current` is a
    // clash.
    static Rebased rebase(const QList<PastJob>& base, const QList<PastJob>& edited, const QList<PastJob>& current);

    // Coded form: {"company", "id" (upper-case 36-character UUID), "title",
    // "years"}; all four keys are required, others are ignored. Decoding
    // throws DecodingError.
    QJsonObject toJson() const;
    static PastJob fromJson(const QJsonObject& o);

    bool operator==(const PastJob&) const = default;
};

size_t qHash(const PastJob& job, size_t seed = 0) noexcept;

} // namespace sol
