#pragma once
// A page's or a drawing's content as it is drawn: hundreds of thousands of small appends, each a
// copy to the end, where QByteArray's go through its general insert (a tenth of the main thread's
// time drawing a conversation's pages).

#include <QByteArray>

#include <cstring>

class PdfContent {
public:
    void append(const char* bytes, qsizetype count) {
        if (m_end - m_at <= count) // and before the first bytes
            grow(count);
        std::memcpy(m_at, bytes, std::size_t(count));
        m_at += count;
    }
    PdfContent& operator+=(char c) {
        if (m_at == m_end)
            grow(1);
        *m_at++ = c;
        return *this;
    }
    PdfContent& operator+=(const char* text) {
        append(text, qsizetype(std::strlen(text)));
        return *this;
    }
    PdfContent& operator+=(const QByteArray& bytes) {
        append(bytes.constData(), bytes.size());
        return *this;
    }
    qsizetype size() const { return m_at - m_begin; }
    void clear() { m_at = m_begin; }
    // What is drawn, leaving it empty.
    QByteArray take();

private:
    void grow(qsizetype count);
    QByteArray m_bytes; // as long as the room there is
    char* m_begin = nullptr;
    char* m_at = nullptr;
    char* m_end = nullptr;
};
