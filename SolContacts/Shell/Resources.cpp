#include "SolContacts/Shell/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a global function, so it cannot be used inside a namespace.
static void initSolContactsResources()
{
    Q_INIT_RESOURCE(solcontacts);
}

namespace sol {

void loadResources()
{
    static const bool loaded = [] {
        initSolContactsResources();
        return true;
    }();
    (void)loaded;
}

} // namespace sol
