#pragma once

#include "own_place.h"

#include <QString>

// The user's own folders and files on Windows, by path. A link or junction
// in a folder's place, or a link in a file's, is refused; so is a folder
// or file whose owner is another user (the user's own, the local
// administrators' or the system's are taken: an administrator's program
// makes things owned by the Administrators group). Folders made here let
// in the user and the system only, protected from what the folder above
// would hand down.
namespace OwnPlace {

// The folder at path, made (private) when missing if `create`; a `guarded`
// one must be the user's. Returns why not, or nothing.
QString openFolder(const QString& path, bool create, bool guarded);

// The file at path for reading: a regular file of the user's, not a link.
// Returns why not, or nothing; `exists` says whether anything is there.
QString checkOwnFile(const QString& path, bool& exists);

// Makes the folder at path, private to the user, when missing.
bool makePrivateFolder(const QString& path);

}  // namespace OwnPlace
