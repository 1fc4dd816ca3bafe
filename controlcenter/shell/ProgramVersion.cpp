#include "ProgramVersion.h"

namespace KorvaneShell {

const char kProgramVersion[] = "2.4.1.1133";

} // namespace KorvaneShell
