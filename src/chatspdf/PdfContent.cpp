/*
 * Enlarges the append buffer at least twofold each time, and hands it over trimmed.
 */
#include "chatspdf/PdfContent.h"

#include <algorithm>
#include <utility>

void PdfContent::grow(qsizetype count) {
    // Taken before the resize, which can move the bytes.
    const qsizetype used = size();
    m_bytes.resize(std::max(2 * m_bytes.size(), used + count + 64 * 1024));
    m_begin = m_bytes.data();
    m_at = m_begin + used;
    m_end = m_begin + m_bytes.size();
}

QByteArray PdfContent::take() {
    m_bytes.resize(size());
    m_begin = m_at = m_end = nullptr;
    return std::exchange(m_bytes, QByteArray());
}
