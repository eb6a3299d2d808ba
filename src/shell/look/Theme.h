#pragma once
// The one dark palette of the program, in sRGB at full opacity.

#include <QColor>

namespace Theme {

inline const QColor background{11, 13, 20};   // #0B0D14 window and page background
inline const QColor sidebar{16, 19, 28};      // #10131C sidebar background
inline const QColor card{21, 25, 38};         // #151926 card fill
inline const QColor selected{27, 32, 48};     // #1B2030 selected row, outlined button fill
inline const QColor mint{92, 242, 196};       // #5CF2C4 main accent
inline const QColor coral{255, 122, 89};      // #FF7A59 badges
inline const QColor text{242, 244, 248};      // #F2F4F8 main text
inline const QColor muted{163, 171, 189};     // #A3ABBD secondary text
inline const QColor onAccent{11, 13, 20};     // #0B0D14 text on mint or coral

} // namespace Theme
