/*
 * Folds a card's fields into one hash, each step starting from the seed the previous one returned,
 * so the order of the steps is part of the result.
 */
#include "SolContactsKit/Model/ContactCard.h"

#include "SolContactsKit/Model/ExLabel.h"

#include <QHashFunctions>

namespace sol {

namespace {

template<typename T>
void hashOptional(size_t& seed, const std::optional<T>& value)
{
    // Presence goes in before the value, so an absent text and a present empty one take different
    // steps.
    seed = qHashMulti(seed, value.has_value());
    if (value)
        seed = qHashMulti(seed, *value);
}

} // namespace

bool ContactCard::Item::isFormer() const
{
    return ExLabel::isFormer(label);
}

ContactCard::ContactCard(QString id) : m_id(std::move(id)) {}

size_t qHash(const ContactCard::Item& item, size_t seed) noexcept
{
    // Items that differ only in rawLabel, postal or key share a hash; operator== tells them apart.
    return qHashMulti(seed, item.label, item.value, item.id);
}

size_t qHash(const ContactCard& card, size_t seed) noexcept
{
    seed = qHashMulti(seed, card.id(), card.namePrefix, card.givenName, card.middleName, card.familyName,
                      card.nameSuffix, card.nickname, card.phoneticName, card.organization, card.department,
                      card.jobTitle);
    seed = qHashMulti(seed, card.phones, card.emails, card.addresses, card.urls);
    hashOptional(seed, card.birthday);
    seed = qHashMulti(seed, card.dates, card.relations, card.social, card.messaging, card.links);
    hashOptional(seed, card.thumbnail);
    hashOptional(seed, card.solID);
    hashOptional(seed, card.image);
    return seed;
}

} // namespace sol
