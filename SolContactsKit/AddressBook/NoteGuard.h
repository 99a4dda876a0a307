#pragma once
// NoteGuard: the notes-in-flight journal, "notes-in-flight.json" in
// $XDG_DATA_HOME/SolContacts/ (~/.local/share/SolContacts/). It holds the
// notes an operation has lifted off cards and not yet put back (card
// identifier -> note text, one JSON object of strings), so that a process
// that ends in between loses no note: the next start writes them back.
// A lifted card is left without a note while its note is held, so that is
// what a held note is met against when it is written back: a card that has
// another note by then was given it by someone else (see
// SystemAddressBook::restoreHeldNotes).
//
// Every access holds one lock from the read to the end of the write, and the
// file is always replaced whole and atomically. A damaged journal never costs
// a note: its string members still count as held, and before anything
// replaces it the file is copied aside as
// "notes-in-flight.damaged-<time>.json". A journal that is there but cannot
// be read is never replaced (hold() throws, remove() leaves it). Usable from
// any thread.
#include "Platform/Error.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace sol {

class NoteGuardError : public Error
{
public:
    using Error::Error;
};

class NoteGuard
{
public:
    static const QString fileName; // "notes-in-flight.json"

    // The journal's path, computed afresh; creates the folder (a failure is ignored).
    static QString filePath();

    // Adds the entries (replacing held notes of the same cards) and writes the journal. Returns
    // only once the notes are on disk; throws NoteGuardError when they could not be stored, the
    // journal then being as it was.
    static void hold(const QHash<QString, QString>& entries);
    // The held notes; empty when there is no journal or it cannot be read.
    static QHash<QString, QString> held();
    // Forgets the given cards and rewrites the journal; a failure is ignored (the notes are then
    // written back again at the next start).
    static void remove(const QStringList& cardIDs);
    static void remove(const QHash<QString, QString>& entries) { remove(entries.keys()); }
};

} // namespace sol
