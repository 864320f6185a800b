#pragma once

#include "soundpacks/PackConfig.h"

#include <QList>
#include <QString>

// The sets a user can choose: Clattern's own seven cues (the id ""), the
// packs that come with the program, and the user's own.
struct SoundSetEntry
{
    QString id;     // "builtin/<folder>" or "user/<folder>"
    QString name;   // from config.json, or the folder's name
    QString folder; // full path
};

class SoundSets
{
public:
    // The program's own packs in `builtInFolder`, the user's in `userFolder`.
    SoundSets(QString builtInFolder, QString userFolder);
    // The folders of the program as installed: "sounds" beside it, and the user's sound folder.
    static SoundSets installed();

    // $XDG_DATA_HOME/clattern/sounds (~/.local/share/...), on Windows %APPDATA%\clattern\sounds.
    static QString userSoundFolder();

    const QString &builtInFolder() const { return m_builtInFolder; }
    const QString &userFolder() const { return m_userFolder; }

    // The built-in packs, then the user's, each in the order of their names.
    QList<SoundSetEntry> list() const;
    // The entry of an id, or one with an empty folder.
    SoundSetEntry find(const QString &id) const;

    // Copies the pack in `from` into the user's folder, under a folder name
    // that is not taken yet, and returns its entry. A folder without
    // config.json, or one that cannot be copied, is refused in `error`.
    bool addPack(const QString &from, SoundSetEntry &added, PackError &error) const;

private:
    QString m_builtInFolder;
    QString m_userFolder;
};
