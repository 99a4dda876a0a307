#pragma once
// Rules about the paths the contact store reads and writes (internal to the store).
#include <QString>

namespace sol::storepaths {

// True when `path`, with every symbolic link on the way resolved, lies inside the folder
// `canonicalRoot` (itself resolved). A link that leads elsewhere, or nowhere, is outside: the store
// never reads or writes through it, so a link in an account folder cannot make an edit rewrite a
// file that is not part of the address book.
bool insideRoot(const QString& canonicalRoot, const QString& path);

// Makes `folder`, a folder of the store's own under `canonicalRoot`, where missing, and returns
// true when every part of it is a folder inside the root: the store's own folders follow the rule
// of card files, so a link among them that leads out is neither written through nor made anew.
bool makeOwnFolder(const QString& canonicalRoot, const QString& folder);

// Removes one entry of a folder being listed (`folderFd`, the listing's descriptor) when it is a
// temporary file a crash left between writing a card and renaming it into place
// ("<name>.vcf.XXXXXX") and older than `minimumAgeSeconds` (`now`: seconds since the epoch): a
// younger one may belong to a save still going on in another process. True when it went.
bool removeIfStaleTemporary(int folderFd, const char* name, qint64 now, qint64 minimumAgeSeconds);

} // namespace sol::storepaths
