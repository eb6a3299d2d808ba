#pragma once
// A reader's answers to the program's requests, through the picture and video modules it loaded
// at its start.

#include "platform/linux/PictureRead.h"
#include "platform/linux/ReaderProtocol.h"

#include <optional>

class ImageIOModule;
class VideoExportModule;

class ReaderRequests {
public:
    // Loads the picture module and reads a small picture of every format through it, while files
    // may still be opened.
    ReaderRequests();
    // Loads the video module besides, and the many libraries it brings.
    void loadVideos();

    // Answers one request; false when the program broke off the conversation.
    bool answer(ReaderProtocol::Message& request);

private:
    // Tells the program what the request will cost; true when it may go on: at once within what
    // the request was granted, else once the program holds the price and says go.
    bool priced(qint64 cost, qint64 durationMs = 0);
    bool fail(ReadFailure failure, const QString& note);
    // A decode that gave nothing: memory refused it, or the file is not readable.
    bool failed(const QString& note);
    bool answerPicture(const QImage& picture);
    // The picture of a plan, once its price may be held; `unplanned` for the log when there is none.
    bool answerPlanned(const std::optional<PictureRead::Planned>& planned, const QString& unplanned);
    bool answerValue(const QByteArray& fields);

    bool picture(ReaderProtocol::Message& request);
    bool pictureProperties(ReaderProtocol::Message& request);
    bool heifExif(ReaderProtocol::Message& request);
    bool videoFrame(ReaderProtocol::Message& request);
    bool videoProperties(ReaderProtocol::Message& request);
    bool videoWork(ReaderProtocol::Message& request);
    bool forTesting(ReaderProtocol::Message& request);

    ImageIOModule* m_pictures = nullptr;
    VideoExportModule* m_videos = nullptr;
    bool m_goLost = false;
    qint64 m_granted = 0; // what the request at hand may cost without asking
};
