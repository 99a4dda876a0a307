#pragma once
// Which field panels the person page shows, in which order, with which rows,
// kinds and links: for a person, the person's card when it is loaded and
// the person's former jobs.
#include "SolContacts/Page/FieldEdit.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/PastJob.h"
#include "SolContactsKit/Model/Person.h"

#include <QUrl>
#include <optional>

namespace sol {

// One entry shown by one row.
struct PanelRow
{
    enum class Type { phone, text, link };
    Type type = Type::text;
    ContactCard::Item item;
    std::optional<QUrl> url;
    LinkedAccount link;
};

struct PanelModel
{
    QString title;
    QList<PanelRow> rows;
    // Absent for panels whose entries the page cannot edit.
    std::optional<FieldKind> kind;
};

// Without a card only the phones and e-mail addresses of the person, in
// panels without a kind, so that nothing can be edited before the card is
// here.
QList<PanelModel> panelModels(const Person& person, const std::optional<ContactCard>& card,
                              const QList<PastJob>& pastJobs);

} // namespace sol
