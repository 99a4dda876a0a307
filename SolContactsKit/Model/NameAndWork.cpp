/*
 * Copies a card's nine name and company texts from a contact and builds the two display lines from
 * them through one joining helper.
 */
#include "SolContactsKit/Model/NameAndWork.h"

#include "Platform/ContactStore/Contact.h"

#include <QStringList>

namespace sol {

namespace {

// Takes pointers, so testing a part copies nothing. A part made of blanks is not empty and is
// kept; with "Chef" as job title and no department, workLine() gives "Chef" without a comma.
QString joinNonEmpty(std::initializer_list<const QString*> parts, const QString& separator)
{
    QStringList kept;
    for (const QString* part : parts)
        if (!part->isEmpty())
            kept << *part;
    return kept.join(separator);
}

} // namespace

void NameAndWork::readNameAndWork(const Contact& contact)
{
    namePrefix = contact.namePrefix();
    givenName = contact.givenName();
    middleName = contact.middleName();
    familyName = contact.familyName();
    nameSuffix = contact.nameSuffix();
    nickname = contact.nickname();
    organization = contact.organizationName();
    department = contact.departmentName();
    jobTitle = contact.jobTitle();
}

QString NameAndWork::fullName() const
{
    return joinNonEmpty({&namePrefix, &givenName, &middleName, &familyName, &nameSuffix}, QStringLiteral(" "));
}

QString NameAndWork::workLine() const
{
    return joinNonEmpty({&jobTitle, &department}, QStringLiteral(", "));
}

} // namespace sol
