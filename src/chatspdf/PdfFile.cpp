/*
 * Numbers objects, notes where each starts and gathers their bytes in a buffer ahead of the
 * device. An object's position is the bytes already passed on plus those still held, so both
 * counts must stay exact. After a failure nothing more is sent, but counting goes on and finish()
 * reports it.
 */
#include "chatspdf/PdfFile.h"

#include "chatspdf/PdfSyntax.h"

#include <QIODevice>

using PdfSyntax::putInt;
using PdfSyntax::reference;

namespace {

constexpr qsizetype bufferSize = qsizetype(1) << 20;

} // namespace

PdfFile::PdfFile(QIODevice& device) : m_device(device) {
    m_buffer.reserve(bufferSize + 4096);
    // Binary bytes in the comment tell programs that read it that the file is not text.
    write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::newObject() {
    m_offsets.append(0);
    return int(m_offsets.size() - 1);
}

void PdfFile::startObject(int object) {
    // Taken before the head is written; the first object, right after the 15-byte header, gets 15.
    m_offsets[object] = m_written + m_buffer.size();
    QByteArray head;
    putInt(head, object);
    head += " 0 obj\n";
    write(head);
}

void PdfFile::writeStream(int object, const QByteArray& dictionary, QByteArrayView data) {
    startObject(object);
    QByteArray head = "<<";
    head += dictionary;
    head += " /Length ";
    putInt(head, data.size());
    head += ">>\nstream\n";
    write(head);
    write(data);
    write("\nendstream\nendobj\n");
}

void PdfFile::write(QByteArrayView bytes) {
    // What is held goes first, which keeps the bytes in order when a large block bypasses the
    // buffer.
    if (m_buffer.size() + bytes.size() > bufferSize)
        flush();
    if (bytes.size() > bufferSize) {
        if (m_error.isEmpty() && m_device.write(bytes.data(), bytes.size()) != bytes.size())
            m_error = m_device.errorString();
        m_written += bytes.size();
        return;
    }
    m_buffer += bytes;
}

void PdfFile::flush() {
    if (m_buffer.isEmpty())
        return;
    if (m_error.isEmpty() && m_device.write(m_buffer) != m_buffer.size())
        m_error = m_device.errorString().isEmpty() ? QStringLiteral("write failed") : m_device.errorString();
    m_written += m_buffer.size();
    m_buffer.resize(0); // its megabyte kept for what follows
}

bool PdfFile::finish(int root, int info) {
    // Noted before write() below can flush and move both counts.
    const qint64 table = m_written + m_buffer.size();
    QByteArray xref = "xref\n0 ";
    putInt(xref, m_offsets.size());
    xref += "\n0000000000 65535 f \n";
    for (qsizetype i = 1; i < m_offsets.size(); ++i) {
        // The header fills the file's first bytes, so 0 can't be a real position.
        if (m_offsets[i] == 0 && m_error.isEmpty())
            m_error = QStringLiteral("object %1 of the PDF not written").arg(i);
        // Readers rely on entries of exactly 20 bytes: 15 becomes 0000000015, then ten more.
        xref += QByteArray::number(m_offsets[i]).rightJustified(10, '0');
        xref += " 00000 n \n";
    }
    xref += "trailer\n<< /Size ";
    putInt(xref, m_offsets.size());
    xref += " /Root " + reference(root) + " /Info " + reference(info) + " >>\nstartxref\n";
    putInt(xref, table);
    xref += "\n%%EOF\n";
    write(xref);
    flush();
    return m_error.isEmpty();
}
