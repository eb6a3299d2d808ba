#pragma once
// The paths of a file list decoded into shared blocks of text: each path is a QString that points
// into a block and owns a share of it, so a list of hundreds of thousands of files costs a few
// hundred blocks instead of an allocation per path (and a page fault every few dozen paths). The
// strings are ordinary in every other way: copies share the block, which lives as long as any path
// in it, and a string changed is copied out first.
//
// A string copied out of its block when changed starts with as much room as the block held before
// it, so the blocks stay small enough that this costs little.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

class PathStore {
public:
    // The UTF-8 text as QString::fromUtf8() decodes it: invalid sequences replaced, a byte order
    // mark at the start skipped.
    QString add(QByteArrayView utf8);

    // In UTF-16 code units; a path longer than a block gets a string of its own.
    static constexpr qsizetype blockSize = qsizetype(64) << 10;

private:
    QString::DataPointer m_block;
    qsizetype m_used = 0;
    // Each path is decoded on its own, as fromUtf8() decodes it.
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};
