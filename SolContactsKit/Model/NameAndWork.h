#pragma once
// NameAndWork: the nine name and company texts of a card, as the contact
// page shows them (ContactCard) and the editor edits them (ContactDraft).
// Both hold them through this one value, so that the two never list them
// apart. A plain value; reading it from a contact needs the nine keys
// fetched (the store throws otherwise).
#include <QString>

namespace sol {

class Contact;

struct NameAndWork
{
    QString namePrefix{};
    QString givenName{};
    QString middleName{};
    QString familyName{};
    QString nameSuffix{};
    QString nickname{};
    QString organization{};
    QString department{};
    QString jobTitle{};

    // Takes the nine texts of the contact as they are (no trimming).
    void readNameAndWork(const Contact& contact);

    // Prefix, given, middle, family name and suffix, the empty ones left
    // out, joined by one blank (no trimming).
    QString fullName() const;
    // Job title and department, the empty ones left out, joined by ", ".
    QString workLine() const;

    bool operator==(const NameAndWork&) const = default;
};

} // namespace sol
