#pragma once
// The errors of the contact store: a domain, an integer code and a user-information map, beside
// the message for the user. Two codes are the ones callers act on: passing (134040, worth one
// retry) and noteRefusal (134092, the store refuses to change a card that carries a note).
#include "Platform/Error.h"

#include <QString>
#include <QVariantMap>

namespace sol {

class ContactStoreError : public Error
{
public:
    // The domain of every error the store raises.
    static const QString domainName;

    enum Code : int {
        authorizationDenied = 100,
        recordDoesNotExist = 200,
        changedElsewhere = 201, // another program changed the same field since it was read
        recordNotWritable = 202,
        containerDoesNotExist = 203,
        propertyNotFetched = 300,
        invalidSaveRequest = 301,
        ioFailure = 500,
        vCardMalformed = 700,
        // A card written so would meet a limit of the reader: read back, part of it would be
        // kept unread (or the whole file passed over), so the save does not happen.
        cardTooLarge = 701,
        historyUnreadable = 800,
        passing = 134040,
        noteRefusal = 134092,
    };

    ContactStoreError(int code, const QString& message, QVariantMap userInfo = {});

    QString domain() const { return domainName; }
    int code() const noexcept { return m_code; }
    const QVariantMap& userInfo() const noexcept { return m_userInfo; }
    // The user information as one line of text: "{key = value; ...}" in key order.
    QString userInfoText() const;

    bool isNoteRefusal() const noexcept { return m_code == noteRefusal; }

    // The message of cardTooLarge, naming the reader's limits; it says that nothing was changed.
    static QString cardTooLargeMessage();
    // The limits as the message names them: "more than 10,000 details, ... or over 16 MB in all".
    static QString cardLimitsText();

private:
    int m_code;
    QVariantMap m_userInfo;
};

} // namespace sol
