// The one constant empty text of the library. Every "nothing" answer points
// at it, so a host may compare pointers as well as contents.
#pragma once

namespace statistics {

inline constexpr char kEmptyText[] = "";

}  // namespace statistics
