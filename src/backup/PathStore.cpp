#include "backup/PathStore.h"

#include "backup/BackupLog.h"
#include "platform/BulkMemory.h"

QString PathStore::add(QByteArrayView utf8) {
    // A UTF-8 byte never gives more than one UTF-16 code unit; one more ends the text with a nul,
    // as every QString's does.
    const qsizetype most = utf8.size() + 1;
    if (utf8.isEmpty() || most > blockSize)
        return QString::fromUtf8(utf8);
    if (m_block.d_ptr() == nullptr || m_used + most > blockSize) {
        QString block(blockSize, Qt::Uninitialized);
        m_block = block.data_ptr();
        m_used = 0;
        // Written from end to end: backed in one go rather than a fault at every page.
        if (!BulkMemory::backNow(m_block.data(), size_t(blockSize) * sizeof(char16_t)))
            qCDebug(lcBackup) << "a block of paths is backed page by page as it is written";
    }
    char16_t* begin = m_block.data() + m_used;
    auto* end = reinterpret_cast<char16_t*>(m_decoder.appendToBuffer(reinterpret_cast<QChar*>(begin), utf8));
    *end = u'\0';
    m_used += (end - begin) + 1;
    // A share of the block, narrowed to the path.
    QString::DataPointer text = m_block;
    text.setBegin(begin);
    text.size = end - begin;
    return QString(std::move(text));
}
