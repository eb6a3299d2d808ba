#pragma once
// The page views of the feature pages, by page.

#include "shell/Page.h"

#include <QWidget>

#include <functional>

namespace AppPages {

// Builds the view of `page`; pages without a view of their own get the placeholder page.
QWidget* build(Page page, std::function<void(Page)> go);

} // namespace AppPages
