#pragma once
// Pictures drawn ahead of their first use on another thread (the start-up helper), kept under a
// lock until the main thread takes them: a taken picture is gone from here, and its owner keeps
// it (as a pixmap) from then on.

#include <QHash>
#include <QMutex>

#include <optional>
#include <utility>

template <typename Key, typename Picture>
class DrawnAhead {
public:
    void put(const Key& key, Picture picture) {
        const QMutexLocker locker(&m_lock);
        m_pictures.insert(key, std::move(picture));
    }

    // The picture drawn for `key`, if any, no longer kept here.
    std::optional<Picture> take(const Key& key) {
        const QMutexLocker locker(&m_lock);
        auto found = m_pictures.find(key);
        if (found == m_pictures.end())
            return std::nullopt;
        Picture picture = std::move(*found);
        m_pictures.erase(found);
        return picture;
    }

private:
    QMutex m_lock;
    QHash<Key, Picture> m_pictures;
};
