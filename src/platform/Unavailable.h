#pragma once
// A part of the program that cannot be had here: one of the optional modules beside the program
// is missing, or comes from another build. The calls that need the part say so with this rather
// than with an empty answer, and the page names the part in the interface language
// (i18n/MissingPart.h).

#include <QString>

struct Unavailable {
    enum class Part {
        videos,     // FFmpeg: reading and converting videos
        pictures,   // libheif, libexif and Qt's readers: reading and writing photos
        pdfPages,   // libqpdf: putting PDF pages together
        pdfView,    // Qt PDF and Qt Print Support: showing and printing PDFs
        camera,     // libgphoto2: the iPhone as a camera
        keyPresses, // XTest: the shortcuts typed for the user
    };
    Part part;
    QString cause; // why, for the log: the module looked for and what refused it

    bool operator==(const Unavailable&) const = default;
};
