#pragma once

#include <string_view>

// The character of an HTML 4.01 named character reference ("Auml" gives U+00C4); 0 for an unknown name.
// Names compare with letter case ("auml" is another character).
char32_t HtmlEntityChar(std::string_view name);
int HtmlEntityCount();
