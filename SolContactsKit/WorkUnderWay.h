#pragma once
// The app's one account of the work under way: every write the people list
// runs (a save, a move, a merge, the Trash...), and whatever the views start
// around those writes (a merge's photo copies, a page's queued edits). Quit
// and the closing of the last window consult it before they go, so that no
// write the user asked for is cut half-way without a word.
//
// Work opens a Job when it starts and holds it until it ends; the Job's end
// closes its entry. A Job that ends while an exception leaves its scope (the
// work failed) is counted as a failure, so that whoever waits can tell a
// wait that ended with everything written from one where something was not.
//
// Work with whole steps short of its end (a move of many people, one person
// at a time) says so when it begins, and looks at stopAsked() between its
// steps: once asked, it ends after the step it is in and leaves the rest.
// Work without such steps (a merge) always ends whole.
//
// GUI thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace sol {

class WorkUnderWay : public QObject
{
    Q_OBJECT

public:
    enum class Steps {
        none,  // ends whole or not at all
        whole, // may stop between its steps when asked to
    };

    // What one piece of work holds while it runs. Moving it hands the entry
    // on; a default-made Job holds nothing.
    class Job
    {
    public:
        Job() = default;
        Job(Job&& other) noexcept;
        Job& operator=(Job&& other) noexcept;
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;
        ~Job();

        // Progress for the status line: `done` of `total` whole steps.
        void setProgress(qint64 done, qint64 total);
        // Whether the work was asked to stop at its next whole step.
        bool stopAsked() const;
        // Counts a failure that the work handles itself (and tells the user
        // of) instead of passing it on, then ends the entry.
        void fail();
        // Ends the entry now, as the Job's end would.
        void end();

    private:
        friend class WorkUnderWay;
        Job(WorkUnderWay* account, quint64 id);
        void finish(bool failed);

        QPointer<WorkUnderWay> m_account;
        quint64 m_id = 0;
        int m_uncaught = 0;
    };

    struct Entry
    {
        quint64 id = 0;
        // What it is, as a sentence names it: "the move", "the merge".
        QString what;
        Steps steps = Steps::none;
        std::optional<std::pair<qint64, qint64>> progress;
        bool stopAsked = false;
    };

    explicit WorkUnderWay(QObject* parent = nullptr);
    ~WorkUnderWay() override;

    // Opens an entry for work that starts now.
    [[nodiscard]] Job begin(QString what, Steps steps = Steps::none);

    bool idle() const { return m_entries.isEmpty(); }
    // The open entries, the oldest first.
    const QList<Entry>& entries() const { return m_entries; }
    // How many Jobs have failed since the account was made.
    quint64 failures() const { return m_failures; }

    // Asks every open work with whole steps to end after the step it is in.
    // Returns whether any such work was open.
    bool askToStop();
    // Whether some open work has whole steps and has not been asked yet.
    bool canStop() const;

    // What the app waits for before it goes, for the status line: while
    // set ("Quitting", "Closing"), waitingText() tells what it waits for.
    void setLeaving(const std::optional<QString>& verb);
    const std::optional<QString>& leaving() const { return m_leaving; }
    // "Quitting when the move ends: 22 of 1,645"; empty when not leaving,
    // or when nothing is under way or awaited.
    QString waitingText() const;
    // "the move (22 of 1,645)", for the question asked while waiting.
    static QString describe(const Entry& entry);
    // What the going waits for while nothing is under way: an answer the
    // user owes first, as a clause ("the editor's question is answered");
    // empty when it waits for nothing else.
    void setAwaiting(const QString& clause);

signals:
    // An entry opened, ended or moved on; the leaving verb, or what the
    // going awaits, changed.
    void changed();
    // The last open entry ended.
    void settled();

private:
    void close(quint64 id, bool failed);
    void progress(quint64 id, qint64 done, qint64 total);
    bool stopAsked(quint64 id) const;

    QList<Entry> m_entries;
    quint64 m_next = 0;
    quint64 m_failures = 0;
    std::optional<QString> m_leaving;
    QString m_awaiting;
};

} // namespace sol
