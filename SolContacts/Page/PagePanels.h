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

// Where a click on a row's value leads, made from the value only when asked:
// a card may hold thousands of entries, and parsing each one's address when
// the page is built would hold up the window; only rows on screen need it.
class RowUrl
{
public:
    using Maker = std::optional<QUrl> (*)(const QString&);

    RowUrl() = default;
    RowUrl(std::nullopt_t) {}
    RowUrl(std::optional<QUrl> url) : m_url(std::move(url)) {}
    RowUrl(Maker maker, QString source) : m_maker(maker), m_source(std::move(source)) {}

    std::optional<QUrl> value() const { return m_maker ? m_maker(m_source) : m_url; }
    operator std::optional<QUrl>() const { return value(); }

private:
    std::optional<QUrl> m_url;
    Maker m_maker = nullptr;
    QString m_source;
};

// One entry shown by one row.
struct PanelRow
{
    enum class Type { phone, text, link };
    Type type = Type::text;
    ContactCard::Item item;
    RowUrl url;
    LinkedAccount link;
};

struct PanelModel
{
    QString title;
    QList<PanelRow> rows;
    // Absent for panels whose entries the page cannot edit.
    std::optional<FieldKind> kind;
    // The birthday panel's date as the card holds it.
    std::optional<DateComponents> birthday{};
};

// Without a card only the phones and e-mail addresses of the person, in
// panels without a kind, so that nothing can be edited before the card is
// here.
QList<PanelModel> panelModels(const Person& person, const std::optional<ContactCard>& card,
                              const QList<PastJob>& pastJobs);

} // namespace sol
