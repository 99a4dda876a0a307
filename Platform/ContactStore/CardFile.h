#pragma once
// The cards of one .vcf file and where each sits in the file's bytes (internal to the store).
//
// Most files hold one card; an export dropped into an account folder holds many. Every card of
// such a file is a contact of its own, and a change to one of them must leave the bytes of the
// others, and whatever lies between them, exactly as they were. So the file is cut into card
// slices at the lines that open and close a top-level card, and each slice is read on its own.
//
// A file with one slice (or none the cutter could find) is read as a whole, exactly as before
// cards were cut: its one contact is its first card, and its identifier is the file's. In a file
// of several slices each card's identifier is the file's followed by ":" and a key made from the
// card's UID (its formatted name when it has none), with a count when cards share that key. The
// key stays the same when other cards of the file come and go, so an identifier never comes to
// name another card; a card without a UID gets a new identifier when its name changes.
#include "Platform/VCard/VCard.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace sol {

struct CardSlice
{
    qsizetype begin = 0;         // byte range of the slice in the file
    qsizetype end = 0;
    QList<vcard::Card> cards;    // as read from the slice; the first is the contact
    QString cardId;
};

class CardFile
{
public:
    // Reads the bytes of the file whose identifier is `fileId`.
    static CardFile read(const QByteArray& bytes, const QString& fileId, const vcard::ParseLimits& limits = {});

    const QByteArray& bytes() const { return m_bytes; }
    const QList<CardSlice>& slices() const { return m_slices; }
    // Why the file shows no contact; empty when it shows at least one.
    const QString& skipReason() const { return m_skipReason; }
    // The slice of a card identifier, or -1.
    int indexOf(const QString& cardId) const;

    // The file's bytes with the given slices replaced by new cards and the removed ones left out;
    // everything else is kept byte for byte.
    QByteArray assemble(const QHash<int, QList<vcard::Card>>& replaced, const QSet<int>& removed) const;

    // The file part of a card identifier (the identifier itself for a card that is a whole file).
    static QString fileIdOf(const QString& cardId);

private:
    QByteArray m_bytes;
    QList<CardSlice> m_slices;
    QString m_skipReason;
};

} // namespace sol
