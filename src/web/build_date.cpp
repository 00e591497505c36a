// web/build_date.cpp - The build time and date of the program, in the compiler's texts.
#include "web/service_process.h"

namespace web {

// __TIME__ then __DATE__, with no separator: "hh:mm:ssMmm dd yyyy".
const char* BuildTimeAndDate() { return __TIME__ __DATE__; }

}  // namespace web
