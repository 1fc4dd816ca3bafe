#pragma once

#include "EndpointIdentifiers.h"

namespace KorvaneTest {

// The four ways the endpoint dialog edits.
inline const Editors::EndpointRole kInput{true, false};
inline const Editors::EndpointRole kDestination{false, false};
inline const Editors::EndpointRole kFtpInput{true, true};
inline const Editors::EndpointRole kFtpDestination{false, true};

} // namespace KorvaneTest
