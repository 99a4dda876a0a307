/*
 * Makes the one CheckHooks at the first call and hands out that same object from then on.
 */
#include "SolContacts/Actions/CheckHooks.h"

namespace sol {

CheckHooks& checkHooks()
{
    static CheckHooks hooks;
    return hooks;
}

} // namespace sol
