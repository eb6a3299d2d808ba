#pragma once
// What a layout is printed on and how: paper, orientation, cells asked for per sheet, whether
// pictures cover their cells, the margin index and the file-name captions. Not stored between
// visits of the print page.

#include "print/PageOrientation.h"
#include "print/PaperSize.h"

#include <QtGlobal>

struct PrintSettings {
    PaperSize paper = PaperSize::a4;
    PageOrientation orientation = PageOrientation::automatic;
    qint64 perPage = 1; // turned into columns and rows by the layout's grid table
    bool fill = false;  // true: each picture covers its cell and is cut at its edges
    qint64 margin = 1;  // index into the layout's margin table (0 none, 1 small, 2 normal)
    bool captions = false;

    bool operator==(const PrintSettings&) const = default;
};
