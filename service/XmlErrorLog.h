#pragma once

namespace KorvaneService {

// Every libxml2 error that no parse or validation takes itself becomes an Error line of the log, on every
// thread, instead of text on standard error.
void RouteXmlErrorsToLog();

} // namespace KorvaneService
