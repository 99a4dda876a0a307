/*
 * Hands out one shared CheckHooks object, built on first call.
 */
#include "SolContacts/Shell/CheckHooks.h"

namespace sol {

CheckHooks& checkHooks()
{
    static CheckHooks hooks;
    return hooks;
}

} // namespace sol
