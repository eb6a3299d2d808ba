#pragma once
// The three places a conversation comes from on the conversations page, with the name shown for
// each and the identifiers of its application, preferred one first.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

enum class ConvSource { whatsapp, telegram, messages };

namespace ConvSources {

inline constexpr std::array all = {ConvSource::whatsapp, ConvSource::telegram, ConvSource::messages};

QString rawValue(ConvSource source);
std::optional<ConvSource> fromRawValue(const QString& raw);

// The name in the interface language: the page's tab, the label printed in a PDF, the first half
// of a captured conversation's title.
QString title(ConvSource source);

QStringList bundleIDs(ConvSource source);

} // namespace ConvSources
