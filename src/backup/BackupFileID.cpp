#include "backup/BackupFileID.h"

#include <array>
#include <cstring>
#include <optional>

namespace {

// The value of each lowercase hexadecimal digit, -1 for every other character (upper case too:
// that id would not read back as it was written). A table rather than tests: the digits of a
// digest fall at random between numbers and letters, and mispredicted tests cost more than the
// rest of the decoding.
constexpr std::array<signed char, 256> hexValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - 'a' + 10);
    return values;
}();

int hexValue(char32_t c) {
    return c < hexValues.size() ? hexValues[c] : -1;
}

char32_t at(QStringView text, qsizetype i) { return text[i].unicode(); }
char32_t at(QByteArrayView text, qsizetype i) { return static_cast<unsigned char>(text[i]); }

// The digest that `hex` spells in 40 lowercase digits, if it does.
template <typename Text> std::optional<std::array<unsigned char, 20>> digestOf(const Text& hex) {
    if (hex.size() != 40)
        return std::nullopt;
    std::array<unsigned char, 20> digest{};
    int bad = 0;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = hexValue(at(hex, qsizetype(2 * i)));
        const int low = hexValue(at(hex, qsizetype(2 * i + 1)));
        bad |= high | low;
        digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    if (bad < 0)
        return std::nullopt;
    return digest;
}

} // namespace

BackupFileID::BackupFileID(const QString& text) {
    if (const auto digest = digestOf(QStringView(text)))
        m_value = *digest;
    else
        m_value = text;
}

BackupFileID BackupFileID::fromUtf8(QByteArrayView text) {
    BackupFileID id;
    if (const auto digest = digestOf(text))
        id.m_value = *digest;
    else
        id.m_value = QString::fromUtf8(text);
    return id;
}

BackupFileID BackupFileID::fromDigest(QByteArrayView digest) {
    BackupFileID id;
    Digest bytes{};
    if (digest.size() != qsizetype(bytes.size()))
        return BackupFileID(QString::fromLatin1(digest.toByteArray().toHex()));
    std::memcpy(bytes.data(), digest.data(), bytes.size());
    id.m_value = bytes;
    return id;
}

QString BackupFileID::toString() const {
    if (const auto* text = std::get_if<QString>(&m_value))
        return *text;
    static constexpr char digits[] = "0123456789abcdef";
    const Digest& digest = std::get<Digest>(m_value);
    QString hex(qsizetype(2 * digest.size()), Qt::Uninitialized);
    QChar* out = hex.data();
    for (const unsigned char byte : digest) {
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 0xF]);
    }
    return hex;
}

bool BackupFileID::isEmpty() const {
    const auto* text = std::get_if<QString>(&m_value);
    return text != nullptr && text->isEmpty();
}

size_t BackupFileID::hash(size_t seed) const noexcept {
    if (const auto* text = std::get_if<QString>(&m_value))
        return qHash(*text, seed);
    const Digest& digest = std::get<Digest>(m_value);
    return qHashBits(digest.data(), digest.size(), seed);
}
