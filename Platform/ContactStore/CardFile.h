#pragma once
// The cards of one .vcf file and where each sits in the file's bytes (internal to the store).
//
// Most files hold one card; an export dropped into an account folder holds many. Every card of
// such a file is a contact of its own, and a change to one of them must leave the bytes of the
// others, and whatever lies between them, exactly as they were. So the file is cut into card
// slices at the lines that open and close a top-level card, and each slice is read on its own.
//
// A file with one slice (or none the cutter could find) is read as a whole: its one contact is its
// first card, and its identifier is the file's. In a file of several slices each card's identifier
// is the file's followed by ":" and the card's key, made from its UID (its formatted name when it
// has none), with a count when cards share that key. A card keeps the identifier it was known by
// when another card of its file comes or goes (the caller hands in the identifiers the file's
// cards had, by key), and an identifier of the keyed form leads to the card of that key in
// whatever form the card goes by now; the file's own identifier names only the card that holds it.
//
// A UTF-8 byte order mark in front of the first card is text before the cards: the cut passes
// over it and a write keeps it.
#include "Platform/VCard/VCard.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace sol {

struct CardSlice
{
    qsizetype begin = 0; // byte range of the slice in the file
    qsizetype end = 0;
    QList<vcard::Card> cards; // as read from the slice; the first is the contact
    QString cardId;
    QString key; // what the keyed form of the identifier puts after the file's
};

class CardFile
{
public:
    // Reads the bytes of the file whose identifier is `fileId`; `known` maps the keys of the cards
    // the file held when it was last read to the identifiers they had then.
    static CardFile read(const QByteArray& bytes, const QString& fileId, const vcard::ParseLimits& limits = {},
                         const QHash<QString, QString>& known = {});
    // The same cards with the same identifiers and keys, handed to `take` one at a time in file
    // order instead of kept: a file of many cards is never held as cards all at once. `take` is
    // also told how many slices the file was cut into, the most cards it can hand on. Returns why
    // the file shows no contact (empty when `take` was called at least once).
    using Take = std::function<void(CardSlice&& slice, qsizetype slicesCut)>;
    static QString scan(const QByteArray& bytes, const QString& fileId, const vcard::ParseLimits& limits,
                        const QHash<QString, QString>& known, const Take& take);

    const QByteArray& bytes() const { return m_bytes; }
    const QList<CardSlice>& slices() const { return m_slices; }
    // Why the file shows no contact; empty when it shows at least one.
    const QString& skipReason() const { return m_skipReason; }
    // The slice of a card identifier (its own, or the keyed form of its key), or -1.
    int indexOf(const QString& cardId) const;
    // The identifiers of the cards by key, for a later read of the file.
    QHash<QString, QString> idsByKey() const;
    // True when the bytes hold nothing but blank text and a byte order mark.
    static bool isBlank(const QByteArray& bytes);

    // The file's bytes with the given slices replaced by new content (their cards as written) and
    // the removed ones left out; everything else is kept byte for byte.
    QByteArray assemble(const QHash<int, QByteArray>& replaced, const QSet<int>& removed) const;

    // The file part of a card identifier (the identifier itself for a card that is a whole file).
    static QString fileIdOf(const QString& cardId);

private:
    QByteArray m_bytes;
    QList<CardSlice> m_slices;
    QString m_skipReason;
};

} // namespace sol
