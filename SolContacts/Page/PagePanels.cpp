/*
 * Builds the ordered list of panels for a person page. Until a card is loaded, the rows come from
 * the person's own phone numbers and addresses; after that they come from the card and the former
 * jobs. Each group of entries is turned into rows and handed to add, so the order of those calls
 * is the order of the panels in the result.
 */
#include "SolContacts/Page/PagePanels.h"

#include "SolContacts/Page/PageAddresses.h"

namespace sol {

namespace {

PanelRow textRow(const ContactCard::Item& item, RowUrl url = {})
{
    return {PanelRow::Type::text, item, std::move(url), {}};
}

// Appends a panel only when it has rows, so callers pass empty lists freely and no bare title
// results.
void add(QList<PanelModel>& out, const QString& title, const QList<PanelRow>& rows, std::optional<FieldKind> kind,
         std::optional<DateComponents> birthday = std::nullopt)
{
    if (!rows.isEmpty())
        out.append({title, rows, kind, birthday});
}

QList<PanelRow> plainRows(const QList<ContactCard::Item>& items)
{
    QList<PanelRow> rows;
    rows.reserve(items.size());
    for (const auto& item : items)
        rows.append(textRow(item));
    return rows;
}

} // namespace

QList<PanelModel> panelModels(const Person& person, const std::optional<ContactCard>& card,
                              const QList<PastJob>& pastJobs)
{
    QList<PanelModel> out;
    // Returns from inside this branch, which is why the code after it can dereference the card
    // without checking again.
    if (!card) {
        QList<PanelRow> phones;
        phones.reserve(person.phoneNumbers().size());
        for (const QString& number : person.phoneNumbers())
            phones.append({PanelRow::Type::phone, {QString(), number, QString()}, std::nullopt, {}});
        QList<PanelRow> emails;
        emails.reserve(person.emailAddresses().size());
        for (const QString& address : person.emailAddresses())
            emails.append(textRow({QString(), address, QString()}, {&page::mailtoUrl, address}));
        add(out, QStringLiteral("Phone"), phones, std::nullopt);
        add(out, QStringLiteral("Email"), emails, std::nullopt);
        return out;
    }
    QList<PanelRow> phones;
    phones.reserve(card->phones.size());
    for (const auto& item : card->phones)
        phones.append({PanelRow::Type::phone, item, std::nullopt, {}});
    add(out, QStringLiteral("Phone"), phones, FieldKind::phone);

    QList<PanelRow> emails;
    emails.reserve(card->emails.size());
    // Only the function pointer and the address are stored here; the link is made when
    // RowUrl::value() runs.
    for (const auto& item : card->emails)
        emails.append(textRow(item, {&page::mailtoUrl, item.value}));
    add(out, QStringLiteral("Email"), emails, FieldKind::email);

    add(out, QStringLiteral("Address"), plainRows(card->addresses), FieldKind::address);

    QList<PanelRow> web;
    for (const auto& item : card->urls)
        web.append(textRow(item, {&page::webUrl, item.value}));
    add(out, QStringLiteral("Web"), web, FieldKind::url);

    QList<PanelRow> jobs;
    for (const PastJob& job : pastJobs) {
        QStringList parts;
        // Empty parts are skipped so that no stray comma appears: "Baker" and "Mill" give "Baker,
        // Mill", while "Baker" alone gives "Baker". With both empty, the row still appears, with
        // the years and an empty value.
        for (const QString& part : {job.title, job.company})
            if (!part.isEmpty())
                parts.append(part);
        jobs.append(textRow({job.years, parts.join(QStringLiteral(", ")), QString()}));
    }
    add(out, QStringLiteral("Previously"), jobs, std::nullopt);

    // The row shows the birthday's text, while its date components travel beside it in the panel.
    if (card->birthday)
        add(out, QStringLiteral("Birthday"), {textRow({QString(), *card->birthday, QString()})}, FieldKind::birthday,
            card->birthdayDate);

    add(out, QStringLiteral("Dates"), plainRows(card->dates), std::nullopt);
    add(out, QStringLiteral("Related"), plainRows(card->relations), std::nullopt);

    QList<PanelRow> links;
    // A link row leaves its item empty and carries the whole account instead.
    for (const LinkedAccount& link : card->links)
        links.append({PanelRow::Type::link, {}, std::nullopt, link});
    add(out, QStringLiteral("Linked Accounts"), links, std::nullopt);

    add(out, QStringLiteral("Social"), plainRows(card->social), std::nullopt);
    add(out, QStringLiteral("Messaging"), plainRows(card->messaging), std::nullopt);
    return out;
}

} // namespace sol
