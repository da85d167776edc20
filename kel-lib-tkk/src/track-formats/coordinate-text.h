#pragma once
// Numbers of coordinate texts, read as the library's wide-text reader reads them (leading white
// space skipped, the longest leading number taken, the rest ignored, 0 when there is none), with
// the plain decimal forms that make up nearly every coordinate read without a string stream.
#include <cstddef>
#include <string_view>

double CoordinateValue(std::string_view text);
// The value of the text up to its first comma (or its end), and the position of that comma
// (npos for none), in one scan where the part is a plain decimal.
double LeadingPartValue(std::string_view text, size_t& comma);
// The values of the first two comma-separated parts, each as LeadingPartValue reads it; false
// (the second 0) when there is no comma.
bool LeadingPairValues(std::string_view text, double& first, double& second);
// The end of the tuple that starts at `at` (below the text's size) in a list of tuples split at
// the separator (the separator's position, or the text's size), with the values LeadingPairValues
// reads from that tuple; `pair` says whether it has a comma.
size_t NextTupleValues(std::string_view text, size_t at, char separator, double& first, double& second, bool& pair);
