#pragma once
// The order in which the explorer lists names, as file managers sort them for people: without
// regard to case, runs of digits by their value ("IMG_2" before "IMG_10"), the text between them
// as the interface's locale sorts text. Each name is cut into its runs once and each distinct run
// of text is collated once, so that a folder of hundreds of thousands of names is sorted by
// comparing small numbers, never by collating text at each comparison.

#include <QStringView>

#include <atomic>
#include <vector>

namespace NameOrder {

// The positions of `names` in that order, names that compare equal (the same text) in their
// order in `names`; empty when `stop` is set before the end.
std::vector<qsizetype> sorted(const std::vector<QStringView>& names, const std::atomic_bool* stop = nullptr);

} // namespace NameOrder
