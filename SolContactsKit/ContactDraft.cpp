/*
 * Constructs a draft from two optional identifiers, moving both into its members.
 */
#include "SolContactsKit/ContactDraft.h"

namespace sol {

ContactDraft::ContactDraft(std::optional<QString> id, std::optional<QString> accountID)
    : id(std::move(id))
    , accountID(std::move(accountID))
{
}

} // namespace sol
