#pragma once
// What the random-input test checks of the book after a run: every card left
// still reads whole, and no card left the book without a trace.
//
// A card file that was in the book at the start and is gone at the end must
// have each of its cards, known by UID, in one of:
// - a file of the Trash at the end;
// - a Trash file that the app log names as deleted for good ("Empty Trash:
//   2 Trash items deleted for good: “…”, “…”", or "Delete Forever: …");
// - a Trash file the app replaced with a newer copy of its cards, when a card
//   changed after its first copy was made: the log names both files, and the
//   cards are followed in the replacement;
// - a Trash file that a restore took back out. A restore puts the card back
//   under a new UID in a new file, so the card is followed no further; and
//   since its log lines name no file, what is checked is that no more Trash
//   files left without a deletion for good than restores were logged.
// Moves to another account and merges keep the cards they remove in the
// Trash first, so they pass like a move to the Trash.
//
// The log names the Trash files deleted for good, not their cards: the
// driver keeps a copy of each file the app removes from the Trash, one folder
// per file (tests/programs/RandomInput.cpp), and those copies tell which
// cards a file held after it has gone.
#include <QHash>
#include <QString>
#include <QStringList>

namespace sol::test {

struct BookCards
{
    QHash<QString, QStringList> uidsByFile; // the UIDs of each card file, by its path below the root
    QStringList unreadable;                 // "path: why", for each file that does not read whole
};

// Reads every .vcf file below root.
BookCards readBookCards(const QString& root);

// The lines of the app log in that folder, the older generation first.
QStringList appLogLines(const QString& folder);

// Where a run leaves its trail of removed cards.
struct TrashTrail
{
    QString trash;   // the Trash folder at the end of the run
    QString removed; // the copies of the files removed from the Trash, one folder per file
    QStringList log; // the app log's lines
};

// One line for each card file of before gone from root without a trace, for
// the Trash files that left with neither a deletion for good nor a restore,
// and for each Trash file or copy that does not read; empty when all is well.
QStringList cardsGoneWithoutATrace(const QHash<QString, QStringList>& before, const QString& root,
                                   const TrashTrail& trail);

} // namespace sol::test
