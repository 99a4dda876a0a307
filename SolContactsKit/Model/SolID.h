#pragma once
// The identity anchor: an 8-character identifier written into every card of
// one person as the URL entry "solcontacts://c/<ID>" under the label
// "Solmira Contacts". Cards whose anchors carry the same identifier are one
// person. The URL's query carries the settings that travel with the cards:
// h=1 (hidden), r=1..6 (circle), p=1 (primary card); any other query items
// are kept and written back after them.
//
// Reading is lenient (any letter case of the prefix, any non-empty run of
// letters and digits as identifier, a badly encoded query never fails);
// writing always gives the canonical order h, r, p, kept items.
#include "SolContactsKit/Model/ContactCircle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace sol::SolID {

inline const QString prefix = QStringLiteral("solcontacts://c/");
inline const QString anchorLabel = QStringLiteral("Solmira Contacts");
inline const QString alphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
inline constexpr int length = 8;

// One query item of an anchor URL: a name and a value, or no value at all
// ("name" alone, as opposed to "name=").
struct QueryItem
{
    QString name;
    std::optional<QString> value;

    bool operator==(const QueryItem&) const = default;
};

// True when the text, lower-cased, begins with "solcontacts://c/".
bool isAnchor(const QString& url);

// "solcontacts://c/" followed by the identifier, no query.
QString url(const QString& id);

// A new random identifier: 8 characters drawn uniformly from the alphabet
// with the system's cryptographic random source.
QString generate();

// The upper-cased identifier of the first anchor URL in the list that has a
// non-empty one.
std::optional<QString> id(const QStringList& urls);

struct Anchor
{
    QString id;
    bool hidden = false;
    std::optional<ContactCircle> circle;
    bool primary = false;
    QList<QueryItem> other;

    Anchor(QString id, bool hidden, std::optional<ContactCircle> circle);

    // The parse of the first anchor URL in the list; absent when there is
    // none or its identifier is empty (later anchors are not tried).
    static std::optional<Anchor> fromUrls(const QStringList& urls);

    // The written form: the prefix, the identifier, then "?" and the query
    // (h, r, p, the kept items) only when there is at least one item.
    QString urlString() const;

    bool operator==(const Anchor&) const = default;
};

} // namespace sol::SolID
