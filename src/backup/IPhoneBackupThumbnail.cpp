#include "backup/IPhoneBackupReader.h"

// The previews stand apart from the rest of the reader: they call the picture and video decoders
// (Qt GUI and the platform's heavy backends), which a program that only opens and lists a backup
// then neither links nor maps.

#include "platform/ImageIO.h"
#include "platform/MemoryFile.h"
#include "platform/VideoExport.h"

namespace {

// A preview that cannot be had is left out of the view, whatever the reason (the reader logs it).
std::optional<QImage> shown(ImageIO::Picture picture) {
    if (!picture)
        return std::nullopt;
    return std::move(*picture);
}

} // namespace

std::optional<QImage> IPhoneBackupReader::thumbnail(const BackupEntry& entry, bool isVideo, int maxSize,
                                                    const std::atomic_bool* stop) const {
    // The stop request is looked at before the reader is asked, while a photo waits for room to be
    // decoded, while the reader decodes it, and while an encrypted photo is deciphered.
    const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    if (stopped())
        return std::nullopt;
    if (changedSinceRead())
        return std::nullopt; // its stored file may be another backup's
    if (isVideo) {
        if (isEncrypted())
            return std::nullopt;
        // The reader tells the container by its content: the stored file is read in place.
        const std::optional<QString> stored = storedURL(entry.fileID.toString());
        if (!stored)
            return std::nullopt;
        return shown(VideoExport::firstFrame(*stored, maxSize, stop));
    }
    if (!isEncrypted()) {
        const std::optional<QString> stored = storedURL(entry.fileID.toString());
        if (!stored)
            return std::nullopt;
        return shown(ImageIO::thumbnail(*stored, maxSize, stop));
    }
    // The decrypted photo stays in memory; the decoder reads it through a memory file.
    QByteArray content;
    const auto decrypted =
        decrypt(entry, [&content, &stopped](QByteArrayView chunk) -> std::expected<void, BackupReadError> {
            if (stopped())
                return std::unexpected(BackupReadError::cancelled());
            content.append(chunk);
            return {};
        });
    if (!decrypted || content.isEmpty() || stopped()) {
        content.fill('\0');
        return std::nullopt;
    }
    const std::unique_ptr<MemoryFile> memory = MemoryFile::create(content);
    content.fill('\0');
    if (!memory)
        return std::nullopt;
    return shown(ImageIO::thumbnail(memory->path(), maxSize, stop));
}
