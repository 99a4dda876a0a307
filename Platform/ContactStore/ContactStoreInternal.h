#pragma once
// What the contact store's reads and its saves share, for the store's own
// .cpp files only: the permission check every call makes first, a card file
// read as it is now, the keys a write may change, new UIDs, and the hook
// tests set on the steps of a save.
#include "Platform/ContactStore/CardFile.h"
#include "Platform/ContactStore/ContactKeys.h"
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/FileStamp.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace sol::storeinternal {

// Throws authorizationDenied unless the injected status allows access, or
// (none injected) the root folder can be read and written.
void checkAccess(const QString& root);

// A card file as it is now.
struct FileState
{
    FileStamp stamp;
    CardFile file;
    bool tooLarge = false;
    bool outside = false; // a symbolic link leads out of the address book: never read, never written

    const QByteArray& bytes() const { return file.bytes(); }
};

// The file as it is now, read with the same size cap as the read path: a save never loads more
// than a read would. Absent when it cannot be opened or read.
std::optional<FileState> readState(const QString& rootPath, const QString& path, const QString& fileId,
                                   const QHash<QString, QString>& known = {});

// The keys minus those no write sets (the identifier, the derived picture keys).
ContactKeys writableKeys(ContactKeys keys);

QString newUid();

// The hook tests set on the steps of a save (none in normal use); a save takes it once.
ContactStore::SaveStepHook saveStepHook();

} // namespace sol::storeinternal
