#pragma once
// The objects of a PDF file, written as they are made: each is numbered when it is made, referred to
// by that number before or after it is written, and written once, in any order; at the end, the
// table of where each starts. The bytes go to the device a megabyte at a time, and the first
// failure to write them is kept.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QIODevice;

class PdfFile {
public:
    // Writes the file's header to `device`, open for writing at its start, which outlives the file.
    explicit PdfFile(QIODevice& device);
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // The number of an object to write.
    int newObject();
    // What is written next is `object`'s, from here to its "endobj".
    void startObject(int object);
    // Writes `object` as a stream of `data`, its dictionary's entries `dictionary` and its length.
    void writeStream(int object, const QByteArray& dictionary, QByteArrayView data);
    void write(QByteArrayView bytes);

    // Writes the table of objects and the trailer, which names the document's catalog `root` and its
    // information `info`, and the bytes held. False when the file could not be written, at any point
    // since the start, or an object made was not written.
    bool finish(int root, int info);
    QString errorString() const { return m_error; }

private:
    void flush();

    QIODevice& m_device;
    QString m_error;
    QByteArray m_buffer; // written to the device a megabyte at a time
    qint64 m_written = 0;
    QList<qint64> m_offsets{0}; // of each object, by number; 0 not yet written
};
