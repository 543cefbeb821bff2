#pragma once

#include <QString>
#include <QTemporaryFile>

// What the program's places need of the system, one file per system: where
// the user's settings and data go, and folders and files of the user's
// alone.
namespace UserFolders {

// The program's folder in the user's folders.
QString programFolderName();
// The user's folders for settings and for data.
QString settingsHome();
QString dataHome();

// Makes the one folder at path, the user's alone; true when it is there.
bool makeFolder(const QString& path);

// Puts the written file in place as target, never replacing a target that
// appeared meanwhile; true when target is there.
bool publish(QTemporaryFile& file, const QString& target);

// Why the folder at path (made when missing) is not the user's alone, or
// nothing.
QString checkFolder(const QString& path);
// Why the file `name` in the user's folder at path is not the user's to
// read, or nothing; `exists` says whether anything is there.
QString checkFile(const QString& path, const QString& name, bool& exists);

}  // namespace UserFolders
