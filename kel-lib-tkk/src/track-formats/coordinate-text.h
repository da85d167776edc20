#pragma once
// Numbers of coordinate texts, read as the library's wide-text reader reads them (leading white
// space skipped, the longest leading number taken, the rest ignored, 0 when there is none), with
// the plain decimal forms that make up nearly every coordinate read without a string stream.
#include <string_view>

double CoordinateValue(std::string_view text);
