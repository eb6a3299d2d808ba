#pragma once
// How the values a PDF is made of are spelled: numbers as short as they go, hexadecimal glyph
// numbers, colours, outlines, references to objects, text strings, dates and names. The functions
// that write to an `Out` append to anything with QByteArray's `append(bytes, count)` and `+=` of a
// character or a C string: a page's content as well as an object's dictionary.

#include <QByteArray>
#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QStringView>

#include <charconv>
#include <cmath>

class QDateTime;

namespace PdfSyntax {

// A number with at most `decimals` decimals, as short as it goes.
template <typename Out> void putNumber(Out& out, double value, int decimals = 2) {
    const double scale = decimals == 3 ? 1000 : decimals == 2 ? 100 : 1;
    long long scaled = std::llround(value * scale);
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    const long long whole = scaled / (long long)scale;
    long long part = scaled % (long long)scale;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    out.append(digits, end - digits);
    if (part == 0)
        return;
    out += '.';
    for (int d = decimals; d > 0 && part > 0; --d) {
        const long long unit = d == 3 ? 100 : d == 2 ? 10 : 1;
        out += char('0' + part / unit);
        part %= unit;
    }
}

template <typename Out> void putInt(Out& out, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// A colour's red, green and blue, then `op`: the operator that sets it for filling or stroking.
template <typename Out> void putColour(Out& out, const QColor& colour, const char* op) {
    putNumber(out, colour.redF(), 3);
    out += ' ';
    putNumber(out, colour.greenF(), 3);
    out += ' ';
    putNumber(out, colour.blueF(), 3);
    out += op;
}

// Four hexadecimal digits: a glyph's number, or a unit of UTF-16.
template <typename Out> void putHex4(Out& out, quint32 value) {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    const char digits[4] = {hexDigits[(value >> 12) & 15], hexDigits[(value >> 8) & 15],
                            hexDigits[(value >> 4) & 15], hexDigits[value & 15]};
    out.append(digits, 4);
}

// The drawing of `path`, filled, and stroked too when `stroked`.
template <typename Out> void putPath(Out& out, const QPainterPath& path, bool stroked = false) {
    for (int e = 0; e < path.elementCount(); ++e) {
        const QPainterPath::Element element = path.elementAt(e);
        putNumber(out, element.x);
        out += ' ';
        putNumber(out, element.y);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            out += " m\n";
            break;
        case QPainterPath::LineToElement:
            out += " l\n";
            break;
        case QPainterPath::CurveToElement:
            out += ' ';
            break;
        case QPainterPath::CurveToDataElement:
            out += (e + 1 < path.elementCount() &&
                    path.elementAt(e + 1).type == QPainterPath::CurveToDataElement)
                       ? " "
                       : " c\n";
            break;
        }
    }
    if (!path.isEmpty())
        out += stroked ? "B\n" : "f\n";
}

// "<object> 0 R".
QByteArray reference(int object);

// A text string in UTF-16 with its byte order mark, which holds any character.
QByteArray textString(QStringView text);

// A date in local time with its offset from UTC, in parentheses.
QByteArray date(const QDateTime& when);

// A PDF name made of the letters and digits of `text` (without its slash).
QByteArray nameOf(const QString& text);

} // namespace PdfSyntax
