#pragma once
// A generated address book for tests that need many people: one folder per
// account (with its displayname file), one .vcf per card, the same seed
// giving the same book. The cards look like a real book's: names with
// accents, companies and titles, phones, e-mail and postal addresses,
// birthdays, notes, small photos, and the same person with a card in a
// second account. A few cards are hostile on purpose: direction overrides
// in names, numbers and addresses, markup and links that must stay text,
// very long values and many-line notes. Every card is well formed.
#include <QString>
#include <QStringList>

namespace sol::test {

struct BookShape
{
    int people = 3000;
    quint32 seed = 1;
    QStringList accounts = {QStringLiteral("iCloud"), QStringLiteral("Gmail"), QStringLiteral("Work")};
    // Of every hundred people, how many are hostile, have a photo, and have
    // a second card in another account.
    int hostilePercent = 4;
    int photoPercent = 3;
    int duplicatePercent = 8;
};

// Writes the book below root; returns the number of card files written.
int writeBook(const QString& root, const BookShape& shape = {});

} // namespace sol::test
