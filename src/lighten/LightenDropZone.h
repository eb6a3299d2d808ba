#pragma once
// The light-copy page's drop zone frame: the sidebar colour, a dashed rounded border, mint while
// files hover over it.

#include "shell/look/RoundedPanel.h"
#include "shell/look/Theme.h"

class LightenDropZone : public RoundedPanel {
public:
    LightenDropZone() : RoundedPanel(Theme::sidebar, 22) { setDropping(false); }

    void setDropping(bool on) {
        QPen pen(on ? Theme::mint : QColor(47, 56, 86), 2);
        pen.setDashPattern({4, 3}); // in pen widths: 8 points drawn, 6 left out
        setOutline(pen);
    }
};
