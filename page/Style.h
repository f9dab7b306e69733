#pragma once
#include <string>

namespace page {

// The CSS of every style hint of the window's style table (style/StyleTable.h),
// for the page's element classes ".k-<kind>.s-<style>".
std::string StyleTableCss();

// A style hint as the page's class name writes it.
std::string StyleClass(const std::string& style);

}  // namespace page
