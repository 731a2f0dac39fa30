#pragma once
// Numbers of the content streams this program writes: four decimals at most, no trailing
// zeros ("12.5", "-3", "0"), the same in every locale. A value within a millionth of zero
// is "0"; a negative value that rounds to zero keeps its sign ("-0").

#include <string>

namespace pdft {

void AppendContentNumber(std::string& AOut, double AValue);

}  // namespace pdft
