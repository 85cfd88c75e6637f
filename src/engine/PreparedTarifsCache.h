// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/PreparedTarifs.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The prepared search data of one data directory, kept between processes in the user's cache
// directory: a query on a data set that has not changed reads it instead of opening, checking
// and reading the four tables. It counts as the data set's only while every file of the set
// is the very file it was prepared from (device, inode, size, modification and change times)
// and the program is the same version; anything else, a damaged cache file included, makes
// the caller read the tables again. Losing the cache never loses an answer.
class PreparedTarifsCache
{
public:
    // cacheDir: where the prepared data sets are kept; by default the user's cache directory.
    explicit PreparedTarifsCache(const QString& dataDir, const QString& cacheDir = DefaultCacheDir());

    static QString DefaultCacheDir();

    // The prepared data set, or nullptr when there is none for the data set as it is now.
    std::unique_ptr<PreparedTarifs> load() const;
    // Keeps the data set prepared from the tables, unless the files changed since this object
    // looked at them (an installation or a repair in between). Written whole or not at all;
    // a cache directory that cannot be written only costs the next query its time.
    void store(const PreparedTarifs& prepared) const;

    const QString& path() const { return m_path; }

private:
    QString m_dataDir;
    QString m_path;
    QByteArray m_stamp; // of the files as the constructor found them
};

// What identifies the files of the data set in dataDir as they are now.
QByteArray DataSetStamp(const QString& dataDir);
